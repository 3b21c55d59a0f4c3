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
// Span of the cached frame, minutes: a UTC day from 0h, so that no span
// holds a leap second. Across it the frame turns by about 0.14" (precession
// and nutation), and a quadratic through its start, middle and end errs by
// under 0.0003" (measured over 2026 against the frame of each moment); the
// shorter nutation series adds 0.0022" at most.
constexpr double span = 1440.0;
constexpr double midnight = 720.0;   // minutes from noon, where Julian dates begin, to 0h UTC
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

// Fills the cache for the day that holds t, then interpolates the turn and
// TDB - UTC within it.
bool Ephemeris::frame_at(double t, double m[3][3], double &tdb_utc)
{
    double h = std::floor((t - midnight) / span) * span + midnight;
    if (h != span_) {
        span_ = -1;
        // TT - UTC at the day's start and middle: equal since 1972; before,
        // UTC drifted against TAI at a steady rate through each day.
        double tt0, tt_mid;
        if (!tt_minus_utc(h, tt0) || !tt_minus_utc(h + span / 2, tt_mid)) {
            reason_ = range_text(*table_);
            return false;
        }
        tt0 /= secday;
        tt_mid /= secday;
        const double ut1 = dut1_ / secday;
        const double tt[3] = {mjd_of(h) + tt0, mjd_of(h + span / 2) + tt_mid,
                              mjd_of(h + span) + tt0 + 2 * (tt_mid - tt0)};
        const double ut[3] = {mjd_of(h) + ut1, mjd_of(h + span / 2) + ut1, mjd_of(h + span) + ut1};
        double f[3][3][3], tdb_tt0;
        // The day before ends where this one starts: its last turn serves.
        if (tt[0] == end_tt_ && ut[0] == end_ut1_) {
            std::copy(&end_m_[0][0], &end_m_[0][0] + 9, &f[0][0][0]);
            tdb_tt0 = end_tdb_tt_;
        } else {
            gcrs_to_teme_2000b(tt[0], ut[0], f[0]);
            tdb_tt0 = tdb_minus_tt(tt[0]) / secday;
        }
        gcrs_to_teme_2000b(tt[1], ut[1], f[1]);
        gcrs_to_teme_2000b(tt[2], ut[2], f[2]);
        end_tt_ = tt[2];
        end_ut1_ = ut[2];
        end_tdb_tt_ = tdb_minus_tt(tt[2]) / secday;
        std::copy(&f[2][0][0], &f[2][0][0] + 9, &end_m_[0][0]);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                m0_[i][j] = f[0][i][j];
                m1_[i][j] = -3 * f[0][i][j] + 4 * f[1][i][j] - f[2][i][j];
                m2_[i][j] = 2 * f[0][i][j] - 4 * f[1][i][j] + 2 * f[2][i][j];
            }
        tdb_utc_ = tt0 + tdb_tt0;
        dtdb_ = 2 * (tt_mid - tt0) + end_tdb_tt_ - tdb_tt0;
        span_ = h;
    }
    double u = (t - h) / span;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = m0_[i][j] + u * (m1_[i][j] + u * m2_[i][j]);
    tdb_utc = tdb_utc_ + u * dtdb_;
    return true;
}

bool Ephemeris::body(Body b, double t, double out_km[3])
{
    double m[3][3], tdb_utc;
    return table_ && frame_at(t, m, tdb_utc) && place(b, t, m, tdb_utc, out_km);
}

bool Ephemeris::body_exact(Body b, double t, double out_km[3])
{
    double tt_utc;
    if (!table_)
        return false;
    if (!tt_minus_utc(t, tt_utc)) {
        reason_ = range_text(*table_);
        return false;
    }
    double m[3][3];
    double tt = mjd_of(t) + tt_utc / secday;
    gcrs_to_teme(tt, mjd_of(t) + dut1_ / secday, m);
    return place(b, t, m, (tt_utc + tdb_minus_tt(tt)) / secday, out_km);
}

// The body at t less the light time, turned by m; tdb_utc is TDB - UTC at
// t, days.
bool Ephemeris::place(Body b, double t, const double m[3][3], double tdb_utc, double out_km[3])
{
    // The TDB moment as a whole day and a fraction, for the table's precision.
    double day = std::floor(mjd_of(t));
    double frac = (t - mjd0_minutes - day * 1440.0) / 1440.0 + tdb_utc;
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
    bool ok = e.body_exact(b, t, out_km);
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
