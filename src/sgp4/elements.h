// One mean element set as a value, in the propagator's units.
#pragma once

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
