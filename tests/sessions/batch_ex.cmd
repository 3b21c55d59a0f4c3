ret meridian
meridian
ex
ex Second.Bat meridian
meridian
ret
