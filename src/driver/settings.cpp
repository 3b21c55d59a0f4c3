// Run settings: OFFSET, ZONE, MAG, MAGBIAS, ALL, MERIDIAN.
#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"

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

void setmb()
{
    magbias = (float)number(needarg());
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
