meridian
ret
meridian
