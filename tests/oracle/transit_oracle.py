"""An independent reckoning of satellite transits, for the transit tests.

Reads from standard input:
  sat EPOCH_JD BSTAR ECCO ARGPO INCLO MO NO NODEO   (radians, rad/min; UTC JD)
  site LAT LON HEIGHT_KM                            (geodetic degrees, east positive)
  dut1 SECONDS
  leap SECONDS                                      (TAI - UTC over the window)
  body moon|sun RADIUS_KM
  source de405 PATH | table                         (the body: from DE405, or the
                                                     table of positions that follows)
  [N lines "JD_UTC X Y Z" of the table: TEME of date, km]
  event JD_UTC                                      (a moment near the approach;
                                                     one line for each event)
and prints for each event:
  JD_CLOSEST SEP_ARCSEC CHORD_S LINE_KM WIDTH_KM
(CHORD_S 0 for a miss; LINE_KM and WIDTH_KM -1 when the centre line does not
reach the ground).

The satellite is python-sgp4's (WGS-72), the site skyfield's on an
ellipsoid of the site's figure turned into TEME by skyfield's own
rotation, with UT1 = UTC + DUT1. A DE405 body is evaluated from its
Chebyshev coefficients in casacore's table, geocentric, at the moment less
the light time to the Earth's centre (in the Earth's frame, as the
satellite), and turned from ICRF into TEME by skyfield. No refraction,
no aberration. The path's width is found as the distance, across the path
at its nearest point, between the two ground points whose closest approach
just grazes the limb: its own definition, not the finder's cone."""
import datetime
import math
import sys

import numpy as np
from sgp4.api import Satrec, WGS72
from skyfield.api import load
from skyfield.sgp4lib import TEME
from skyfield.toposlib import Geoid

FLAT = 0.00335278          # the site's ellipsoid, as VELMOR's
A_KM = 6378.135
C_KM_S = 299792.458
SEC = 1 / 86400.0
# Moments are Julian dates, whose doubles step by 40 us: refined to a step.
TOL = 1e-9
OMEGA = 7.292115855306589e-05   # rad/s: the Earth's turn in TEME (GMST's rate)


class DE405:
    """Chebyshev records of casacore's DE405 table; positions in km."""
    # Offsets (0-based, past the two dates) and sizes: coefficients per
    # component, sub-intervals; as in the ephemeris's own header.
    EMB = (231 - 3, 13, 2)
    MOON = (441 - 3, 13, 8)
    SUN = (753 - 3, 11, 2)

    def __init__(self, path):
        import casacore.tables as tables
        t = tables.table(path, ack=False)
        kw = t.getkeywords()
        # Each row is a block of dMJD days from its MJD (TDB).
        self.mjd0, self.dmjd = t.getcell('MJD', 0), kw['dMJD']
        self.emrat = kw['EMRAT']
        self.rows = {}
        self.table = t

    def record(self, k):
        if k not in self.rows:
            self.rows[k] = np.array(self.table.getcell('x', k))
        return self.rows[k]

    def state(self, which, jd_tdb):
        mjd = jd_tdb - 2400000.5
        k = int((mjd - self.mjd0) // self.dmjd)
        rec = self.record(k)
        start = self.mjd0 + k * self.dmjd
        off, n, subs = which
        span = self.dmjd / subs
        j = min(int((mjd - start) // span), subs - 1)
        x = 2 * (mjd - start - j * span) / span - 1
        base = off + j * 3 * n
        tcheb = np.polynomial.chebyshev.chebvander(np.array([x]), n - 1)[0]
        return np.array([rec[base + c * n:base + (c + 1) * n] @ tcheb for c in range(3)])

    def geocentric(self, body, jd_tdb):
        moon = self.state(self.MOON, jd_tdb)
        if body == 'moon':
            return moon
        earth = self.state(self.EMB, jd_tdb) - moon / (1 + self.emrat)
        return self.state(self.SUN, jd_tdb) - earth


def main():
    text = sys.stdin.read()
    if len(sys.argv) > 1:   # a copy of the input, to run again by hand
        with open(sys.argv[1], 'w') as f:
            f.write(text)
    lines = [l.split() for l in text.splitlines() if l.strip()]
    it = iter(lines)
    sat = site = body = source = None
    dut1 = leap = 0.0
    table = []
    events = []
    for w in it:
        if w[0] == 'sat':
            sat = [float(v) for v in w[1:]]
        elif w[0] == 'site':
            site = [float(v) for v in w[1:]]
        elif w[0] == 'dut1':
            dut1 = float(w[1])
        elif w[0] == 'leap':
            leap = float(w[1])
        elif w[0] == 'body':
            body = (w[1], float(w[2]))
        elif w[0] == 'source':
            source = w[1:]
            if w[1] == 'table':
                n = int(w[2])
                for _ in range(n):
                    table.append([float(v) for v in next(it)])
        elif w[0] == 'event':
            events.append(float(w[1]))

    ts = load.timescale(builtin=True, delta_t=leap + 32.184 - dut1)
    epoch, bstar, ecco, argpo, inclo, mo, no, nodeo = sat
    s = Satrec()
    s.sgp4init(WGS72, 'i', 1, epoch - 2433281.5, bstar, 0.0, 0.0, ecco, argpo, inclo, mo, no, nodeo)
    geoid = Geoid('site', A_KM * 1000, 1 / FLAT)
    lat, lon, h = site
    where = geoid.latlon(lat, lon, elevation_m=h * 1000)
    name, radius = body

    de = DE405(source[1]) if source[0] == 'de405' else None
    tab = np.array(table) if table else None

    def moment(jd):
        # The civil date and time of the UTC Julian date, to the microsecond.
        d = datetime.datetime(2000, 1, 1, 12) + datetime.timedelta(days=jd - 2451545.0)
        return ts.utc(d.year, d.month, d.day, d.hour, d.minute, d.second + d.microsecond * 1e-6)

    # Skyfield's site and frame at each event's moment; within the few
    # minutes around it the site turns at the sidereal rate, and the frame's
    # own change (precession, nutation) stays below a microarcsecond.
    anchor = {}

    def set_anchor(jd):
        t = moment(jd)
        rot = TEME.rotation_at(t)
        anchor.update(jd=jd, rot=rot, site=rot @ where.at(t).position.km)

    def site_teme(jd):
        return rz(anchor['site'], OMEGA * (jd - anchor['jd']) * 86400)

    def sat_teme(jd):
        whole = math.floor(jd)
        e, r, _ = s.sgp4(whole, jd - whole)
        if e:
            raise RuntimeError('sgp4 error %d' % e)
        return np.array(r)

    def body_teme(jd):
        if de is None:
            k = np.searchsorted(tab[:, 0], jd)
            k = min(max(k - 2, 0), len(tab) - 4)
            xs = tab[k:k + 4, 0]
            out = np.zeros(3)
            for i in range(4):
                li = 1.0
                for j in range(4):
                    if j != i:
                        li *= (jd - xs[j]) / (xs[i] - xs[j])
                out += li * tab[k + i, 1:]
            return out
        t = moment(jd)
        tdb = t.tdb
        # In the Earth's frame, where the satellite is too: the body where
        # it was when the light now arriving at the Earth's centre left it.
        tau = 0.0
        for _ in range(4):
            b = de.geocentric(name, tdb - tau)
            tau = np.linalg.norm(b) / C_KM_S * SEC
        return anchor['rot'] @ b

    def angle(a, b):
        return math.atan2(np.linalg.norm(np.cross(a, b)), np.dot(a, b))

    def sep_from(jd, obs_fn):
        o = obs_fn(jd)
        return angle(sat_teme(jd) - o, body_teme(jd) - o)

    def disc_from(jd, obs_fn):
        return math.asin(radius / np.linalg.norm(body_teme(jd) - obs_fn(jd)))

    def golden(f, a, c, tol):
        g = 0.3819660112501051
        x1, x2 = a + g * (c - a), c - g * (c - a)
        f1, f2 = f(x1), f(x2)
        for _ in range(200):
            if c - a <= tol:
                break
            if f1 <= f2:
                c, x2, f2 = x2, x1, f1
                x1 = a + g * (c - a)
                f1 = f(x1)
            else:
                a, x1, f1 = x1, x2, f2
                x2 = c - g * (c - a)
                f2 = f(x2)
        return (x1 + x2) / 2

    def bisect(f, a, b, tol):
        fa = f(a) > 0
        for _ in range(200):
            if abs(b - a) <= tol:
                break
            m = (a + b) / 2
            if (f(m) > 0) == fa:
                a = m
            else:
                b = m
        return (a + b) / 2

    def least(f, jd, half):
        # Sampled, then refined in the bracket of the least sample.
        xs = [jd - half + 2 * half * k / 40 for k in range(41)]
        vs = [f(x) for x in xs]
        k = min(range(41), key=lambda i: vs[i])
        return golden(f, xs[max(k - 1, 0)], xs[min(k + 1, 40)], TOL)

    def chord(jd, obs_fn):
        disc = disc_from(jd, obs_fn)
        f = lambda x: sep_from(x, obs_fn) - disc
        if f(jd) >= 0:
            return 0.0
        ends = []
        for d in (-1, 1):
            step, out, inn = 0.05 * SEC, jd, jd
            while f(out) < 0:
                inn, out = out, out + d * step
                step *= 1.5
            ends.append(bisect(f, inn, out, TOL))
        return (ends[1] - ends[0]) * 86400

    # The Earth-fixed frame: TEME turned by the site's own angle.
    lat_r, lon_r = math.radians(lat), math.radians(lon)
    def earth_angle(jd):
        p = site_teme(jd)
        return math.atan2(p[1], p[0]) - lon_r

    def rz(v, a):
        c, s_ = math.cos(a), math.sin(a)
        return np.array([c * v[0] - s_ * v[1], s_ * v[0] + c * v[1], v[2]])

    # The ellipsoid of the site's figure through the site.
    p0 = where.itrs_xyz.km
    ea = math.sqrt(p0[0] ** 2 + p0[1] ** 2 + (p0[2] / (1 - FLAT)) ** 2)
    ec = ea * (1 - FLAT)

    def ground(p, d):
        ps, ds = p / [ea, ea, ec], d / [ea, ea, ec]
        qa, qb, qc = ds @ ds, ps @ ds, ps @ ps - 1
        disc = qb * qb - qa * qc
        if disc < 0:
            return None
        lam = (-qb - math.sqrt(disc)) / qa
        return p + lam * d if lam > 0 else None

    def centre(jd):
        x = sat_teme(jd)
        d = x - body_teme(jd)
        g = ground(x, d / np.linalg.norm(d))
        return None if g is None else rz(g, -earth_angle(jd))

    def onto_ground(p):
        # The point of the ellipsoid below p along the radius.
        k = 1 / math.sqrt((p[0] ** 2 + p[1] ** 2) / ea ** 2 + p[2] ** 2 / ec ** 2)
        return p * k

    for jd in events:
        set_anchor(jd)
        site_ef = rz(site_teme(jd), -earth_angle(jd))
        obs_site = site_teme
        tc = least(lambda x: sep_from(x, obs_site), jd, 2 * SEC)
        sep = sep_from(tc, obs_site)
        ch = chord(tc, obs_site)

        def dist(x):
            p = centre(x)
            return 1e12 if p is None else np.linalg.norm(p - site_ef)
        tn = least(dist, tc, 60 * SEC)
        line_km = dist(tn)
        width = -1.0
        if line_km < 1e11:
            line_km = float(line_km)
            p = centre(tn)
            u = centre(tn + 0.1 * SEC) - centre(tn - 0.1 * SEC)
            n = p / [ea ** 2, ea ** 2, ec ** 2]
            n /= np.linalg.norm(n)
            u -= (u @ n) * n
            w = np.cross(n, u / np.linalg.norm(u))

            def graze(xkm):
                g = onto_ground(p + xkm * w)
                obs = lambda x: rz(g, earth_angle(x))
                t = least(lambda x: sep_from(x, obs), tn, 3 * SEC)
                return sep_from(t, obs) - disc_from(t, obs)
            edges = []
            for d in (-1, 1):
                out = d * 0.5
                while graze(out) < 0:
                    out *= 1.5
                edges.append(bisect(graze, 0.0, out, 1e-5))
            width = edges[1] - edges[0]
        else:
            line_km = -1.0
        print('%.12f %.6f %.6f %.6f %.6f' % (tc, sep * 180 / math.pi * 3600, ch, line_km, width))


if __name__ == '__main__':
    main()
