print? meridian meridian
skip meridian meridian
print? skip meridian
meridian skip
meridian print?
skip
print?
skip skip meridian
