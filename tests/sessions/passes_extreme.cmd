mm 2000000000
i 5677777777770
start 1992 jan 4 1830 stop 1992 jan 6 0600 passes
lat 40 lon -105.25
open ../fixtures/extreme.json
load "EXTREME"
next
load "EXTREME"
start 2026 dec 21 1830 stop 2026 dec 22 0600 passes
search
next
open ../fixtures/extreme.tle
load "TILTED PAST 180"
search
name "TYPED" epoch 26355.5 i 200 mm 15.5 e .001
start 2026 dec 21 1830 stop 2026 dec 21 1832 all run
chart never.svg
passes
fetch inf
fetch inf inf
exit
