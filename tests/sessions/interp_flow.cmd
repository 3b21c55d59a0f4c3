help meridian
ru
RUNS
meridian ru meridian
meridian

   	 
offset 2 zone -0800 mag 3 magbias -1.5 offset -0130:30 zone :1e300 meridian
offset
meridian zone
mag
magbias
all meridian all
start 1992 jan 4 1830 meridian
start 1992 january 4 1830 meridian
start january 4 1830
start 1992 jan
start jan 4
start 1992 1 4 1830
stop
exit
meridian
