Meridian
EX missing.bat meridian
meridian never runs
