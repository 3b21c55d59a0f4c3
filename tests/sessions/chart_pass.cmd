chart sky.svg 1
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
start 2026 dec 23 1300 stop dec 23 1310 passes
chart sky.svg 1
start 2026 dec 23 0400 stop dec 23 0700 passes
chart sky.svg 0
chart sky.svg 3 chart sky.svg 1
chart sky.svg -2
chart sky.svg 1e0
chart nodir/sky.svg 1
chart . 2
start 2026 dec 23 0510 stop dec 23 0512 run
chart sky.svg 1
help
