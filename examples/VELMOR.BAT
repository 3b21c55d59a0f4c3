lat 40.0
lon -105.25
height 1.6
zone -0700
deep on
open velmor.tle
index
load "ORBITAL LAB"
start 2026 dec 23 0000 stop dec 24 2400
load "WEATHERSAT 7" run
sun dec 23 1700
moon dec 23 1700
load "ORBITAL LAB"
visible on
start 2026 dec 23 0000 stop dec 30 0000 passes
