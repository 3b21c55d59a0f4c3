#!/usr/bin/python3
"""The Sun and the Moon as tests/unit/test_ephem.cpp expects them, made
independently of VELMOR: JPL's DE405 read with python3-casacore and summed
with numpy's Chebyshev routines, time scales and TEME of date from Skyfield
(its own leap-second table and nutation), the light time iterated to
convergence. From 1972 on only: Skyfield counts UTC before 1972 as TAI
- 10 s, where ERFA (and VELMOR) follow that era's offsets and drifts.

Each input line: UTC as YYYY MM DD hh mm ss.sss, DUT1 (s), latitude,
longitude (degrees), height (km). Each output line: the input, then the
Moon's and the Sun's geocentric TEME positions (km), the site's (km), and
the Moon's and the Sun's azimuth and elevation from the site (degrees; no
refraction).

    python3 tests/oracle/ephem_oracle.py < cases.txt
"""
import sys

import numpy as np
import casacore.tables as ct
from skyfield.api import load, wgs84
from skyfield.sgp4lib import TEME

DE405 = '/usr/share/casacore/data/ephemerides/DE405'
CLIGHT = 299792.458  # km/s
# The JPL record's pointers (1-based, counting its two date words), terms,
# sub-intervals: DE405's header.
LAYOUT = {'moon': (441, 13, 8), 'emb': (231, 13, 2), 'sun': (753, 11, 2)}

tab = ct.table(DE405, ack=False)
COEF = tab.getcol('x')
START = tab.getcol('MJD')
DAYS = tab.getkeyword('dMJD')
EMRAT = tab.getkeyword('EMRAT')


def series(name, mjd_tdb):
    row = int(np.searchsorted(START, mjd_tdb, side='right')) - 1
    tau = (mjd_tdb - START[row]) / DAYS
    ptr, n, sub = LAYOUT[name]
    k = min(int(tau * sub), sub - 1)
    x = 2 * (tau * sub - k) - 1
    base = ptr - 3 + k * 3 * n
    return np.array([np.polynomial.chebyshev.chebval(x, COEF[row, base + i * n:base + (i + 1) * n])
                     for i in range(3)])


def geocentric(body, mjd_tdb):
    moon = series('moon', mjd_tdb)
    if body == 'moon':
        return moon
    earth = series('emb', mjd_tdb) - moon / (1 + EMRAT)
    return series('sun', mjd_tdb) - earth


def retarded(body, mjd_tdb):
    tau = 0.0
    for _ in range(6):
        r = geocentric(body, mjd_tdb - tau / 86400)
        tau = np.linalg.norm(r) / CLIGHT
    return r


builtin = load.timescale(builtin=True)
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    y, mo, d, h, mi = (int(v) for v in f[:5])
    sec, dut1, lat, lon, height = (float(v) for v in f[5:10])
    t0 = builtin.utc(y, mo, d, h, mi, sec)
    tt_utc = t0.delta_t + t0.dut1
    ts = load.timescale(delta_t=tt_utc - dut1)
    t = ts.utc(y, mo, d, h, mi, sec)
    mjd_tdb = (t.whole - 2400000.5) + t.tdb_fraction
    rot = TEME.rotation_at(t)
    out = []
    gcrs = [retarded(body, mjd_tdb) for body in ('moon', 'sun')]
    for r in gcrs:
        out.extend(rot @ r)
    place = wgs84.latlon(lat, lon, elevation_m=height * 1000)
    site = place.at(t).position.km
    out.extend(rot @ site)
    for r in gcrs:
        north, east, up = place.rotation_at(t) @ (r - site)
        out.append(np.degrees(np.arctan2(east, north)) % 360)
        out.append(np.degrees(np.arctan2(up, np.hypot(north, east))))
    print(line.strip(), ' '.join('%.6f' % v for v in out))
