lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
format csv
start 2026 dec 23 0300 stop dec 23 1200 passes
start dec 23 0510 stop dec 23 0515 passes
format json
start 2026 dec 23 0300 stop dec 23 1200 passes
start dec 23 0510 stop dec 23 0515 passes
name "A, B" mag 2 passes
format csv passes
sun dec 23 1700
format text
start dec 23 0510 stop dec 23 0515 passes
exit
