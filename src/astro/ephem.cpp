// The Sun and the Moon for transits: DE405's geocentric positions at the
// moment less the light time, turned from the ICRF into TEME of date; and
// the site in TEME by the sidereal time SGP4's frame goes with.
#include "astro/ephem.h"

#include "astro/ephem_detail.h"
#include "util/format.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double clight = 299792.458;          // speed of light, km/s
constexpr double mjd0_minutes = 3456000720.0;  // modified Julian date 0 (JD 2400000.5), minutes since JD 0
// Span of the cached frame, minutes: a quarter of a day, whose start is a
// whole hour of UTC. Across it the frame turns by at most 0.03" (precession
// and nutation), and its linear interpolation errs by under 0.0004": the
// fastest nutation term of note, 0.23" over 13.66 days, bends by
// A w^2 h^2 / 8 at most.
constexpr double span = 360.0;
constexpr double secday = 86400.0;

thread_local std::string last_reason;

// Modified Julian date of the moment t (minutes since JD 0), days.
double mjd_of(double t)
{
    return (t - mjd0_minutes) / 1440.0;
}

constexpr double mjd1960 = 36934.0;   // 1960 Jan 1, where the leap-second table begins

// The days the table and the leap seconds both cover: "THE EPHEMERIS
// COVERS 1960 JAN 1 TO 2060 JAN 29".
std::string range_text(const BodyTable &tab)
{
    constexpr int32_t jdn_mjd0 = 2400001;   // Julian day number of the date of MJD 0
    double first = std::max(tab.mjd0, mjd1960);
    double last = tab.mjd0 + tab.days * (double)tab.blocks - 1;
    char b[2 * date_len_max + 32];
    char *p = b + snprintf(b, sizeof b, "THE EPHEMERIS COVERS ");
    p = put_date(p, (int32_t)first + jdn_mjd0);
    p = put_right(p, " TO ", 0);
    p = put_date(p, (int32_t)last + jdn_mjd0);
    return std::string(b, p);
}

} // namespace

Ephemeris::Ephemeris(double dut1) : dut1_(dut1)
{
    table_ = de405_table(reason_);
}

// Fills the cache for the span that holds t, then interpolates the turn
// linearly within it.
bool Ephemeris::frame_at(double t, double m[3][3])
{
    double h = std::floor(t / span) * span;
    if (h != span_) {
        span_ = -1;
        double tt_utc;
        // A span never holds a leap second: they fall at the end of a UTC
        // day, and the spans start at 0h, 6h, 12h and 18h UTC.
        if (!tt_minus_utc(h, tt_utc)) {
            reason_ = range_text(*table_);
            return false;
        }
        double m1[3][3];
        double ut1 = dut1_ / secday;
        double tt = tt_utc / secday;
        gcrs_to_teme(mjd_of(h) + tt, mjd_of(h) + ut1, m0_);
        gcrs_to_teme(mjd_of(h + span) + tt, mjd_of(h + span) + ut1, m1);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                dm_[i][j] = m1[i][j] - m0_[i][j];
        tdb_utc_ = (tt_utc + tdb_minus_tt(mjd_of(h) + tt)) / secday;
        span_ = h;
    }
    double u = (t - h) / span;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = m0_[i][j] + u * dm_[i][j];
    return true;
}

bool Ephemeris::body(Body b, double t, double out_km[3])
{
    double m[3][3];
    if (!table_ || !frame_at(t, m))
        return false;
    // The TDB moment as a whole day and a fraction, for the table's precision.
    double day = std::floor(mjd_of(t));
    double frac = (t - mjd0_minutes - day * 1440.0) / 1440.0 + tdb_utc_;
    double r[3];
    if (!de405_geocentric(*table_, b, day, frac, r)) {
        reason_ = range_text(*table_);
        return false;
    }
    // One step of the light time, from the distance at t: the distance then
    // is off by the body's radial speed times the light time, which moves
    // the position by 0.4 mm for the Moon and 25 m for the Sun.
    double tau = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) / clight / secday;
    if (!de405_geocentric(*table_, b, day, frac - tau, r))
        return false;
    for (int i = 0; i < 3; i++)
        out_km[i] = m[i][0] * r[0] + m[i][1] * r[1] + m[i][2] * r[2];
    return true;
}

double Ephemeris::gmst(double t) const
{
    double day = std::floor(mjd_of(t));
    double frac = (t - mjd0_minutes - day * 1440.0) / 1440.0 + dut1_ / secday;
    return gmst82(day, frac);
}

void Ephemeris::site(const Site &o, double t, double out_km[3]) const
{
    double theta = gmst(t) + o.obslon;
    out_km[0] = o.obsrho * std::cos(theta) * xkmper;
    out_km[1] = o.obsrho * std::sin(theta) * xkmper;
    out_km[2] = -o.obsmz * xkmper;
}

bool Ephemeris::sky(Body b, const Site &o, double t, BodySky &out)
{
    double r[3], here[3];
    if (!body(b, t, r))
        return false;
    site(o, t, here);
    double d[3] = {r[0] - here[0], r[1] - here[1], r[2] - here[2]};
    double h[3] = {d[0], d[1], d[2]};
    double theta = gmst(t) + o.obslon;
    rotz(h, std::sin(theta), std::cos(theta));
    roty(h, o.coslat, o.sinlat);
    h[0] = -h[0];   // south to north: azimuth from north through east
    polar(h);
    polar(d);
    out = {h[0], h[1], d[0], d[1], d[2]};
    return true;
}

bool body_position(Body b, double t, double dut1, double out_km[3])
{
    Ephemeris e(dut1);
    bool ok = e.body(b, t, out_km);
    last_reason = ok ? std::string() : e.reason();
    return ok;
}

const std::string &ephemeris_reason()
{
    return last_reason;
}

void site_position(const Site &o, double t, double dut1, double out_km[3])
{
    Ephemeris(dut1).site(o, t, out_km);
}

const char *ephemeris_source()
{
    return "DE405";
}
