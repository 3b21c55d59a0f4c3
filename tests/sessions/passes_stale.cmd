lat 40.0 lon -105.25 height 1.6 zone 0
open ../fixtures/sats.tle
load "ORBITAL LAB"
start 2027 jan 4 1200 stop jan 4 1300 passes
start 2027 jan 4 1100 stop jan 4 1200 passes
start 2026 dec 7 1159 span 0001 passes
nominal 2026 dec 21 1200 actual 2027 feb 20 1200
start 2027 feb 20 1200 span 0100 passes
open ../fixtures/search.tle
start 2027 jan 10 0000 span 0010 search
start 2026 dec 23 0000 span 0010 search
exit
