threads 4 show
lat 40n lon 105w height 1.6 zone America/Denver
open ../fixtures/search.tle
magnitudes ../fixtures/mags_satcat.csv
load "orbital lab"
start 2026 dec 23 1700 stop dec 24 0700 step 0:30 deep on
visible on minel 10 brighter 3.5 order mag show
zone -0700 span 0130 center 2026 dec 23 2200:30 maxage 0:30 show
lat 33.9s lon 151.2e height -0.5
start 2026 dec 26 0000 span 0100 show
name "typed" mag 2 show
exit
