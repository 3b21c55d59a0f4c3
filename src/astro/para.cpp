// The parallactic angle and the command PARA.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>

// In the frame of the element epoch, not precessed.
double parallactic(const Site &o, double t, const double sat[3])
{
    double theta = gmst(t) + o.obslon;
    double s = std::sin(theta), c = std::cos(theta);
    double r[3] = {sat[0] - o.obsrho * c, sat[1] - o.obsrho * s, sat[2] + o.obsmz};
    double z[3] = {o.coslat * c, o.coslat * s, o.sinlat};   // the observer's zenith
    tosez(z, r);   // z: (south, east, along the line of sight) at the satellite's place
    return fmod2p(std::atan2(z[1], -z[0]));
}

double parallactic(double t)
{
    thetag(t);   // records ds50, as every sidereal angle of the design's commands
    return parallactic(site(), t, sat);
}

// PARA <date time>: propagates the element set to the moment itself.
void parall()
{
    if (xno == 0)
        fail("NO ELEMENTS\n");
    double t = tokmin();
    sgp4(t - epoch - toffs);
    printf("parallactic angle = %d\n", (int)(parallactic(t) * ra2de));
}
