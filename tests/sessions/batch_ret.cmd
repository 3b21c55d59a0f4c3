meridian
ret
ret
ret meridian
meridian
