// Site, Earth rotation, vectors, topocentric reduction, Sun and Moon,
// precession and parallactic angle.
#pragma once

#include <cmath>

#include "velmor.h"

// --- angles and vectors ---
// Truncation toward zero. Inline: the propagator reduces an angle per step.
inline double aint(double x)
{
    return x < 0 ? std::ceil(x) : std::floor(x);
}

// x reduced to 0 <= x < 2pi.
inline double fmod2p(double x)
{
    double y = x / twopi;
    y = (y - aint(y)) * twopi;
    return y < 0 ? y + twopi : y;
}

double thetag(double t);                // Greenwich sidereal angle at t (minutes since JD 0, UT); sets ds50
// UT1 of the UTC moment t, both minutes since JD 0, for UT1 - UTC dut1 (seconds).
inline double ut1_of(double t, double dut1)
{
    return t + dut1 / 60.0;
}
double gmst(double t);                  // the same angle, recording nothing
void rotz(double v[3], double a, double b);
void roty(double v[3], double a, double b);
void tosez(double v[3], const double r[3]);
void polar(double v[3]);                // (x, y, z) -> (lon 0..2pi, lat, length)
void ecleq(double v[3]);                // ecliptic -> equatorial

// --- site ---
// An observer's site on the oblate Earth.
struct Site {
    double obslon;   // longitude, east positive, radians
    double sinlat;   // sine of the geodetic latitude
    double coslat;   // cosine of the geodetic latitude
    double obsht;    // height above the ellipsoid, Earth radii
    double obsrho;   // distance from the Earth's axis, Earth radii
    double obsmz;    // minus the distance from the equatorial plane, Earth radii
};
const Site &site();   // the program-wide site, set only by LAT, LON and HEIGHT

// Flattening of the Earth's ellipsoid (1/298.26), on which sites stand.
constexpr double earth_flat = 0.00335278;
// The site at geodetic latitude lat and longitude lon (degrees, east
// positive) and height (km above the ellipsoid), as LAT, LON and HEIGHT
// derive it.
Site site_at(double lat, double lon, double height_km);
// The program-wide site as LAT, LON and HEIGHT took it.
struct SiteTyped {
    double lat = 0;   // degrees, north positive
    double lon = 0;   // degrees, east positive
    double km = 0;    // kilometres above the ellipsoid
};
const SiteTyped &site_typed();

// Earth's mean radius, Earth radii (6371.007 km): heights count from it, and
// a satellite below it has decayed.
constexpr double mean_r = 0.998882406;

void setsit();
void setlat();
void setlon();
void seth();

// --- Sun and Moon ---
double sunlon(double t);                // Sun's ecliptic longitude, radians
void sunpos(double v[3], double t);     // exact unit direction
void sunvec(double v[3], double t);     // cached direction
void moonpos(double v[3], double t);    // the Moon's unit direction, inertial frame
void prazel(double v[3], double t);     // prints "az=%d el=%d\n" of direction v
void dusk();                            // SUN
void moon();                            // MOON
void sun_at(double t);                  // what SUN prints for moment t
void moon_at(double t);                 // what MOON prints for moment t

// --- precession ---
// Precession from the element epoch to the precession epoch.
using Matrix3 = double[3][3];
const Matrix3 &precession_matrix();     // m[i][j], i the row
// The same turn from the equinox of moment from to that of moment to
// (minutes since JD 0, UT), into m; applied as d'[j] = sum of d[i] m[i][j].
void precession_between(double from, double to, Matrix3 &m);
constexpr double j2000 = 3530224800.0;  // JD 2451545.0, minutes since JD 0
void inpre();                           // rebuilds the matrix from pepoch and epoch
void setep();                           // PRECESS

// --- parallactic angle ---
void parall();                          // PARA
// Position angle of the observer's zenith at the satellite's place on the
// sky, for the satellite at sat and the observer at o at moment t (minutes
// since JD 0, UT): radians from the north celestial pole through east, 0 to 2pi.
double parallactic(const Site &o, double t, const double sat[3]);
double parallactic(double t);           // of the program-wide sat and site

// --- topocentric reduction ---
// The satellite relative to the site: the local sidereal angle, and the
// topocentric vector in the inertial frame and in the horizon frame
// (south, east, zenith), Earth radii.
struct Horizon {
    double theta;    // local sidereal angle, radians
    double sn, cs;   // its sine and cosine
    double top[3];   // inertial frame
    double sez[3];   // horizon frame: sez[2] < 0 below the horizon
};
inline Horizon horizon(const Site &o, double theta, const double sat[3])
{
    Horizon h;
    h.theta = theta;
    h.sn = std::sin(theta);
    h.cs = std::cos(theta);
    h.sez[0] = h.top[0] = sat[0] - o.obsrho * h.cs;
    h.sez[1] = h.top[1] = sat[1] - o.obsrho * h.sn;
    h.sez[2] = h.top[2] = sat[2] + o.obsmz;
    rotz(h.sez, h.sn, h.cs);
    roty(h.sez, o.coslat, o.sinlat);
    return h;
}

// The apparent magnitude of a satellite of standard magnitude abmag at
// range rho (Earth radii), whose line of sight has the dot product dot with
// the Sun's unit direction.
double magnitude(double rho, double dot, double abmag);

// Everything a RUN row shows of a satellite, unrounded.
struct Reduction {
    double az, el;          // azimuth from north through east, elevation, radians
    double range;           // Earth radii
    double ra, dec;         // right ascension, declination of the precession epoch, radians
    double rho;             // length of the precessed vector, Earth radii: the RUN table's
                            // range column (the stored obliquity makes it 1.0000008 range)
    double sun_limb;        // Sun's elevation above the Earth's limb seen from the satellite,
                            // radians: above 0 the satellite is sunlit
    double phase;           // satellite-observer-Sun angle at the observer, radians
    double mag;             // apparent magnitude for the standard magnitude given
    double lon, lat;        // sub-satellite point, radians (longitude -pi..pi)
    double height;          // above the Earth's mean sphere, Earth radii
};
// Reduces the satellite at sat (Earth radii, inertial frame of the elements)
// for the observer at o at moment t (minutes since JD 0, UT), with the
// Sun's unit direction sun, the precession matrix m and the standard
// magnitude abmag; longitudes from Greenwich, or from the site when
// greenwich is false.
Reduction reduce(const Site &o, double t, const double sat[3], const double sun[3], const Matrix3 &m,
            double abmag, bool greenwich);
// The elevation alone, radians.
double elevation(const Site &o, double t, const double sat[3]);
// Azimuth and elevation (radians) for the observer at o at moment t of the
// direction v (inertial frame, from the Earth's centre: no parallax).
void direction_azel(const Site &o, double t, const double v[3], double &az, double &el);

// Directions of one equinox as the observer at o sees them at moment t
// (minutes since JD 0, UT): precession to t's equinox, then the horizon, as
// direction_azel reduces a direction; no refraction.
class SkyAt {
public:
    SkyAt(const Site &o, double t, double equinox);
    // Azimuth and elevation (radians) of right ascension ra and
    // declination dec (radians) of the equinox.
    void azel(double ra, double dec, double &az, double &el) const;
    // The same for the direction d of the equinox (any length).
    void azel(const double d[3], double &az, double &el) const;

private:
    Matrix3 h_;   // row i: the unit vector i of the equinox in the horizon frame
};

// Reduces sat at moment t (minutes since JD 0, UT) for the observer. Returns
// 0 when below the horizon and ALL is off, otherwise 1 with the row values set.
int xyztop(double t);
// The unrounded values behind the last row that xyztop reduced (the Sun
// column's sun_limb above 0: sunlit).
const Reduction &row_reduction();
