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
    if (!(range_km > 0 && f_hz > 0))
        return 0;
    return 20 * std::log10(4 * pi * range_km * 1000 * f_hz / (light_kms * 1000));
}

double delay_ms(double range_km)
{
    return range_km / light_kms * 1000;
}

Link link_at(const Site &o, double t, const double r[3], const double v[3], double down_hz,
             double up_hz)
{
    Link l;
    double theta = gmst(t) + o.obslon;
    double d[3] = {r[0] - o.obsrho * std::cos(theta), r[1] - o.obsrho * std::sin(theta),
                   r[2] + o.obsmz};
    l.range_km = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * xkmper;
    l.rate_kms = range_rate(o, t, r, v);
    l.delay_ms = delay_ms(l.range_km);
    l.has_down = down_hz > 0;
    l.has_up = up_hz > 0;
    if (l.has_down) {
        l.down_hz = downlink_heard(down_hz, l.rate_kms);
        l.loss_db = path_loss_db(l.range_km, down_hz);
    }
    if (l.has_up)
        l.up_hz = uplink_to_send(up_hz, l.rate_kms);
    return l;
}
