// Earth orientation and time scales through ERFA: leap seconds, TDB,
// precession-nutation and sidereal time. The only file that knows ERFA.
#include "astro/ephem_detail.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace {

constexpr double mjd_zero = 2400000.5;    // Julian date of modified Julian date 0
constexpr int first_year = 1960;          // the leap-second table's first

} // namespace

bool tt_minus_utc(double t, double &seconds)
{
    double days = t / 1440.0;                 // Julian date
    double whole = std::floor(days - 0.5) + 0.5;   // the civil day's start, JD
    int y, m, d;
    double fd;
    // ERFA answers 0 for years before its table, with a mere warning.
    if (eraJd2cal(whole, days - whole, &y, &m, &d, &fd) != 0 || y < first_year)
        return false;
    double tai_utc;
    // Status 1 is a year past the table's assured validity: the last leap
    // second still holds, as far as anyone knows.
    if (eraDat(y, m, d, fd, &tai_utc) < 0)
        return false;
    seconds = tai_utc + ERFA_TTMTAI;
    return true;
}

double tdb_minus_tt(double mjd_tt)
{
    // At the geocentre: the topocentric terms are microseconds.
    return eraDtdb(mjd_zero, mjd_tt, std::fmod(mjd_tt, 1.0), 0.0, 0.0, 0.0);
}

void gcrs_to_teme(double mjd_tt, double mjd_ut1, double m[3][3])
{
    eraPnm06a(mjd_zero, mjd_tt, m);
    // GAST from the matrix just made: the nutation series is summed once.
    double ee = eraGst06(mjd_zero, mjd_ut1, mjd_zero, mjd_tt, m) - eraGmst82(mjd_zero, mjd_ut1);
    eraRz(ee, m);
}

void gcrs_to_teme_2000b(double mjd_tt, double mjd_ut1, double m[3][3])
{
    eraPnm00b(mjd_zero, mjd_tt, m);
    double ee = eraGst06(mjd_zero, mjd_ut1, mjd_zero, mjd_tt, m) - eraGmst82(mjd_zero, mjd_ut1);
    eraRz(ee, m);
}

double gmst82(double mjd_whole, double mjd_frac)
{
    return eraGmst82(mjd_zero + mjd_whole, mjd_frac);
}
