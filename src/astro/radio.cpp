// Range rate and the frequencies of a link, from velocities.
#include "astro/radio.h"

#include <cmath>

namespace {

// The Earth's rotation rate of the sidereal angle gmst, radians per minute.
constexpr double sidrev = 1.00273790935;   // sidereal revolutions per day
const double omega_earth = sidrev * twopi / xmnpda;

} // namespace

double range_rate(const Site &o, double t, const double r[3], const double v[3])
{
    double theta = gmst(t) + o.obslon;
    double sn = std::sin(theta), cs = std::cos(theta);
    // The site at (rho cos theta, rho sin theta, -mz) turns about z.
    double d[3] = {r[0] - o.obsrho * cs, r[1] - o.obsrho * sn, r[2] + o.obsmz};
    double dv[3] = {v[0] + omega_earth * o.obsrho * sn, v[1] - omega_earth * o.obsrho * cs, v[2]};
    double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(range > 0))
        return 0;
    double rdot = (d[0] * dv[0] + d[1] * dv[1] + d[2] * dv[2]) / range;   // Earth radii per minute
    return rdot * xkmper / 60;
}

double downlink_heard(double f_hz, double rdot_kms)
{
    return f_hz * (1 - rdot_kms / light_kms);
}

double uplink_to_send(double f_hz, double rdot_kms)
{
    return f_hz / (1 - rdot_kms / light_kms);
}

double path_loss_db(double range_km, double f_hz)
{
    return 20 * std::log10(4 * pi * range_km * 1000 * f_hz / (light_kms * 1000));
}

double delay_ms(double range_km)
{
    return range_km / light_kms * 1000;
}
