open ../../fixtures/basic.tle
open notes.txt
index
load "noaa 9"
open empty.tle
open blank.tle
open header.csv
load 00002
index
exit
