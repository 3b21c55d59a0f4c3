threads 2 lat 33.9s lon 151.2e height 0.05 show
lat 33.9 S
lat 100
lon 400 lat 5
height 1600
lat abc
lat -33.9S
zone -7
zone 7
zone -10
zone -0014
zone -0015
zone -0016
zone 0530
zone 0545
zone 5:30
zone -0707
zone 0
zone +0700
zone +7
zone +05:30
zone +0
all on
all on
show
all off
meridian on
meridian on
meridian off
meridian
deep on
deep off
visible off
visible on
visible
minel abc
minel 10.5
twilight x
twilight -6
maxage abc
maxage 12345
maxage 0200
maxage -0030
show
exit
