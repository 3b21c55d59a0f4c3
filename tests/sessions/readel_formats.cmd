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
lat 40 lon -105.25 height 1.6 zone -0700
format csv start 2026 dec 21 1200 stop dec 21 2400 passes format text
open ../fixtures/example.json
load 71001 format json passes format text
open ../fixtures/bad.csv
open ../fixtures/broken.json
open ../fixtures/broken.xml
index
exit
