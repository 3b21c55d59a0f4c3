open ../fixtures/dos.tle
next next next
open ../fixtures/checksum.tle
next next
next next
open ../fixtures/length.tle
next next
next
open ../fixtures/blank.tle
load "no ecc"
load "no epoch year"
next
load sound
open ../fixtures/truncated.tle
next next
load cut
epoch 91
mm
exit
