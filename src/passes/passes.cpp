// Pass prediction's entry points: the finder (passes/finder.h and the files
// beside it) run over a window, one sample of a pass, and the list's order.
#include "passes/passes.h"
#include "passes/finder.h"

#include <algorithm>
#include <cmath>

using pass_finder::dot3;
using pass_finder::Finder;

PassResult find_passes(const PassTarget &target, const Site &o, double t0, double t1,
                       const PassRules &rules, const std::function<bool()> &aborted,
                       const std::function<void(const Pass &)> &found)
{
    // Each call builds its own finder, which is gone once run() has returned its result.
    Finder f(target, o, rules, aborted, found, t0, t1);
    return f.run();
}

bool pass_sample(const PassTarget &target, const Site &o, double t, const PassRules &rules,
                 PassSample &out)
{
    double r[3];
    const ElementSet &el = target.model->elements();
    // Both moments are in minutes; taking toffs off puts a late satellite where the model had it
    // that much earlier. A position closer to the Earth's centre than mean_r counts as a failure
    // too, and out is then left unwritten.
    if (!target.model->propagate((t - el.epoch) - target.toffs, r) || dot3(r, r) < mean_r * mean_r)
        return false;
    double sun[3];
    sunpos(sun, t);
    static const Matrix3 unit = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The reductions take their moment only for the Earth's turn: UT1.
    const double ut1 = ut1_of(t, rules.dut1);
    out.r = reduce(o, ut1, r, sun, unit, target.abmag, true);
    double az;
    direction_azel(o, ut1, sun, az, out.sun_el);
    out.sunlit = out.r.sun_limb > 0;
    out.visible = out.sunlit && out.sun_el <= rules.twilight;
    return true;
}

std::pair<int, double> pass_key(const Pass &p, bool mag_known, PassOrder order)
{
    switch (order) {
    case PassOrder::mag:
        // Peaks of 2.1 and -1.0 give {0, 2.1} and {0, -1.0}, so the brighter -1.0 sorts first; the
        // passes in group 1 follow by AOS.
        if (p.visible && mag_known)
            return {0, p.peak_mag};
        return {1, p.aos.t};
    case PassOrder::el:
        // Negated because smaller keys come first: 1.2 radians gives -1.2, ahead of -0.5.
        return {0, -p.max.el};
    case PassOrder::aos:
        break;
    }
    return {0, p.aos.t};
}

void order_passes(std::vector<Pass> &passes, bool mag_known, PassOrder order)
{
    // The list must already be in time order, as nothing is sorted here.
    if (order == PassOrder::aos)
        return;
    // Stability keeps passes with equal keys in time order.
    std::stable_sort(passes.begin(), passes.end(), [&](const Pass &a, const Pass &b) {
        return pass_key(a, mag_known, order) < pass_key(b, mag_known, order);
    });
}

long days_from_epoch(double epoch, double t0, double t1)
{
    constexpr double minutes_per_day = 1440;
    constexpr double most_days = 1e15;   // beyond any calendar, within a long
    double d = std::max(std::fabs(t0 - epoch), std::fabs(t1 - epoch)) / minutes_per_day;
    // Written as a negation so that a NaN epoch also gives 0, as does exactly 14.0 days.
    if (!(d > trusted_days))
        return 0;
    // 14.2 days gives 15.
    return (long)std::ceil(std::min(d, most_days));
}
