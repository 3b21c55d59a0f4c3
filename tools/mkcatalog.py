#!/usr/bin/env python3
"""Writes a made-up catalog of two-line element sets with a name line each,
spread over orbits as a public catalog of tracked objects is: mostly low
orbits of 300 to 1,500 km, inclinations clustered near 51.6, 53, 70-75, 86
and 97-99 degrees, a few percent eccentric or close to decay, and some with
periods over 225 minutes (navigation, geostationary, highly elliptical).
Every element line carries its correct check digit. The same seed gives the
same file.

With --zero-names the name lines begin with "0 ", as catalogs are
distributed; --satcat PATH also writes a table shaped like the public
satellite catalogue's CSV for the same catalog numbers: many columns, names
with a comma in double quotes, and an RCS in square metres that is empty or
LARGE on some rows (made-up values, for MAGNITUDES).

Usage: mkcatalog.py [--count N] [--seed S] [--epoch YYDDD.DDDD]
                    [--zero-names] [--satcat PATH] [OUTPUT]
"""

import argparse
import math
import random
import sys

MU = 398600.8       # km^3/s^2, WGS-72
RE = 6378.135       # km, WGS-72 equatorial radius


def check_digit(text):
    return sum(int(c) if c.isdigit() else 1 if c == '-' else 0 for c in text[:68]) % 10


def place(fields):
    """68 columns with each (column, text) pair put at its 1-based column."""
    cols = [' '] * 68
    for col, text in fields:
        cols[col - 1:col - 1 + len(text)] = text
    return ''.join(cols[:68])


def close(body):
    return body + str(check_digit(body))


def expo(x):
    """An assumed-decimal field of 8 columns: ' 12345-3' is 0.12345e-3."""
    if x == 0:
        return ' 00000-0'
    sign = '-' if x < 0 else ' '
    x = abs(x)
    e = math.floor(math.log10(x)) + 1
    m = round(x / 10 ** e * 1e5)
    if m >= 100000:
        m //= 10
        e += 1
    if not -9 <= e <= 9:
        return ' 00000-0'
    return '%s%05d%s%d' % (sign, m, '-' if e < 0 else '+', abs(e))


def ndot_field(x):
    """First derivative / 2, rev/day^2, 10 columns: ' .00012345'."""
    text = '%.8f' % abs(x)
    return ('-' if x < 0 else ' ') + text[text.index('.'):]


def rev_per_day(perigee_km, apogee_km):
    a = RE + (perigee_km + apogee_km) / 2
    return 86400 / (2 * math.pi) * math.sqrt(MU / a ** 3)


def low_inclination(rng):
    """Inclination of a low orbit, degrees, from the clusters of a real catalog."""
    u = rng.random()
    if u < 0.15:
        return rng.gauss(51.64, 0.02), (380, 440)
    if u < 0.45:
        return rng.gauss(53.05, 0.05), (530, 580)
    if u < 0.55:
        return rng.uniform(70, 75), (500, 1500)
    if u < 0.63:
        return rng.gauss(86.4, 0.1), (750, 800)
    if u < 0.93:
        return rng.uniform(97, 99), (450, 900)
    return rng.uniform(0, 110), (300, 1500)


def orbit(rng):
    """(kind, inclination deg, eccentricity, rev/day, ndot/2, B*)."""
    u = rng.random()
    if u < 0.85:        # near-circular low orbit
        incl, (lo, hi) = low_inclination(rng)
        h = rng.uniform(lo, hi)
        e = rng.uniform(0.0001, 0.004)
        bstar = rng.uniform(1e-5, 4e-4) * (500 / h) ** 3
        return 'SAT', incl, e, rev_per_day(h, h), bstar * 0.03, bstar
    if u < 0.89:        # eccentric, perigee low
        perigee = rng.uniform(200, 800)
        apogee = rng.uniform(perigee + 300, 8000)
        incl, _ = low_inclination(rng)
        a = RE + (perigee + apogee) / 2
        e = (apogee - perigee) / (2 * a)
        bstar = rng.uniform(1e-5, 5e-4)
        return 'R/B', incl, e, rev_per_day(perigee, apogee), bstar * 0.01, bstar
    if u < 0.91:        # close to decay
        h = rng.uniform(150, 240)
        incl, _ = low_inclination(rng)
        bstar = rng.uniform(3e-4, 3e-3)
        return 'DEB', incl, rng.uniform(0.0001, 0.002), rev_per_day(h, h), rng.uniform(0.002, 0.05), bstar
    if u < 0.93:        # above the low orbits, below the navigation ones
        h = rng.uniform(1500, 8000)
        return 'SAT', rng.uniform(0, 110), rng.uniform(0.0001, 0.01), rev_per_day(h, h), 0.0, rng.uniform(0, 1e-4)
    v = rng.random()    # periods over 225 minutes
    if v < 0.4:         # geostationary belt
        return 'SAT', rng.uniform(0, 15), rng.uniform(0.0001, 0.001), rng.gauss(1.0027, 0.003), 0.0, 0.0
    if v < 0.7:         # navigation constellations
        h = rng.uniform(19100, 23300)
        return 'SAT', rng.uniform(54, 65), rng.uniform(0.0001, 0.02), rev_per_day(h, h), 0.0, 0.0
    if v < 0.85:        # twelve-hour elliptical
        return 'SAT', rng.gauss(63.4, 0.5), rng.uniform(0.65, 0.74), rng.gauss(2.006, 0.001), 0.0, 0.0
    perigee = rng.uniform(200, 600)   # transfer orbits
    apogee = rng.uniform(30000, 36500)
    a = RE + (perigee + apogee) / 2
    return 'R/B', rng.uniform(0, 30), (apogee - perigee) / (2 * a), rev_per_day(perigee, apogee), 0.0, rng.uniform(0, 1e-3)


def element_set(rng, num, epoch):
    kind, incl, e, mm, ndot, bstar = orbit(rng)
    incl = min(max(incl, 0.0), 179.9999)
    e = min(max(e, 0.0), 0.9999999)
    year = 2000 + int(epoch[:2])
    launch = '%02d%03d%s' % (rng.randint(58, 99) if rng.random() < 0.3 else rng.randint(0, year % 100),
                             rng.randint(1, 150), rng.choice(['A', 'B', 'C', 'D', 'AB', 'BZ']))
    day = float(epoch[2:]) - rng.uniform(0, 5)
    l1 = close(place([(1, '1'), (3, '%05dU' % num), (10, launch.ljust(8)),
                      (19, '%s%012.8f' % (epoch[:2], day)), (34, ndot_field(ndot)),
                      (45, ' 00000-0'), (54, expo(bstar)), (63, '0'),
                      (65, '%4d' % rng.randint(1, 999))]))
    l2 = close(place([(1, '2'), (3, '%05d' % num), (9, '%8.4f' % incl),
                      (18, '%8.4f' % rng.uniform(0, 360)), (27, '%07d' % round(e * 1e7)),
                      (35, '%8.4f' % rng.uniform(0, 360)), (44, '%8.4f' % rng.uniform(0, 360)),
                      (53, '%11.8f' % mm), (64, '%5d' % rng.randint(1, 99999))]))
    name = '%s %05d' % (kind, num)
    # A fifth of the sets carry a standard magnitude from column 32 on.
    if rng.random() < 0.2:
        name = name.ljust(31) + '%.1f' % rng.uniform(-1.5, 9)
    else:
        name = name.ljust(24)
    return name, l1, l2


SATCAT_HEADER = ('OBJECT_NAME,OBJECT_ID,NORAD_CAT_ID,OBJECT_TYPE,OPS_STATUS_CODE,OWNER,LAUNCH_DATE,'
                 'LAUNCH_SITE,DECAY_DATE,PERIOD,INCLINATION,APOGEE,PERIGEE,RCS,DATA_STATUS_CODE,'
                 'ORBIT_CENTER,ORBIT_TYPE')


def satcat_row(rng, num, name):
    """One made-up row of the public catalogue's CSV for the set num."""
    u = rng.random()
    rcs = '' if u < 0.2 else 'LARGE' if u < 0.25 else '%.4f' % 10 ** rng.uniform(-2.5, 1.5)
    kind = name.split()[0]
    if rng.random() < 0.1:
        name = '"%s, DEB"' % name
    return '%s,20%02d-%03dA,%d,%s,,XX,2001-01-01,XXSC,,95.00,51.60,500,490,%s,,EA,ORB' % (
        name, num % 25, num % 1000, num, {'SAT': 'PAY', 'R/B': 'R/B'}.get(kind, 'DEB'), rcs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--count', type=int, default=30000)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--epoch', default='26355.00000000', help='latest epoch, yyddd.dddddddd')
    ap.add_argument('--zero-names', action='store_true', help='name lines begin with "0 "')
    ap.add_argument('--satcat', help='also write a catalogue CSV with RCS here')
    ap.add_argument('output', nargs='?')
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = open(args.output, 'w') if args.output else sys.stdout
    satcat = open(args.satcat, 'w', newline='') if args.satcat else None
    cat_rng = random.Random(args.seed + 1)   # the element file stays the same with or without it
    if satcat:
        satcat.write(SATCAT_HEADER + '\r\n')
    for k in range(args.count):
        num = 10001 + k % 89999
        name, l1, l2 = element_set(rng, num, args.epoch)
        if satcat:
            satcat.write(satcat_row(cat_rng, num, name[:24].strip()) + '\r\n')
        if args.zero_names:
            name = '0 ' + name
        out.write('\n'.join((name, l1, l2)) + '\n')
    if out is not sys.stdout:
        out.close()
    if satcat:
        satcat.close()


if __name__ == '__main__':
    main()
