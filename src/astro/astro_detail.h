// State shared between the files of the astronomy module, read-only, and the
// hooks its tests use. Nothing outside src/astro and its tests includes this.
#pragma once

// Obliquity of the ecliptic (23.4426 degrees), kept as the two stored values:
// their squares add up to 1.0000016, not 1.
constexpr double sineps = 0.39783;
constexpr double coseps = 0.91746;

// The observer's site; set only by LAT, LON and HEIGHT.
struct Site {
    double obslon;   // longitude, east positive, radians
    double sinlat;   // sine of the geodetic latitude
    double coslat;   // cosine of the geodetic latitude
    double obsht;    // height above the ellipsoid, Earth radii
    double obsrho;   // distance from the Earth's axis, Earth radii
    double obsmz;    // minus the distance from the equatorial plane, Earth radii
};
const Site &site();

// Earth's mean radius, Earth radii (6371.007 km): heights count from it.
constexpr double mean_r = 0.998882406;

// The Sun's cache: the exact direction at suntim and its change over the
// 6-day window that starts there.
struct SunCache {
    double suntim;     // start of the window, minutes since JD 0, UT
    double sun0[3];    // exact direction at suntim
    double sundif[3];  // exact direction at suntim + 8640 minus sun0
};
const SunCache &sun_cache();
void reset_sun_cache();   // test hook: back to the empty cache of program start

// Precession from the element epoch to the precession epoch.
using Matrix3 = double[3][3];
const Matrix3 &precession_matrix();   // m[i][j], i the row
double precession_epoch();            // minutes since JD 0, UT

// Position angle of the observer's zenith at the satellite's place on the
// sky, for the satellite at sat and the observer at moment t (minutes since
// JD 0, UT): radians from the north celestial pole through east, 0 to 2pi.
double parallactic(double t);
