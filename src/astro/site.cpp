// The observer's site on an oblate Earth and the commands LAT, LON, HEIGHT.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>

namespace {

// Heights taken, kilometres: from the shores of the deepest depressions to
// the edge of space. A height typed in metres lies beyond.
constexpr double minht = -1, maxht = 100;

// The program starts at latitude 0, longitude 0, height 0, as after LAT 0,
// so that SUN, MOON, PARA and RUN compute for a real place before any LAT.
Site here = {0.0, 0.0, 1.0, 0.0, 1.0, 0.0};
SiteTyped typed;   // the same site as typed, for SHOW

// Derives o's obsrho and obsmz from its latitude and height.
void derive_axes(Site &o)
{
    constexpr double flat = earth_flat;
    double e2 = (flat + flat) - flat * flat;   // eccentricity squared
    double k = 1 / std::sqrt(1 - e2 * o.sinlat * o.sinlat);
    double ks = (1 - flat) * k * (1 - flat);
    o.obsrho = (k + o.obsht) * o.coslat;
    o.obsmz = -((ks + o.obsht) * o.sinlat);
}

} // namespace

const Site &site()
{
    return here;
}

const SiteTyped &site_typed()
{
    return typed;
}

Site site_at(double lat, double lon, double height_km)
{
    Site o{lon * de2ra, std::sin(lat * de2ra), std::cos(lat * de2ra), height_km / xkmper, 0, 0};
    derive_axes(o);
    return o;
}

// Derives obsrho and obsmz from the latitude and height.
void setsit()
{
    derive_axes(here);
}

// LAT <degrees>, geodetic, north positive; or a number and N or S.
void setlat()
{
    double v = hemisphere_arg('N', 'S');
    if (!(v >= -90 && v <= 90))
        fail("LATITUDE IS -90 TO 90\n");
    typed.lat = v;
    double phi = v * de2ra;
    here.sinlat = std::sin(phi);
    here.coslat = std::cos(phi);
    setsit();
}

// LON <degrees>, east positive; or a number and E or W.
void setlon()
{
    double v = hemisphere_arg('E', 'W');
    if (!(v >= -360 && v <= 360))
        fail("LONGITUDE IS -360 TO 360\n");
    typed.lon = v;
    here.obslon = v * de2ra;
    setsit();
}

// HEIGHT <kilometres> above the ellipsoid.
void seth()
{
    double v = number_arg();
    if (!(v >= minht && v <= maxht))
        fail("HEIGHT IS IN KM, -1 TO 100\n");
    typed.km = v;
    here.obsht = v / xkmper;
    setsit();
}
