/*
 * Takes the angles, range and sunlight from a pass sample, then propagates the same moment again
 * for the velocity, whose range rate shifts both radio frequencies.
 */
#include "passes/live.h"

#include "astro/radio.h"
#include "velmor.h"

LiveSample live_sample(const PassTarget &target, const Site &o, double t, double down_hz,
                       double up_hz, double dut1)
{
    LiveSample s;
    PassSample p;
    PassRules rules;
    rules.dut1 = dut1;
    // A failure here or in the propagation below returns with ok still false.
    if (!pass_sample(target, o, t, rules, p))
        return s;
    double r[3], v[3];
    const ElementSet &el = target.model->elements();
    if (!target.model->propagate_rv((t - el.epoch) - target.toffs, r, v))
        return s;
    s.ok = true;
    s.az = p.r.az / de2ra;
    s.el = p.r.el / de2ra;
    s.range_km = p.r.range * xkmper;
    // The site turns by UT1, whereas the propagation above counts from the UTC moment.
    s.rdot_kms = range_rate(o, ut1_of(t, dut1), r, v);
    s.sunlit = p.sunlit;
    if (down_hz > 0)
        s.down_hz = downlink_heard(down_hz, s.rdot_kms);
    if (up_hz > 0)
        s.up_hz = uplink_to_send(up_hz, s.rdot_kms);
    return s;
}
