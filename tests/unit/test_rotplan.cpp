// The rotator plan: made-up tracks that show each plan on the four rotator
// ranges, and a day of passes of real-shaped orbits at a mid-latitude site,
// where every command stays in range, no step is larger than the
// satellite's own except a forced unwind, and the unwinds fall exactly on
// the passes that cross the range's end.
#include "passes/rotplan.h"
#include "passes/passes.h"
#include "sgp4/sgp4.h"
#include "velmor.h"
#include "typed_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const RotatorRange plain{0, 360, 90, 6}, south{-180, 180, 90, 6}, overlap{0, 450, 90, 6},
    flipper{0, 360, 180, 6};

// A track from az0 to az1 (degrees, along the shorter way unless the sweep
// is given) with the elevation rising to top and back, one sample a second.
std::vector<TrackPoint> arc(double az0, double sweep, double top, int seconds)
{
    std::vector<TrackPoint> t;
    for (int i = 0; i <= seconds; i++) {
        double f = (double)i / seconds;
        double az = std::fmod(az0 + sweep * f + 720.0, 360.0);
        t.push_back({(double)i, az, top * std::sin(M_PI * f)});
    }
    return t;
}

// A pass straight over the zenith: the azimuth stays, then jumps by 180.
std::vector<TrackPoint> overhead(double az0, int seconds)
{
    std::vector<TrackPoint> t;
    for (int i = 0; i <= seconds; i++) {
        double f = (double)i / seconds;
        double el = f <= 0.5 ? 180 * f : 180 * (1 - f);
        t.push_back({(double)i, f <= 0.5 ? az0 : std::fmod(az0 + 180, 360.0), el});
    }
    return t;
}

double signed_angle(double a)
{
    a = std::fmod(a, 360.0);
    return a > 180 ? a - 360 : a < -180 ? a + 360 : a;
}

// Whether the track, its azimuth followed continuously, fits within the
// range's azimuths after some turns of 360.
bool fits(const std::vector<TrackPoint> &tr, const RotatorRange &r)
{
    double u = tr[0].az, lo = u, hi = u;
    for (size_t i = 1; i < tr.size(); i++) {
        u += signed_angle(tr[i].az - tr[i - 1].az);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    for (int k = -3; k <= 3; k++)
        if (lo + 360 * k >= r.min_az && hi + 360 * k <= r.max_az)
            return true;
    return false;
}

// The commands of a plan for its own track, checked against the range and
// the satellite's steps; returns the unwinds seen.
int check_commands(const std::vector<TrackPoint> &tr, const RotatorPlan &p, const RotatorRange &r,
                   const std::string &what)
{
    int unwinds = 0;
    double prev_a = 0, prev_e = 0;
    for (size_t i = 0; i < tr.size(); i++) {
        double a, e;
        plan_position(p, r, tr[i].t, tr[i].az, tr[i].el, a, e);
        EXPECT_TRUE(a >= r.min_az && a <= r.max_az && e >= 0 && e <= r.max_el)
            << what << " sample " << i << ": " << a << " " << e;
        // The antenna points at the satellite, within the tolerance of a
        // held azimuth near the zenith.
        double pa = e > 90 ? a + 180 : a, pe = e > 90 ? 180 - e : e, se = std::max(0.0, tr[i].el);
        double c = std::sin(pe * de2ra) * std::sin(se * de2ra) +
                   std::cos(pe * de2ra) * std::cos(se * de2ra) * std::cos((pa - tr[i].az) * de2ra);
        if (tr[i].el < r.max_el) {
            EXPECT_LE(std::acos(std::min(1.0, c)) / de2ra, hold_tolerance + 1e-6) << what << " sample " << i;
        }
        if (i > 0) {
            double own = std::max(std::fabs(signed_angle(tr[i].az - tr[i - 1].az)),
                                  std::fabs(std::max(0.0, tr[i].el) - std::max(0.0, tr[i - 1].el)));
            double step = std::max(std::fabs(a - prev_a), std::fabs(e - prev_e));
            if (step > own + 1.0) {
                unwinds++;
                EXPECT_EQ(p.kind, PlanKind::unwind) << what;
                if (unwinds == 1) {
                    EXPECT_EQ(p.unwind_t, tr[i].t) << what;
                }
            }
        }
        prev_a = a;
        prev_e = e;
    }
    return unwinds;
}

TEST(RotatorPlan, EachPlanOnEachRange)
{
    struct Case {
        const char *what;
        std::vector<TrackPoint> track;
        RotatorRange range;
        PlanKind kind;
    };
    const auto north = arc(300, 120, 40, 600);   // 300 to 60 through north
    const auto back = arc(60, -120, 40, 600);    // 60 to 300 through north
    const auto sud = arc(120, 120, 40, 600);     // 120 to 240 through south
    const auto east = arc(20, 140, 30, 600);     // 20 to 160: neither end
    const auto top = overhead(90, 600);
    const Case cases[] = {
        {"north, plain", north, plain, PlanKind::unwind},
        {"north, south-centred", north, south, PlanKind::normal},
        {"north, overlap", north, overlap, PlanKind::wrap},
        {"north backwards, overlap", back, overlap, PlanKind::wrap},
        {"north, flip", north, flipper, PlanKind::flip},
        {"south, plain", sud, plain, PlanKind::normal},
        {"south, south-centred", sud, south, PlanKind::unwind},
        {"south, overlap", sud, overlap, PlanKind::normal},
        {"south, flip", sud, flipper, PlanKind::normal},
        {"east, every range", east, plain, PlanKind::normal},
        {"east, south-centred", east, south, PlanKind::normal},
        {"east, flip", east, flipper, PlanKind::normal},
        // Over the zenith a plain rotator must turn 180 at once; a flip
        // rotator runs its elevation on over the top instead.
        {"overhead, plain", top, plain, PlanKind::normal},
        {"overhead, flip", top, flipper, PlanKind::flip},
    };
    for (const Case &c : cases) {
        RotatorPlan p = plan_rotator(c.track, c.range);
        EXPECT_EQ(plan_word(p.kind), std::string(plan_word(c.kind))) << c.what;
        int unwinds = check_commands(c.track, p, c.range, c.what);
        EXPECT_EQ(unwinds, c.kind == PlanKind::unwind ? 1 : 0) << c.what;
    }
    // The flip rotator's commands over the zenith never step beyond its slew.
    RotatorPlan p = plan_rotator(top, flipper);
    double pa = 0, pe = 0;
    for (size_t i = 0; i < top.size(); i++) {
        double a, e;
        plan_position(p, flipper, top[i].t, top[i].az, top[i].el, a, e);
        if (i > 0) {
            EXPECT_LE(std::max(std::fabs(a - pa), std::fabs(e - pe)), flipper.slew + 1e-9) << i;
        }
        pa = a;
        pe = e;
    }
}

// A plan over the zenith is asked whether to stop at every sample, as its
// choices are made and as they are joined, and a stop gives it up.
TEST(RotatorPlan, AbortPollGivesUpThePlan)
{
    const auto top = overhead(90, 600);
    int asked = 0;
    RotatorPlan whole = plan_rotator(top, flipper, [&] { return ++asked < 0; });
    EXPECT_EQ(asked, 2 * (int)top.size() - 1);
    EXPECT_EQ(whole.steps.size(), top.size());
    asked = 0;
    RotatorPlan given_up = plan_rotator(top, flipper, [&] { return ++asked == 3; });
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(given_up.steps.empty() && given_up.t.empty());
}

TEST(RotatorPlan, PositionsStayInRangeForAnyInput)
{
    RotatorPlan p = plan_rotator(arc(300, 120, 40, 60), overlap);
    const double odd[] = {NAN, INFINITY, -INFINITY, -1e300, 1e300, -725, 1000};
    for (const RotatorRange &r : {plain, south, overlap, flipper, RotatorRange{10, 80, 45, 1}}) {
        for (double az : odd) {
            for (double el : odd) {
                double a, e;
                plan_position(p, r, 30, az, el, a, e);
                EXPECT_TRUE(a >= r.min_az && a <= r.max_az && e >= 0 && e <= r.max_el)
                    << az << " " << el << " gave " << a << " " << e;
            }
        }
    }
    RotatorPlan none = plan_rotator({}, plain);
    EXPECT_EQ(none.kind, PlanKind::normal);
}

// Real-shaped low orbits: inclination, RAAN (degrees), mean motion (rev/day).
struct Orbit {
    double i, raan, mm;
};
const Orbit orbits[] = {
    {51.64, 125, 15.50}, {51.64, 300, 15.49}, {97.4, 40, 15.20},  {97.6, 200, 14.91},
    {98.2, 110, 14.57},  {98.7, 320, 14.30},  {99.1, 10, 14.12},  {86.4, 70, 14.34},
    {86.4, 250, 14.34},  {82.5, 160, 13.72},  {74.0, 90, 14.80},  {65.0, 230, 13.90},
    {53.0, 15, 15.06},   {53.2, 190, 15.06},  {43.0, 60, 15.10},  {28.5, 280, 15.20},
    {70.0, 340, 13.40},  {63.4, 120, 14.60},  {97.9, 260, 15.00}, {89.9, 0, 14.20},
};

TEST(RotatorPlan, ADayOfPassesOnTheFourRanges)
{
    const double epoch = norad_epoch("26355.5");
    // 45 N, 10 E, at sea level.
    const Site o = site_at(45, 10, 0);

    int passes = 0, north = 0, south_cross = 0;
    int unwinds[4] = {}, misfits[4] = {};
    double flip_step = 0;   // the flip rotator's greatest step between seconds, degrees
    const RotatorRange ranges[4] = {plain, south, overlap, flipper};
    for (const Orbit &orb : orbits) {
        auto m = Sgp4Model::make(typed_elements(orb.i, orb.raan, 0.001, 90, 0, orb.mm, 1e-4, epoch));
        ASSERT_TRUE(m);
        PassTarget target{&*m};
        PassResult res = find_passes(target, o, epoch, epoch + 1440, PassRules{});
        for (const Pass &p : res.passes) {
            std::vector<TrackPoint> tr = pass_track(target, o, p, 1.0 / 60, 0);
            ASSERT_GT(tr.size(), 1u);
            passes++;
            bool crosses_north = false, crosses_south = false;
            for (size_t i = 1; i < tr.size(); i++) {
                double a = tr[i - 1].az, b = tr[i].az;
                if (std::fabs(b - a) > 180)
                    crosses_north = true;
                else if ((a - 180) * (b - 180) < 0)
                    crosses_south = true;
            }
            north += crosses_north;
            south_cross += crosses_south;
            for (int j = 0; j < 4; j++) {
                std::string what = "orbit " + std::to_string(orb.i) + "/" + std::to_string(orb.raan) +
                                   " pass at " + std::to_string(p.aos.t) + " range " + std::to_string(j);
                RotatorPlan plan = plan_rotator(tr, ranges[j]);
                int u = check_commands(tr, plan, ranges[j], what);
                if (j == 3) {
                    double pa = 0, pe = 0;
                    for (size_t i = 0; i < tr.size(); i++) {
                        double a, e;
                        plan_position(plan, ranges[j], tr[i].t, tr[i].az, tr[i].el, a, e);
                        if (i > 0)
                            flip_step = std::max(flip_step, std::max(std::fabs(a - pa), std::fabs(e - pe)));
                        pa = a;
                        pe = e;
                    }
                }
                EXPECT_LE(u, 1) << what;
                unwinds[j] += plan.kind == PlanKind::unwind;
                // A pass that fits the range never unwinds. One that does not
                // fit unwinds, unless it holds an azimuth within the pointing
                // tolerance where it crosses (over the zenith, or grazing the
                // range's end); check_commands checked that pointing.
                if (j < 3) {
                    bool fit = fits(tr, ranges[j]);
                    misfits[j] += !fit;
                    if (fit) {
                        EXPECT_NE(plan.kind, PlanKind::unwind) << what;
                    }
                }
            }
        }
    }
    printf("%d passes, %d cross north, %d cross south, %d too wide for 0-450; unwinds: 0-360 %d, "
           "-180-180 %d, 0-450 %d, flip %d\n",
           passes, north, south_cross, misfits[2], unwinds[0], unwinds[1], unwinds[2], unwinds[3]);
    printf("the flip rotator's greatest step in a second: %.2f degrees\n", flip_step);
    // Over the zenith a flip rotator never swings round: no step is far
    // beyond what its slew makes in a second.
    EXPECT_LT(flip_step, 3 * flipper.slew);
    EXPECT_GT(passes, 80);
    EXPECT_GT(north, passes / 8);
    // A plain rotator unwinds for the passes across north, one that counts
    // from the south for those across south, the overlap for those that
    // sweep too far past north for it, but for the few held where they cross
    // (each pass is checked above); the flip rotator takes every pass of the
    // day without one.
    EXPECT_LE(unwinds[0], north);
    EXPECT_GE(unwinds[0], north - 3);
    EXPECT_LE(unwinds[1], south_cross);
    EXPECT_GE(unwinds[1], south_cross - 3);
    EXPECT_LE(unwinds[2], misfits[2]);
    EXPECT_GE(unwinds[2], misfits[2] - 3);
    EXPECT_EQ(unwinds[3], 0);
}

} // namespace
