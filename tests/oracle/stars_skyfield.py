"""Azimuth and elevation of catalogue stars by skyfield, for the chart tests.

usage: stars_skyfield.py BSC LAT LON HEIGHT_KM JD_UTC HR...
Reads each star's J2000 place from the catalogue file itself and prints
"HR AZ EL" (degrees) for each HR number, seen from the site at that moment:
no refraction, no ephemeris file (the built-in time scale)."""
import datetime
import sys

from skyfield.api import load, wgs84
from skyfield.positionlib import position_of_radec


def places(path):
    out = {}
    with open(path) as f:
        for line in f:
            line = line.split('#', 1)[0]
            if '"' not in line:
                continue
            head, _, rest = line.partition('"')
            code, _, tail = rest.partition('"')
            dec, ra = float(head.split()[0]), float(head.split()[1])
            out[int(tail.split()[0])] = (ra, dec)
    return out


def main():
    path, lat, lon, height, jd = sys.argv[1], *map(float, sys.argv[2:6])
    ts = load.timescale(builtin=True)
    moment = datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc) + \
        datetime.timedelta(days=jd - 2451545.0)
    t = ts.from_datetime(moment)
    site = wgs84.latlon(lat, lon, elevation_m=height * 1000)
    stars = places(path)
    for hr in map(int, sys.argv[6:]):
        ra, dec = stars[hr]
        alt, az, _ = position_of_radec(ra, dec, t=t, center=site).altaz()
        print(hr, az.degrees, alt.degrees)


main()
