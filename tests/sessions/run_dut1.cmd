lat 40
lon -105.25
height 1.6
zone -0700
name "ORBITAL LAB"
epoch 26355.5
i 51.64
raan 125.4
e .0005
aop 90
ma 270
mm 15.50123456
mmdot .00016
b .00029
format csv
start 2026 dec 23 0514 stop dec 23 0514 run
dut1 0.9
start 2026 dec 23 0514 stop dec 23 0514 run
dut1 -0.9
start 2026 dec 23 0514 stop dec 23 0514 run
dut1 0
start 2026 dec 23 0514 stop dec 23 0514 run
