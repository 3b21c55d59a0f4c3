// Element sets for tests and benchmarks as the element commands take them:
// degrees, revolutions a day (and a day squared), B* per Earth radius.
#pragma once

#include <string>

#include "readel/readel.h"
#include "sgp4/elements.h"
#include "velmor.h"

// epoch: minutes since Julian date 0, UT.
inline ElementSet typed_elements(double i, double raan, double e, double aop, double ma, double mm,
                                 double bstar, double epoch, double ndot2 = 0)
{
    ElementSet el;
    el.epoch = epoch;
    el.xincl = i * de2ra;
    el.xnodeo = raan * de2ra;
    el.eo = e;
    el.omegao = aop * de2ra;
    el.xmo = ma * de2ra;
    el.xno = mm * twopi / xmnpda;
    el.xndt2o = ndot2 * twopi / (xmnpda * xmnpda);
    el.bstar = bstar;
    return el;
}

// A NORAD epoch (yyddd.dddd) in minutes since Julian date 0, UT.
inline double norad_epoch(const char *text)
{
    std::string ep = text;
    return epmin(ep.data());
}
