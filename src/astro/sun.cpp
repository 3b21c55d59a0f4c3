// The Sun (Kepler's equation on mean elements) with its 6-day cache, the
// Moon (one periodic term in longitude and one in latitude), and the
// commands SUN and MOON.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "driver/dut1.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double jd1900 = 3477628800.0;   // JD 2415020.0 (1900 Jan 0.5) in minutes

// The Sun's mean elements at jd1900, radians, and rates, radians per minute.
constexpr double sun_l0 = 4.881628, sun_ldot = 1.1946383e-05;   // mean longitude
constexpr double sun_m0 = 6.256584, sun_mdot = 1.1945812e-05;   // mean anomaly
constexpr double ecc = 0.016709;    // eccentricity of the Earth's orbit
constexpr double ktol = 0.0017;     // Kepler tolerance and half-width of the E = pi band, radians

// The Moon's mean elements at jd1900, radians, and rates, radians per minute.
constexpr double moon_l0 = 4.72, moon_ldot = 0.00015970243;     // mean longitude
constexpr double moon_m0 = 5.168, moon_mdot = 0.00015835217;    // mean anomaly
constexpr double moon_f0 = 0.1964, moon_fdot = 0.00016034425;   // argument of latitude
constexpr double moon_dl = 0.1097;   // amplitude of the longitude term, radians
constexpr double moon_db = 0.0895;   // amplitude of the latitude term, radians

constexpr double window = 8640.0;   // length of the Sun's cache window, minutes (6 days)

SunCache cache;
// The empty cache of program start holds no direction: the first call always
// refreshes, also for a moment within 6 days after Julian date 0.
bool cache_filled = false;

} // namespace

const SunCache &sun_cache()
{
    return cache;
}

void reset_sun_cache()
{
    cache = SunCache{};
    cache_filled = false;
}

// Radians, right modulo one turn: one turn low where the true anomaly is negative.
double sunlon(double t)
{
    double d = t - jd1900;
    double l = fmod2p(d * sun_ldot + sun_l0);
    double m = fmod2p(d * sun_mdot + sun_m0);
    double e = m, eprev;
    do {
        eprev = e;
        e = m + ecc * std::sin(eprev);
    } while (std::fabs(e - eprev) >= ktol);
    double nu;
    if (std::fabs(e - pi) <= ktol)
        nu = pi;   // keeps tan(E / 2) away from its pole
    else
        nu = 2 * std::atan(std::sqrt((1 + ecc) / (1 - ecc)) * std::tan(e / 2));
    return l + nu - m;
}

// The Sun's exact unit direction at t, inertial frame.
void sunpos(double v[3], double t)
{
    double lambda = sunlon(t);
    v[0] = std::cos(lambda);
    v[1] = std::sin(lambda) * coseps;
    v[2] = std::sin(lambda) * sineps;
}

// The Sun's direction at t, interpolated in a window laid 3 days on either
// side of the moment that last refreshed it; both ends belong to the window.
// Not renormalised: its length is 0.9986 to 1.
void sunvec(double v[3], double t)
{
    double u = (t - cache.suntim) / window;
    if (!cache_filled || u > 1 || u < 0) {
        cache_filled = true;
        cache.suntim = t - window / 2;
        sunpos(cache.sun0, cache.suntim);
        sunpos(cache.sundif, t + window / 2);
        for (int i = 0; i < 3; i++)
            cache.sundif[i] -= cache.sun0[i];
        u = 0.5;
    }
    for (int i = 0; i < 3; i++)
        v[i] = cache.sun0[i] + u * cache.sundif[i];
}

// Prints the azimuth and elevation, for the observer at t, of the direction
// v (inertial frame, from the Earth's centre; no parallax, no refraction).
// v is overwritten.
void prazel(double v[3], double t)
{
    const Site &o = site();
    thetag(t);   // records ds50
    double theta = gmst(ut1_of(t, dut1_seconds())) + o.obslon;
    rotz(v, std::sin(theta), std::cos(theta));
    roty(v, o.coslat, o.sinlat);
    v[0] = -v[0];
    polar(v);
    printf("az=%d ", (int)(v[0] * ra2de + 0.5));
    printf("el=%d\n", round_away(v[1] * ra2de));
}

// SUN <date time>
void dusk()
{
    sun_at(tokmin());
}

void sun_at(double t)
{
    double v[3];
    sunvec(v, t);
    prazel(v, t);
}

void moonpos(double v[3], double t)
{
    double d = t - jd1900;
    double l = fmod2p(moon_ldot * d + moon_l0);
    double m = fmod2p(moon_mdot * d + moon_m0);
    double f = fmod2p(moon_fdot * d + moon_f0);
    double lambda = l + moon_dl * std::sin(m);
    double beta = moon_db * std::sin(f);
    v[0] = std::cos(lambda) * std::cos(beta);
    v[1] = std::sin(lambda) * std::cos(beta);
    v[2] = std::sin(beta);
    ecleq(v);
}

// MOON <date time>: azimuth, elevation and the illuminated percentage.
void moon()
{
    moon_at(tokmin());
}

void moon_at(double t)
{
    double v[3];
    moonpos(v, t);
    double w[3] = {-v[0], -v[1], -v[2]};   // the Earth seen from the Moon
    prazel(v, t);
    double s[3];
    sunvec(s, t);
    tosez(w, s);
    // w[2] = -cos(Moon-Sun angle); (1 + w[2]) / 2 is the lit fraction.
    printf("%d%% illuminated\n", (int)((1 + w[2]) * 50));
}
