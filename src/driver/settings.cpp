// Run settings: OFFSET, ZONE, MAG, MAGBIAS, ALL, MERIDIAN, DEEP.
#include "driver/driver.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

void setoff()
{
    toffs = atomin(needarg());
}

void setzon()
{
    tzone = atomin(needarg());
}

void setmag()
{
    abmag = number(needarg());
    mflag = 1;
}

// The bias is kept in single precision; a number beyond its range would be
// infinite there and reach every printed magnitude, so it counts as no
// number, like a non-finite one.
void setmb()
{
    double v = number(needarg());
    magbias = std::fabs(v) <= FLT_MAX ? (float)v : 0.0f;
}

void all()
{
    aflag = !aflag;
    tokp--;
}

void merid()
{
    gflag = !gflag;
    printf("%s meridian\n", gflag ? "Greenwich" : "local");
    tokp--;
}

void setdeep()
{
    set_deep_model(!deep_model());
    printf("%s\n", deep_model() ? "deep-space model on" : "near-Earth model only");
    tokp--;
}
