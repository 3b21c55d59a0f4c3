open ../fixtures/many.tle
index

index
next
index
load "sat 70" index
exit
