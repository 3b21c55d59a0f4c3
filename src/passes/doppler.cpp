// Doppler over a pass, from the model's velocities.
#include "passes/doppler.h"

#include <algorithm>
#include <cmath>

#include "astro/radio.h"

namespace {

constexpr double second = 1.0 / 60;   // minutes
// The rate is the shift's change over +-half_step about a moment: its error
// is some 1e-5 of the rate at most.
constexpr double half_step = 0.1 * second;
constexpr double scan_step = 2 * second;   // the rate's samples over the pass
constexpr int max_scan = 100000;           // samples at most: a pass of 55 hours

} // namespace

bool range_rate_at(const PassTarget &target, const Site &o, double t, double dut1, double &rdot_kms)
{
    double r[3], v[3];
    const Sgp4Model &m = *target.model;
    if (!m.propagate_rv((t - m.elements().epoch) - target.toffs, r, v))
        return false;
    rdot_kms = range_rate(o, ut1_of(t, dut1), r, v);
    return std::isfinite(rdot_kms);
}

PassDoppler pass_doppler(const PassTarget &target, const Site &o, const Pass &p, double f_hz,
                         double dut1)
{
    PassDoppler d;
    if (!(f_hz > 0))
        return d;
    auto shift = [&](double t, double &hz) {
        double rdot;
        if (!range_rate_at(target, o, t, dut1, rdot))
            return false;
        hz = downlink_heard(f_hz, rdot) - f_hz;
        return true;
    };
    // The size of the shift's rate at t, Hz/s; -1 where the model fails.
    auto rate = [&](double t) {
        double a, b;
        if (!shift(t - half_step, a) || !shift(t + half_step, b))
            return -1.0;
        return std::fabs(b - a) / (2 * half_step * 60);
    };
    if (!shift(p.aos.t, d.aos_hz) || !shift(p.los.t, d.los_hz))
        return d;

    // The greatest rate: the best of samples every two seconds, then a
    // golden-section search between its neighbours.
    double len = p.los.t - p.aos.t;
    int n = (int)std::min(std::ceil(len / scan_step), (double)max_scan);
    double step = n > 0 ? len / n : 0;
    double best_t = p.aos.t, best = rate(p.aos.t);
    for (int i = 1; i <= n; i++) {
        double t = p.aos.t + i * step, x = rate(t);
        if (x > best) {
            best = x;
            best_t = t;
        }
    }
    if (best < 0)
        return d;
    double lo = std::max(p.aos.t, best_t - step), hi = std::min(p.los.t, best_t + step);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double ra = rate(a), rb = rate(b);
    for (int i = 0; i < 40 && hi - lo > 1e-3 * second; i++) {
        if (ra > rb) {
            hi = b;
            b = a;
            rb = ra;
            a = hi - g * (hi - lo);
            ra = rate(a);
        } else {
            lo = a;
            a = b;
            ra = rb;
            b = lo + g * (hi - lo);
            rb = rate(b);
        }
    }
    d.rate_hz_s = std::max({best, ra, rb});
    d.known = true;
    return d;
}
