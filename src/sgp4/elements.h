// One mean element set as a value, in the propagator's units.
#pragma once

#include <cmath>

struct ElementSet {
    double epoch = 0;    // minutes since Julian date 0, UT
    double xmo = 0;      // mean anomaly, radians
    double xnodeo = 0;   // right ascension of ascending node, radians
    double omegao = 0;   // argument of perigee, radians
    double eo = 0;       // eccentricity
    double xincl = 0;    // inclination, radians
    double xno = 0;      // mean motion, radians per minute
    double xndt2o = 0;   // ndot / 2, radians per minute^2
    double xndd6o = 0;   // nddot / 6, radians per minute^3
    double bstar = 0;    // B* drag term, per Earth radius (0: estimated from xndt2o)
};

// The values a set may take to be loaded and searched, whatever file it came
// from: inclination 0 to 180 degrees, eccentricity 0 to below 1, mean motion
// above 0 up to 100 revolutions a day, every value finite, and an epoch in
// the years 1957 to 2056 (the years two-digit epochs name).
constexpr double domain_epoch_first = 3507608880.0;   // 1957 Jan 1 0h UT, minutes since Julian date 0
constexpr double domain_epoch_end = 3560204880.0;     // 2057 Jan 1 0h UT
constexpr double domain_mean_motion_max = 100 * 6.283185307179586 / 1440;   // radians per minute

inline bool in_element_domain(const ElementSet &el)
{
    for (double v : {el.epoch, el.xmo, el.xnodeo, el.omegao, el.eo, el.xincl, el.xno, el.xndt2o, el.xndd6o, el.bstar})
        if (!std::isfinite(v))
            return false;
    return el.xincl >= 0 && el.xincl <= 3.141592653589793 + 1e-12 && el.eo >= 0 && el.eo < 1 && el.xno > 0
           && el.xno <= domain_mean_motion_max * (1 + 1e-12) && el.epoch >= domain_epoch_first
           && el.epoch < domain_epoch_end;
}
