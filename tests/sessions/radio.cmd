lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
radio
start 2026 dec 23 0335 stop dec 23 0340 run
freq 437.8 145.99 run
freq 10489.55 run
format csv start 2026 dec 23 0337 stop dec 23 0337 run
format json run
format text radio off run
freq 0
freq 300001
freq abc
freq 437.8 x
freq
radio on freq none start 2026 dec 23 0000 stop dec 23 0700 passes
freq 437.8 passes
format csv passes
format json passes
format text radio off passes
exit
