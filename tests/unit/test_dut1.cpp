// DUT1 in the pass finder and the routines of a pass: turning the Earth by
// UT1 = UTC + dut1 is the same as turning the site east by the Earth's
// rotation in dut1 seconds. So passes, samples, Doppler and the rotator's
// track at dut1 equal those at dut1 0 of a site whose longitude is turned
// that much, and differ from those of the unturned site.
#include "passes/doppler.h"
#include "passes/live.h"
#include "passes/passes.h"
#include "passes/rotplan.h"
#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The Earth's turn in dut1 seconds, radians.
double turn(double dut1)
{
    constexpr double sidrev = 1.00273790935;   // sidereal revolutions per day
    return sidrev * twopi * dut1 / 86400;
}

constexpr double ms = 1.0 / 60000;   // minutes

struct Station {
    std::optional<Sgp4Model> model;
    PassTarget target;
    double t0, t1;   // two days, a week after the epoch
    Station()
    {
        double epoch = norad_epoch("26355.5");
        model = Sgp4Model::make(typed_elements(51.64, 125.4, .0005, 90, 270, 15.50123456, .00029, epoch, .00016));
        target = PassTarget{&*model, 0, -1.8, true};
        t0 = epoch + 7 * 1440;
        t1 = t0 + 2 * 1440;
    }
};

TEST(Dut1, PassesEqualThoseOfASiteTurnedByTheEarthsRotation)
{
    Station st;
    const Site o = site_at(40, -105.25, 1.6);
    for (double dut1 : {0.9, -0.9, 0.35}) {
        PassRules rules;
        rules.dut1 = dut1;
        Site turned = o;
        turned.obslon += turn(dut1);
        PassResult got = find_passes(st.target, o, st.t0, st.t1, rules);
        PassResult want = find_passes(st.target, turned, st.t0, st.t1, PassRules{});
        PassResult plain = find_passes(st.target, o, st.t0, st.t1, PassRules{});
        ASSERT_GT(want.passes.size(), 4u) << dut1;
        ASSERT_EQ(got.passes.size(), want.passes.size()) << dut1;
        double moved = 0;   // the largest shift of an AOS from DUT1 0's, minutes
        for (size_t i = 0; i < got.passes.size(); i++) {
            const Pass &g = got.passes[i], &w = want.passes[i];
            for (auto [a, b] : {std::pair{g.aos, w.aos}, {g.max, w.max}, {g.los, w.los}}) {
                EXPECT_NEAR(a.t, b.t, 5 * ms) << "dut1 " << dut1 << " pass " << i;
                EXPECT_NEAR(a.el, b.el, 1e-6) << "dut1 " << dut1 << " pass " << i;
                EXPECT_NEAR(std::remainder(a.az - b.az, twopi), 0, 1e-5) << "dut1 " << dut1 << " pass " << i;
            }
            EXPECT_EQ(g.visible, w.visible) << "dut1 " << dut1 << " pass " << i;
            if (i < plain.passes.size())
                moved = std::max(moved, std::fabs(g.aos.t - plain.passes[i].aos.t));
        }
        // 0.35 s of the Earth's turn moves a station's AOS by some 20 ms
        // or more; never by more than the DUT1 itself.
        EXPECT_GT(moved, 10 * ms) << dut1;
        EXPECT_LT(moved, std::fabs(dut1) / 60) << dut1;
    }
}

TEST(Dut1, SampleDopplerTrackAndLiveTurnWithTheEarth)
{
    Station st;
    const Site o = site_at(40, -105.25, 1.6);
    const double dut1 = -0.9;
    Site turned = o;
    turned.obslon += turn(dut1);
    PassRules rules;
    rules.dut1 = dut1;
    PassResult r = find_passes(st.target, o, st.t0, st.t1, rules);
    ASSERT_FALSE(r.passes.empty());
    const Pass &p = r.passes.front();

    PassSample a, b, c;
    ASSERT_TRUE(pass_sample(st.target, o, p.max.t, rules, a));
    ASSERT_TRUE(pass_sample(st.target, turned, p.max.t, PassRules{}, b));
    ASSERT_TRUE(pass_sample(st.target, o, p.max.t, PassRules{}, c));
    // A moment of UT1 is rounded to some 30 microseconds of minutes since
    // Julian date 0: a centimetre of the Earth's turn.
    EXPECT_NEAR(a.r.el, b.r.el, 1e-8);
    EXPECT_NEAR(a.r.az, b.r.az, 1e-8);
    EXPECT_NEAR(a.r.range, b.r.range, 1e-5 / xkmper);   // 1 cm
    EXPECT_NEAR(a.sun_el, b.sun_el, 1e-8);
    EXPECT_GT(std::fabs(a.r.az - c.r.az) + std::fabs(a.r.el - c.r.el), 1e-6);

    PassDoppler d = pass_doppler(st.target, o, p, 437e6, dut1);
    PassDoppler e = pass_doppler(st.target, turned, p, 437e6, 0);
    PassDoppler f = pass_doppler(st.target, o, p, 437e6, 0);
    ASSERT_TRUE(d.known && e.known);
    EXPECT_NEAR(d.aos_hz, e.aos_hz, 1e-3);
    EXPECT_NEAR(d.los_hz, e.los_hz, 1e-3);
    EXPECT_NEAR(d.rate_hz_s, e.rate_hz_s, 1e-3);
    EXPECT_GT(std::fabs(d.aos_hz - f.aos_hz), 0.1);   // about 10 Hz/s for 0.9 s

    std::vector<TrackPoint> tu = pass_track(st.target, o, p, 1.0 / 60, dut1);
    std::vector<TrackPoint> tt = pass_track(st.target, turned, p, 1.0 / 60, 0);
    ASSERT_EQ(tu.size(), tt.size());
    for (size_t i = 0; i < tu.size(); i += 37) {
        EXPECT_NEAR(tu[i].az, tt[i].az, 1e-6) << i;
        EXPECT_NEAR(tu[i].el, tt[i].el, 1e-6) << i;
    }

    LiveSample lu = live_sample(st.target, o, p.max.t, 437e6, 145.99e6, dut1);
    LiveSample lt = live_sample(st.target, turned, p.max.t, 437e6, 145.99e6, 0);
    ASSERT_TRUE(lu.ok && lt.ok);
    EXPECT_NEAR(lu.az, lt.az, 1e-6);
    EXPECT_NEAR(lu.el, lt.el, 1e-6);
    EXPECT_NEAR(lu.rdot_kms, lt.rdot_kms, 1e-6);
    EXPECT_NEAR(lu.down_hz, lt.down_hz, 1e-3);
    EXPECT_NEAR(lu.up_hz, lt.up_hz, 1e-3);
}

} // namespace
