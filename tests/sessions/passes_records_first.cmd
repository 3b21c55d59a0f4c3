format csv
lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB" start 2026 dec 23 0300 stop dec 23 1200 passes
sun dec 23 1700 format text
format json
exit
