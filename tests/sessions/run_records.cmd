lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
format csv
start 2026 dec 23 0333 stop dec 23 0336 run
step 0000:30 start dec 23 0336 stop dec 23 0337 all run
format json all step 1
start 2026 dec 23 0333 stop dec 23 0336 run
name "A, B" mag 2 magbias 1 start dec 23 0333 stop dec 23 0333
format csv run
format text run
exit
