// The night at a site: when the Sun's centre is below an elevation.
#include "astro/astro.h"
#include "astro/night.h"

#include <cmath>

namespace {

// The Sun moves at most 0.25 degrees per minute in elevation (15 degrees an
// hour at the equator). A sample every two minutes misses only a dip below
// the limit, or a rise above it, of less than a quarter degree, which lasts
// at most minutes: such a night is no night for passes.
constexpr double sample = 2;        // minutes
constexpr double day = 1440;        // minutes: how far the search looks
constexpr double second = 1.0 / 60; // minutes: the bisection ends below it

// The first moment in (t0, t0 + day] at which below(t) holds, to the
// second; NAN when none is sampled.
template <class F> double first_when(double t0, F below)
{
    for (double a = t0, b = t0 + sample; a < t0 + day; a = b, b += sample) {
        if (b > t0 + day)
            b = t0 + day;
        if (!below(b))
            continue;
        while (b - a > second) {
            double m = 0.5 * (a + b);
            (below(m) ? b : a) = m;
        }
        return b;
    }
    return NAN;
}

} // namespace

double sun_elevation(const Site &o, double t)
{
    double sun[3];
    sunpos(sun, t);
    double theta = gmst(t) + o.obslon;
    double up = o.coslat * (std::cos(theta) * sun[0] + std::sin(theta) * sun[1]) + o.sinlat * sun[2];
    return std::asin(std::fmax(-1.0, std::fmin(1.0, up)));
}

Night find_night(const Site &o, double t0, double limit)
{
    Night n;
    auto dark = [&](double t) { return sun_elevation(o, t) < limit; };
    n.dusk = dark(t0) ? t0 : first_when(t0, dark);
    if (std::isnan(n.dusk))
        return n;
    n.found = true;
    n.dawn = first_when(n.dusk, [&](double t) { return !dark(t); });
    n.dawn_found = !std::isnan(n.dawn);
    if (!n.dawn_found)
        n.dawn = n.dusk + day;
    return n;
}
