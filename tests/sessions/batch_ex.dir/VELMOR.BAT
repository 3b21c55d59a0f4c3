meridian
ex second.bat meridian
meridian never runs
