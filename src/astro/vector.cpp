// Angle reduction, the Greenwich sidereal angle and the vector routines.
// A vector is three doubles (x, y, z), transformed in place.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>

// Radians; -2pi..0 for moments before 1949 Dec 30 ~17h25m UT, which is the
// same angle modulo one turn (callers take sines or reduce later sums).
namespace {
constexpr double jd1950 = 3503925360.0;   // JD 2433281.5 in minutes
} // namespace

double gmst(double t)
{
    constexpr double sidrev = 1.00273790935;  // sidereal revolutions per day
    constexpr double theta0 = 0.27524987;     // revolutions at jd1950
    double theta = sidrev * ((t - jd1950) / xmnpda) + theta0;
    return (theta - aint(theta)) * twopi;
}

double thetag(double t)
{
    ds50 = (t - jd1950) / xmnpda;
    return gmst(t);
}

// With a = sin(th), b = cos(th): v in a frame turned by th about z.
void rotz(double v[3], double a, double b)
{
    double x = v[0];
    v[0] = x * b + v[1] * a;
    v[1] = v[1] * b - x * a;
}

// With a = cos(phi), b = sin(phi) after rotz by the local sidereal angle:
// the meridian frame becomes the horizon frame (south, east, zenith).
void roty(double v[3], double a, double b)
{
    double x = v[0];
    v[0] = x * b - v[2] * a;
    v[2] = x * a + v[2] * b;
}

// v in the (south, east, along-r) frame of the direction of r. A direction
// on the Earth's axis takes the x axis as its meridian; a zero r counts as
// the north pole.
void tosez(double v[3], const double r[3])
{
    double rho = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    if (rho > 0)
        rotz(v, r[1] / rho, r[0] / rho);
    else
        rotz(v, 0, 1);
    double len = std::sqrt(r[2] * r[2] + rho * rho);
    if (len > 0)
        roty(v, rho / len, r[2] / len);
}

// (x, y, z) -> (longitude 0..2pi, latitude -pi/2..pi/2, length). A zero
// vector gives (0, 0, 0).
void polar(double v[3])
{
    double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(r > 0)) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    double lon = std::atan2(v[1], v[0]);
    if (lon < 0)
        lon += twopi;
    // The clamp keeps a rounding of z / r past 1 (tiny components) out of asin.
    v[1] = std::asin(std::clamp(v[2] / r, -1.0, 1.0));
    v[0] = lon;
    v[2] = r;
}

void ecleq(double v[3])
{
    double y = v[1];
    v[1] = y * coseps - v[2] * sineps;
    v[2] = y * sineps + v[2] * coseps;
}
