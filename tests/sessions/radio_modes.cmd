lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
modes
transponders ../fixtures/transmitters.json
modes
mode 2
radio start 2026 dec 23 0336 stop dec 23 0338 run
mode 4
mode 0
mode 5
mode 1.5
mode x
transponders ../fixtures/sats.tle
transponders ../fixtures/broken.json
transponders nothere.json
modes
open ../fixtures/bare.tle
load 25544
modes
mode 2
mode 1
exit
