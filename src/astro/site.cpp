// The observer's site on an oblate Earth and the commands LAT, LON, HEIGHT.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double flat = 0.00335278;   // flattening of the ellipsoid (1/298.26)
// Largest height taken, kilometres either way: from that far every satellite
// is seen at the Earth's centre, as from any greater height, and squares of
// the site vector stay finite in the reductions.
constexpr double maxht = 1e100;

// The program starts at latitude 0, longitude 0, height 0, as after LAT 0,
// so that SUN, MOON, PARA and RUN compute for a real place before any LAT.
Site here = {0.0, 0.0, 1.0, 0.0, 1.0, 0.0};

} // namespace

const Site &site()
{
    return here;
}

// Derives obsrho and obsmz from the latitude and height.
void setsit()
{
    double e2 = (flat + flat) - flat * flat;   // eccentricity squared
    double k = 1 / std::sqrt(1 - e2 * here.sinlat * here.sinlat);
    double ks = (1 - flat) * k * (1 - flat);
    here.obsrho = (k + here.obsht) * here.coslat;
    here.obsmz = -((ks + here.obsht) * here.sinlat);
}

// LAT <degrees>, geodetic, north positive.
void setlat()
{
    double phi = number(needarg()) * de2ra;
    here.sinlat = std::sin(phi);
    here.coslat = std::cos(phi);
    setsit();
}

// LON <degrees>, east positive.
void setlon()
{
    here.obslon = number(needarg()) * de2ra;
    setsit();
}

// HEIGHT <kilometres> above the ellipsoid.
void seth()
{
    here.obsht = std::clamp(number(needarg()), -maxht, maxht) / xkmper;
    setsit();
}
