open ../fixtures/example.kvn
index
load "weathersat 7"
next
load 71005
load z9999
open ../fixtures/distributed.tle
index
load "iss (zarya)"
load "cosmos 482 descent craft"
load "starlink-1234 debris ab"
load a0002
load mismatch
open ../fixtures/bare.tle
next
load z9999
open ../fixtures/bad.csv
open ../fixtures/broken.json
open ../fixtures/broken.xml
index
exit
