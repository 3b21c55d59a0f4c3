lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
format csv radio on freq 437.8
start 2026 dec 23 0300 stop dec 23 0700 passes
dut1 0.9 passes
dut1 -0.9 passes
dut1 0 passes
radio off minel 10 dut1 0.9
start 2026 dec 23 0300 stop dec 23 0700 search
dut1 0 search
exit
