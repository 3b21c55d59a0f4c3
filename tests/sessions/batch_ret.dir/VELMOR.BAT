meridian
ret meridian
meridian
meridian oops meridian
meridian
