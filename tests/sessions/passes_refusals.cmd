passes
lat 40 lon -105.25 zone -0700
name "TYPED" epoch 26355.5 i 51.64 raan 125.4
e .0005 aop 90 ma 270 mm 15.50123456
passes
start 2026 dec 23 0000 stop dec 22 0000 passes
start 2026 dec 23 0000 span -0100 passes
step 0 start 2026 dec 23 0300 stop dec 23 0400 passes
minel 91
minel -90.5
twilight 100
minel
brighter
brighter x
brighter 1e
format yaml
format
e 1.5 start 2026 dec 23 0300 stop dec 23 0400 passes
e .0005 start 2026 dec 23 0300 stop dec 23 0400 passes print? minel
start 2026 dec 23 0000 stop dec 23 0001 passes print? minel
minel x start 2026 dec 23 0300 stop dec 23 0400 passes
start 1 jan 1 0000 stop 32767 dec 31 2400 passes
exit
