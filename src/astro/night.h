// The night at a site, for TONIGHT. Moments are minutes since Julian date
// 0, UT; elevations radians.
#pragma once

#include "astro/astro.h"

// The Sun's centre's elevation at the site at moment t: geocentric, no
// refraction.
double sun_elevation(const Site &o, double t);

struct Night {
    bool found = false;        // the Sun is below the limit at t0 or within a day
    double dusk = 0;           // t0 when already below, else the moment it sinks below
    bool dawn_found = false;   // it rises above the limit within a day of dusk
    double dawn = 0;           // that moment; without one, a day after dusk
};

// The coming night after t0: the Sun below limit.
Night find_night(const Site &o, double t0, double limit);
