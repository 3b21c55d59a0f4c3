next
load noaa
open ../fixtures/basic.tle
index
load "noaa 9" next
next
load "Cosmos 1234" next run
open ../fixtures/missing.tle
load "noaa 9"
open
length 4
open ../fixtures/basic.tle
index
load noaa
load "noaa 9"
exit
