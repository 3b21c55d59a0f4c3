// The two seams behind ephem.cpp: the JPL ephemeris (de405.cpp) and Earth
// orientation and time scales (orient.cpp). Nothing outside src/astro and
// its tests includes this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "astro/ephem.h"

// --- the JPL ephemeris, de405.cpp ---
// DE405's Chebyshev coefficients, one block of ncoef per 32 days (TDB).
struct BodyTable {
    double mjd0 = 0;              // start of the first block, modified Julian date, TDB
    double days = 0;              // length of a block, days
    size_t blocks = 0;
    size_t ncoef = 0;             // coefficients per block
    double emrat = 0;             // Earth-Moon mass ratio
    std::vector<double> coef;     // blocks * ncoef
};

// The package's table, loaded on first use and kept for the program's life;
// nullptr, with the reason in why, when it cannot be read.
const BodyTable *de405_table(std::string &why);
// The same from another directory, loaded anew each call (tests).
std::unique_ptr<BodyTable> de405_load(const std::string &dir, std::string &why);
const std::string &de405_path();   // where de405_table looks

// The body's geometric geocentric position at the TDB moment (modified
// Julian date whole + frac), km, in the ephemeris frame (ICRF). False
// outside the table's years.
bool de405_geocentric(const BodyTable &tab, Body b, double mjd_whole, double mjd_frac, double km[3]);

// --- Earth orientation and time scales, orient.cpp ---
// TT - UTC, seconds, at the UTC moment t (minutes since JD 0), from the
// leap-second table; false before 1960, where there is none.
bool tt_minus_utc(double t, double &seconds);
// TDB - TT at the Earth's centre, seconds, at the TT modified Julian date.
double tdb_minus_tt(double mjd_tt);
// The turn from the ICRF (GCRS) to TEME of date: precession-nutation of
// IAU 2006/2000A, then the true equinox to the mean one by the equation of
// the equinoxes, taken as GAST - GMST82, so that GMST82 of UT1 turns TEME
// into the Earth's frame as SGP4 does. m[i][j], applied as v' = m v.
void gcrs_to_teme(double mjd_tt, double mjd_ut1, double m[3][3]);
// The same turn with IAU 2000 precession and the 77-term IAU 2000B
// nutation: within 0.0022" of gcrs_to_teme from 1960 to 2060, at a tenth of
// its cost. For the cached frames of the fast path.
void gcrs_to_teme_2000b(double mjd_tt, double mjd_ut1, double m[3][3]);
// Greenwich mean sidereal time of 1982 at the UT1 modified Julian date
// (whole + frac), radians 0..2pi.
double gmst82(double mjd_whole, double mjd_frac);
