// TRACK's values and the rig's tuning: over the highest pass of a day of a
// station-like orbit at 437 MHz, the frequency the rig holds, judged from
// the commands as a rig receives them and their arrival times, stays within
// 30 Hz of the ideal at every moment, for round trips from 2 to 200 ms, with
// at most four commands a second and each more than 25 Hz from the last.
#include "passes/live.h"
#include "passes/passes.h"
#include "sgp4/sgp4.h"
#include "velmor.h"
#include "typed_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

struct Fixture {
    std::optional<Sgp4Model> model;
    PassTarget target;
    Site o = site_at(40, -105.25, 1.6);
    Pass top;   // the day's highest pass
    Fixture()
    {
        double epoch = norad_epoch("26355.5");
        model = Sgp4Model::make(typed_elements(51.64, 125.4, .0005, 90, 270, 15.50123456, .00029, epoch, .00016));
        target = PassTarget{&*model};
        PassResult r = find_passes(target, o, epoch + 8 * 1440, epoch + 9 * 1440, PassRules{});
        for (const Pass &p : r.passes)
            if (p.max.el > top.max.el)
                top = p;
    }
};

TEST(Live, SampleAtAHighPass)
{
    Fixture f;
    ASSERT_GT(f.top.max.el, 80 * de2ra);
    LiveSample a = live_sample(f.target, f.o, f.top.aos.t, 437e6, 145.99e6, 0);
    LiveSample m = live_sample(f.target, f.o, f.top.max.t, 437e6, 145.99e6, 0);
    LiveSample z = live_sample(f.target, f.o, f.top.los.t, 0, 0, 0);
    ASSERT_TRUE(a.ok && m.ok && z.ok);
    EXPECT_NEAR(a.el, 0, 0.01);
    // Approaching at AOS: heard high, sent low; near 0 at the top; receding at LOS.
    EXPECT_LT(a.rdot_kms, -5);
    EXPECT_GT(a.down_hz, 437e6 + 9000);
    EXPECT_LT(a.up_hz, 145.99e6 - 3000);
    EXPECT_LT(std::fabs(m.rdot_kms), 0.2);
    EXPECT_GT(z.rdot_kms, 5);
    EXPECT_TRUE(std::isnan(z.down_hz) && std::isnan(z.up_hz));
}

TEST(Live, RigHoldsWithin30HzOverAHighPass)
{
    Fixture f;
    const double t0 = f.top.aos.t - 1, t1 = f.top.los.t + 1;   // minutes
    auto ideal = [&](double s) { return live_sample(f.target, f.o, t0 + s / 60, 437e6, 0, 0).down_hz; };
    const double len = (t1 - t0) * 60;   // seconds
    for (double rtt : {0.002, 0.05, 0.2}) {
        VfoTuner tuner;
        struct Cmd {
            double sent, value;
        };
        std::deque<Cmd> flight;   // sent, not yet arrived
        std::vector<double> sends;
        double held = NAN, busy_until = -1, worst = 0, last_value = NAN, smallest_step = 1e9;
        bool first = true;
        constexpr double tick = 0.01;   // TRACK looks at its links every 10 ms at most
        constexpr double check = 0.002;
        double next_tick = 0;
        for (double s = 0; s <= len; s += check) {
            // Commands arrive after half the round trip.
            while (!flight.empty() && flight.front().sent + rtt / 2 <= s) {
                held = flight.front().value;
                flight.pop_front();
            }
            if (s >= next_tick) {
                next_tick += tick;
                double v;
                if (s >= busy_until && tuner.due(s, rtt / 2, ideal, v)) {
                    tuner.sent(s, v);
                    flight.push_back({s, v});
                    sends.push_back(s);
                    busy_until = s + rtt;
                    if (!first)
                        smallest_step = std::min(smallest_step, std::fabs(v - last_value));
                    first = false;
                    last_value = v;
                }
            }
            if (!std::isnan(held))
                worst = std::max(worst, std::fabs(held - ideal(s)));
        }
        printf("round trip %.0f ms: %zu commands, worst %.1f Hz, smallest step %.1f Hz\n", rtt * 1000,
               sends.size(), worst, smallest_step);
        EXPECT_LE(worst, 30) << "round trip " << rtt;
        EXPECT_GT(smallest_step, VfoTuner::step_hz) << "round trip " << rtt;
        for (size_t i = 4; i < sends.size(); i++)
            EXPECT_GE(sends[i] - sends[i - 4], 1.0 - 1e-9) << "five commands within a second at " << sends[i];
    }
}

// A rig that refuses every command is still asked at most four times a
// second, and a steady frequency is sent once.
TEST(Live, TunerPaceWhenRefusedAndWhenSteady)
{
    VfoTuner refused, steady;
    int asked = 0, sent = 0;
    auto rising = [](double s) { return 437e6 + 1000 * s; };
    auto flat = [](double) { return 437e6; };
    for (double s = 0; s < 10; s += 0.001) {
        double v;
        if (refused.due(s, 0.001, rising, v)) {
            asked++;
            refused.failed(s);
        }
        if (steady.due(s, 0.001, flat, v)) {
            sent++;
            steady.sent(s, v);
        }
    }
    EXPECT_LE(asked, 41);
    EXPECT_GE(asked, 39);
    EXPECT_EQ(sent, 1);
}

} // namespace
