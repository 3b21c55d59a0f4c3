// The Sun and the Moon good to an arcsecond, in the frame SGP4 gives (TEME
// of date), and the site in the same frame: for transits, and for SUN and
// MOON under PRECISE.
//
// Moments are UTC minutes since Julian date 0, the program's time scale;
// dut1 is UT1 - UTC in seconds. Positions are geocentric, km, for the moment
// less the light time from the body to the Earth's centre; no aberration.
#pragma once

#include <string>

#include "astro/astro.h"

enum class Body { sun, moon };

// Mean radii, km: the Moon's 1737.4 (IAU working group on cartographic
// coordinates, 2009), the Sun's nominal 695700 (IAU 2015 resolution B3).
constexpr double moon_radius_km = 1737.4;
constexpr double sun_radius_km = 695700.0;

// The body's geocentric position in TEME of date at t less the light time,
// km. False when the ephemeris cannot be had; ephemeris_reason() says why.
bool body_position(Body b, double t, double dut1, double out_km[3]);
// Why the last body_position on this thread failed, or "" after a success.
const std::string &ephemeris_reason();

// The site's geocentric position in TEME of date at t, km: the site on its
// ellipsoid turned by the sidereal time of UT1 = UTC + dut1.
void site_position(const Site &o, double t, double dut1, double out_km[3]);

// The name of the source behind body_position ("DE405"), for SHOW.
const char *ephemeris_source();

// A body as an observer sees it: from the site, in TEME of date; no
// refraction, no aberration.
struct BodySky {
    double az, el;      // azimuth from north through east, elevation, radians
    double ra, dec;     // right ascension 0..2pi and declination, radians
    double range_km;    // from the site
};

struct BodyTable;   // the loaded ephemeris data: read-only, shared by every thread

// The fast path for searches: one value per thread, many calls over a
// window. It keeps the frame's turn for the UTC day it last met, from the
// shorter nutation series at the day's start, middle and end, and
// interpolates it (a quadratic): within 0.003" of the frame of each moment,
// and a call costs a fraction of a microsecond.
// Holds no program-wide state but a pointer to the data, loaded once and
// read-only; copy it freely, share none between threads.
class Ephemeris {
public:
    explicit Ephemeris(double dut1 = 0.0);
    // False when the data cannot be had; reason() says why.
    bool ok() const { return table_ != nullptr; }
    // Why the data cannot be had, or why the last body() failed.
    const std::string &reason() const { return reason_; }
    double dut1() const { return dut1_; }
    // As body_position and site_position, with this value's DUT1.
    bool body(Body b, double t, double out_km[3]);
    // As body(), with the frame of the moment itself from the full
    // nutation series: what body_position gives, at some 40 us a call.
    bool body_exact(Body b, double t, double out_km[3]);
    void site(const Site &o, double t, double out_km[3]) const;
    // Greenwich mean sidereal time (1982) of UT1 at t, radians 0..2pi: the
    // angle that turns TEME into the Earth's frame.
    double gmst(double t) const;
    // The body seen from the site at t; false as body() is.
    bool sky(Body b, const Site &o, double t, BodySky &out);

private:
    // GCRS -> TEME at UTC t, and TDB - UTC there in days.
    bool frame_at(double t, double m[3][3], double &tdb_utc);
    bool place(Body b, double t, const double m[3][3], double tdb_utc, double out_km[3]);

    double dut1_;
    const BodyTable *table_ = nullptr;
    std::string reason_;
    double span_ = -1;             // start of the cached span, minutes since JD 0 (UTC); -1: none
    double m0_[3][3] = {};         // GCRS -> TEME over the span: m0 + u m1 + u^2 m2,
    double m1_[3][3] = {};         // u from 0 at its start to 1 at its end
    double m2_[3][3] = {};
    double tdb_utc_ = 0;           // TDB - UTC at the span's start, days
    double dtdb_ = 0;              // its change over the span, days
    // The turn at the last span's end, kept for the next span's start.
    double end_tt_ = -1, end_ut1_ = -1, end_tdb_tt_ = 0;
    double end_m_[3][3] = {};
};
