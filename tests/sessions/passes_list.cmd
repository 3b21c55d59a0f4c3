lat 40.0 lon -105.25 height 1.6 zone -0700
open ../fixtures/sats.tle
load "ORBITAL LAB"
start 2026 dec 23 0000 stop dec 24 0000 passes
visible passes
visible minel 30 passes
minel 0 twilight -12 start dec 23 0500 stop dec 23 0700 passes
twilight -6 offset 0005 start dec 23 0510 stop dec 23 0515 passes
offset 0 start dec 23 0500 span 0100 passes
center dec 23 0514 passes
mag 7.5 magbias -1 start dec 23 0500 stop dec 23 0700 passes
magbias 0 brighter 6 passes
mag -1.5 brighter -1.1 passes
brighter none load "WEATHERSAT 7"
start 2026 dec 23 0000 stop dec 24 0000 visible passes
visible load "DECAYING 1" start 2026 dec 30 0000 stop 2027 jan 30 0000 passes
exit
