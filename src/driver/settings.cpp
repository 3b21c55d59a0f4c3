// Run settings: OFFSET, ZONE, MAG, MAGBIAS, ALL, MERIDIAN, DEEP.
#include "driver/driver.h"
#include "platform/zone.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

void setoff()
{
    toffs = atomin(needarg());
}

// A number is the offset form, local time minus UTC; anything else names
// a zone of the database.
void setzon()
{
    char *arg = needarg();
    if (is_digit((unsigned char)arg[0]) || (arg[0] && strchr("-+:.", arg[0]))) {
        tzone = atomin(arg);
        zone_use_offset();
    } else if (!zone_set_name(arg)) {
        fail("BAD ZONE\n");
    }
}

void setmag()
{
    abmag = number(needarg());
    mflag = 1;
    magsrc = MagSource::typed;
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
