// The pass finder against a brute force that steps the same elevation
// function and bisects each crossing: AOS and LOS within 0.1 s, the greatest
// elevation within 1 s and 0.01 degrees, the visible stretch's ends within
// 1 s, and no pass missed. VELMOR_PASSES_LONG=N runs N random orbits over a
// week each at 0.1-second steps (VELMOR_PASSES_SEED chooses them,
// VELMOR_PASSES_EMAX their greatest eccentricity).
#include "astro/astro.h"
#include "passes/passes.h"
#include "typed_elements.h"
#include "util/util.h"
#include "util/walk.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Orbit {
    const char *what;
    double i, raan, e, aop, ma, mm, ndot2, bstar;   // degrees, rev/day, rev/day^2, per Earth radius
    const char *epoch;                               // NORAD epoch
};

// The station-like example set.
const Orbit station{"station", 51.64, 125.4, .0005, 90, 270, 15.50123456, .00016, .00029, "26355.5"};

ElementSet elements(const Orbit &o)
{
    return typed_elements(o.i, o.raan, o.e, o.aop, o.ma, o.mm, o.bstar, norad_epoch(o.epoch), o.ndot2);
}

// A pass as the brute force finds it.
struct Truth {
    double aos, los, tmax, elmax;
    bool clip_start, clip_end;
    bool visible;
    double vis_from, vis_to;
};

// Steps the elevation at dt minutes over [t0, t1], bisecting each crossing of
// MINEL and of visibility to 1 ms.
std::vector<Truth> brute(const PassTarget &tg, const Site &o, double t0, double t1,
                         const PassRules &rules, double dt)
{
    auto at = [&](double t, PassSample &s) {
        if (!pass_sample(tg, o, t, rules, s))
            ADD_FAILURE() << "model failed at " << t;
    };
    auto bisect = [&](double a, double b, auto &&pred) {   // pred(a) != pred(b)
        bool pa = pred(a);
        while (b - a > 1e-3 / 60) {
            double m = 0.5 * (a + b);
            (pred(m) == pa ? a : b) = m;
        }
        return 0.5 * (a + b);
    };
    auto up = [&](double t) {
        PassSample s;
        at(t, s);
        return s.r.el > rules.minel;
    };
    auto vis = [&](double t) {
        PassSample s;
        at(t, s);
        return s.visible;
    };
    // The greatest elevation: ternary search around the best sample.
    auto refine_max = [&](Truth &p) {
        double a = std::max(p.aos, p.tmax - dt), b = std::min(p.los, p.tmax + dt);
        auto el = [&](double t) {
            PassSample q;
            at(t, q);
            return q.r.el;
        };
        for (int k = 0; k < 60 && b - a > 1e-6; k++) {
            double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
            (el(m1) < el(m2) ? a : b) = el(m1) < el(m2) ? m1 : m2;
        }
        double e = el(0.5 * (a + b));
        if (e > p.elmax) {
            p.elmax = e;
            p.tmax = 0.5 * (a + b);
        }
    };
    std::vector<Truth> out;
    PassSample s;
    at(t0, s);
    bool was_up = s.r.el > rules.minel, was_vis = s.visible;
    Truth cur{};
    double vis_start = 0, best_vis = -1;
    auto open_pass = [&](double t, bool clip) {
        cur = Truth{t, 0, t, s.r.el, clip, false, false, 0, 0};
        best_vis = -1;
        if (was_vis)
            vis_start = t;
    };
    auto close_vis = [&](double t) {
        if (t - vis_start > best_vis) {
            best_vis = t - vis_start;
            cur.visible = true;
            cur.vis_from = vis_start;
            cur.vis_to = t;
        }
    };
    if (was_up)
        open_pass(t0, true);
    long n = (long)std::ceil((t1 - t0) / dt);
    for (long k = 1; k <= n; k++) {
        double t = std::min(t1, t0 + k * dt), tp = std::min(t1, t0 + (k - 1) * dt);
        at(t, s);
        bool now_up = s.r.el > rules.minel;
        if (now_up && !was_up) {
            double c = bisect(tp, t, up);
            was_vis = vis(c);
            open_pass(c, false);
        }
        if (was_up && now_up) {
            if (s.r.el > cur.elmax) {
                cur.elmax = s.r.el;
                cur.tmax = t;
            }
            if (s.visible != was_vis) {
                double c = bisect(tp, t, vis);
                if (was_vis)
                    close_vis(c);
                else
                    vis_start = c;
            }
        }
        if (was_up && !now_up) {
            double c = bisect(tp, t, up);
            if (s.visible != was_vis || vis(c) != was_vis) {
                // A visibility change in the last sliver before LOS.
                double v = bisect(tp, c, vis);
                if (was_vis)
                    close_vis(v);
                else
                    vis_start = v, was_vis = true;
            }
            if (was_vis)
                close_vis(c);
            cur.los = c;
            refine_max(cur);
            out.push_back(cur);
        }
        was_up = now_up;
        was_vis = s.visible;
    }
    if (was_up) {
        if (was_vis)
            close_vis(t1);
        cur.los = t1;
        cur.clip_end = true;
        refine_max(cur);
        out.push_back(cur);
    }
    return out;
}

struct Counts {
    int passes = 0, matched = 0, missed = 0, extra = 0;
};

// Compares the finder with the brute force for one orbit, site and window.
void compare(const std::string &what, const ElementSet &el, const Site &o, double t0, double days,
             const PassRules &rules, double dt, Counts &n, bool deep = false)
{
    std::optional<Sgp4Model> m = Sgp4Model::make(el, deep);
    ASSERT_TRUE(m) << what;
    PassTarget tg{&*m, 0, 2.0, true};
    double t1 = t0 + days * xmnpda;
    PassResult got = find_passes(tg, o, t0, t1, rules);
    std::vector<Truth> want = brute(tg, o, t0, t1, rules, dt);
    EXPECT_FALSE(got.ended_early) << what;
    size_t j = 0;
    int extra = 0;
    for (const Truth &w : want) {
        n.passes++;
        while (j < got.passes.size() && got.passes[j].los.t < w.aos)
            j++, extra++;
        bool missable = w.elmax < rules.minel + 0.01 * de2ra;
        if (j >= got.passes.size() || got.passes[j].aos.t > w.los) {
            if (!missable) {
                n.missed++;
                ADD_FAILURE() << what << ": missed the pass at " << w.aos << " max "
                              << w.elmax * ra2de;
            }
            continue;
        }
        const Pass &p = got.passes[j++];
        n.matched++;
        std::string at = what + " pass at " + std::to_string(w.aos);
        EXPECT_NEAR(p.aos.t, w.aos, 0.1 / 60) << at << " AOS";
        EXPECT_NEAR(p.los.t, w.los, 0.1 / 60) << at << " LOS";
        EXPECT_EQ(p.clipped_start, w.clip_start) << at;
        EXPECT_EQ(p.clipped_end, w.clip_end) << at;
        EXPECT_NEAR(p.max.el, w.elmax, 0.01 * de2ra) << at << " max elevation";
        EXPECT_NEAR(p.max.t, w.tmax, 1.0 / 60) << at << " max moment";
        // A visible stretch shorter than the 1 s allowed to its ends is as
        // good as none.
        bool w_vis = w.visible && w.vis_to - w.vis_from >= 1.0 / 60;
        bool p_vis = p.visible && p.vis_to - p.vis_from >= 1.0 / 60;
        if (p.visible != w.visible) {
            EXPECT_EQ(p_vis, w_vis) << at << " visible " << w.vis_from << " to " << w.vis_to
                                    << ", found " << p.vis_from << " to " << p.vis_to;
        }
        if (p.visible && w.visible) {
            EXPECT_NEAR(p.vis_from, w.vis_from, 1.0 / 60) << at << " visible from";
            EXPECT_NEAR(p.vis_to, w.vis_to, 1.0 / 60) << at << " visible to";
        }
    }
    extra += (int)(got.passes.size() - j);
    n.extra += extra;
    EXPECT_EQ(extra, 0) << what << ": passes the brute force does not have";
}

TEST(Passes, AgreeWithBruteForce)
{
    const Orbit sunsync{"sun-sync", 98.71, 310.2, .0012, 45.3, 314.8, 14.12345678, .0000012, .000085, "26355.25"};
    const Orbit low{"low 200 km", 28.5, 10, .001, 0, 0, 16.2, 0, .0001, "26355.0"};
    const Orbit eccentric{"e 0.2", 63.4, 200, .2, 270, 0, 10.5, 0, .0001, "26355.0"};
    const Orbit retro{"retrograde 2000 km", 150, 80, .01, 30, 60, 12.0, 0, 0, "26355.0"};
    const Orbit equatorial{"equatorial", 0.05, 0, .002, 0, 0, 14.8, 0, 0, "26355.0"};
    const Orbit molniya{"Molniya-like", 63.4, 300, .72, 270, 10, 2.00612345, .0000005, .0001, "26355.0"};
    // Grazes the shadow's edge at 05:33-05:37 on Dec 21 seen from the site at
    // -50.3: in its shadow for 3.6 minutes, less than a step within the pass.
    const Orbit graze{"shadow graze", 30.0337, 179.0525, .007348, 208.6675, 111.9084, 12.27541695, 0, .0000864, "26355.0"};
    struct Case {
        Orbit orbit;
        double lat, lon, height, minel, days;
        bool deep = false;
    } cases[] = {
        {station, 40, -105.25, 1.6, 0, 2},   {sunsync, 40, -105.25, 1.6, 0, 2},
        {station, 40, -105.25, 1.6, 10, 2},  {sunsync, 89.5, 20, 0, 0, 1},
        {low, 10, 50, 0, 0, 1},              {eccentric, -33.9, 18.5, 0, 5, 1},
        {retro, 60, 10, 0.3, 0, 1},          {equatorial, 3, 100, 0, 0, 1},
        {sunsync, -85, 0, 2.8, 30, 1},
        {molniya, 40, -105.25, 1.6, 0, 3, true},
        {graze, -50.311, -72.506, 0, 0, 1},
    };
    for (const Case &c : cases) {
        ElementSet el = elements(c.orbit);
        PassRules rules;
        rules.minel = c.minel * de2ra;
        Counts n;
        compare(std::string(c.orbit.what) + " from " + std::to_string(c.lat), el,
                site_at(c.lat, c.lon, c.height), el.epoch + 60, c.days, rules, 1.0 / 60, n, c.deep);
        EXPECT_GT(n.passes, 0) << c.orbit.what;
    }
}

// A window that opens or closes inside a pass clips it there.
TEST(Passes, ClippedAtTheWindowsEnds)
{
    ElementSet el = elements(station);
    std::optional<Sgp4Model> m = Sgp4Model::make(el);
    ASSERT_TRUE(m);
    PassTarget tg{&*m, 0, 0, false};
    Site o = site_at(40, -105.25, 1.6);
    PassResult day = find_passes(tg, o, el.epoch, el.epoch + xmnpda, PassRules{});
    ASSERT_FALSE(day.passes.empty());
    const Pass &p = day.passes[0];
    struct Case {
        double t0, t1;
        bool start, end;
    } cases[] = {
        {p.max.t - 2, p.max.t + 2, true, true},
        {p.max.t, p.los.t + 30, true, false},
        {p.aos.t - 30, p.max.t, false, true},
        {p.max.t, p.max.t, true, true},
    };
    for (const Case &c : cases) {
        PassResult r = find_passes(tg, o, c.t0, c.t1, PassRules{});
        ASSERT_EQ(r.passes.size(), 1u) << c.t0 - p.max.t;
        const Pass &q = r.passes[0];
        EXPECT_EQ(q.clipped_start, c.start);
        EXPECT_EQ(q.clipped_end, c.end);
        EXPECT_NEAR(q.aos.t, c.start ? c.t0 : p.aos.t, 1e-3);
        EXPECT_NEAR(q.los.t, c.end ? c.t1 : p.los.t, 1e-3);
    }
}

// A geostationary satellite over the site's meridian is up for the whole
// window: one pass, clipped at both ends; half a world away, none.
TEST(Passes, GeostationaryIsUpThroughout)
{
    const Orbit geo{"geostationary", 0.05, 0, .0002, 0, 0, 1.00273791, 0, 0, "26355.0"};
    ElementSet el = elements(geo);
    Site o = site_at(40, -105.25, 1.6);
    for (double away : {0.0, 180.0}) {
        // The mean anomaly that puts the satellite above longitude -100 (+away).
        el.xmo = fmod2p((-100 + away) * de2ra + gmst(el.epoch));
        std::optional<Sgp4Model> m = Sgp4Model::make(el, true);
        ASSERT_TRUE(m && m->is_deep());
        PassTarget tg{&*m, 0, 0, false};
        PassResult r = find_passes(tg, o, el.epoch, el.epoch + 2 * xmnpda, PassRules{});
        ASSERT_EQ(r.passes.size(), away == 0 ? 1u : 0u) << away;
        if (away == 0) {
            EXPECT_TRUE(r.passes[0].clipped_start && r.passes[0].clipped_end);
            EXPECT_NEAR(r.passes[0].max.el, 43.5 * de2ra, 1.5 * de2ra);
        }
    }
}

// A set that decays inside the window keeps the passes before and says so.
TEST(Passes, DecayEndsTheList)
{
    const Orbit decaying{"decaying", 51.63, 40, .0003, 100, 260, 16.21, .012, .0015, "26355.5"};
    ElementSet el = elements(decaying);
    std::optional<Sgp4Model> m = Sgp4Model::make(el);
    ASSERT_TRUE(m);
    PassTarget tg{&*m, 0, 0, false};
    PassResult r = find_passes(tg, site_at(40, -105.25, 1.6), el.epoch, el.epoch + 60 * xmnpda,
                               PassRules{});
    EXPECT_TRUE(r.ended_early);
    EXPECT_GT(r.end_t, el.epoch);
    for (const Pass &p : r.passes)
        EXPECT_LT(p.los.t, r.end_t);
}

// An orbit far outside the model's domain, its elements given straight to
// the finder: 2e9 revolutions a day, an inclination of 5.7e12 degrees. Its
// step bound lies below the spacing of moments in 1992: every step still
// moves on, the poll is asked throughout, and the search ends, refused,
// within its budget of samples.
TEST(Passes, AnOrbitThatCannotBeFollowedIsRefused)
{
    ElementSet el = typed_elements(5677777777770, 0, 0, 0, 0, 2000000000, 0, 0);
    std::optional<Sgp4Model> m = Sgp4Model::make(el);
    ASSERT_TRUE(m);
    PassTarget tg{&*m, 0, 0, false};
    const double t0 = julday(1992, 0, 4) * xmnpda - 720 + 18.5 * 60;
    const double t1 = julday(1992, 0, 6) * xmnpda - 720 + 6 * 60;
    long polls = 0;
    PassResult r = find_passes(tg, site_at(40, -105.25, 1.6), t0, t1, PassRules{}, [&] {
        polls++;
        return false;
    });
    EXPECT_TRUE(r.unsearchable);
    EXPECT_FALSE(r.ended_early);
    EXPECT_LE(r.propagations, sample_budget(t0, t1));
    EXPECT_GE(polls, sample_budget(t0, t1) / 256 - 1);

    // And a poll that says stop ends it at once, neither refused nor failed.
    polls = 0;
    r = find_passes(tg, site_at(40, -105.25, 1.6), t0, t1, PassRules{}, [&] { return ++polls == 3; });
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(r.unsearchable || r.ended_early);
}

// A step moves on by at least a second, however late the moment; where a
// second is lost to rounding, by the next moment there is.
TEST(Passes, EveryStepMovesOn)
{
    for (double t : {0.0, 3.5e9, 1e12, 1e300}) {
        double next = step_from(t, 3e-8);
        EXPECT_GT(next, t) << t;
        if (t + min_time_step > t) {
            EXPECT_GE(next, t + min_time_step) << t;
        }
    }
    EXPECT_EQ(step_from(100, 5), 105);
}

// The long randomized comparison, run by hand.
TEST(Passes, LongRandomComparison)
{
    const char *env = std::getenv("VELMOR_PASSES_LONG");
    if (!env)
        GTEST_SKIP() << "set VELMOR_PASSES_LONG=N to run";
    int runs = std::atoi(env);
    const char *seed = std::getenv("VELMOR_PASSES_SEED");
    std::mt19937_64 rng(seed ? std::strtoull(seed, nullptr, 10) : 20261223);
    // VELMOR_PASSES_EMAX widens the eccentric orbits' range (0.2 by default).
    const char *emax_env = std::getenv("VELMOR_PASSES_EMAX");
    const double emax = emax_env ? std::atof(emax_env) : 0.2;
    std::uniform_real_distribution<double> u(0, 1);
    Counts n;
    for (int k = 0; k < runs; k++) {
        double hp = 200 + 1800 * u(rng);           // perigee height, km
        double e = u(rng) < 0.3 ? emax * u(rng) : 0.01 * u(rng);
        double a = (xkmper + hp) / (1 - e) / xkmper;
        double mm = xke / std::pow(a, 1.5) * xmnpda / twopi;
        char ep[] = "26355.0";
        Orbit o{"random", 180 * u(rng), 360 * u(rng), e, 360 * u(rng), 360 * u(rng), mm, 0,
                0.0001 * u(rng), ep};
        double lat = u(rng) < 0.2 ? (u(rng) < 0.5 ? 1 : -1) * (80 + 10 * u(rng)) : 180 * u(rng) - 90;
        PassRules rules;
        rules.minel = (u(rng) < 0.5 ? 0 : 20 * u(rng)) * de2ra;
        ElementSet el = elements(o);
        char what[160];
        snprintf(what, sizeof what, "run %d: hp %.0f e %.3f i %.1f lat %.1f minel %.1f", k, hp, e,
                 o.i, lat, rules.minel * ra2de);
        double lon = 360 * u(rng) - 180;
        const char *only = std::getenv("VELMOR_PASSES_ONLY");   // one run of the seed's series
        if (!only || std::atoi(only) == k)
            compare(what, el, site_at(lat, lon, 0), el.epoch, 7, rules, 0.1 / 60, n);
    }
    printf("%d runs: %d passes, %d matched, %d missed, %d extra\n", runs, n.passes, n.matched,
           n.missed, n.extra);
}

} // namespace

namespace {

// Every row that a RUN table prints with an elevation above MINEL lies
// inside a listed pass: the table's elevation is the pass finder's.
TEST(Passes, RunRowsLieInsidePasses)
{
    ElementSet el = elements(station);
    std::optional<Sgp4Model> m = Sgp4Model::make(el);
    ASSERT_TRUE(m);
    PassTarget tg{&*m, 0, 0, false};
    Site o = site_at(40, -105.25, 1.6);
    for (double minel : {0.0, 10.0}) {
        PassRules rules;
        rules.minel = minel * de2ra;
        double t0 = el.epoch, t1 = el.epoch + 2 * xmnpda;
        PassResult r = find_passes(tg, o, t0, t1, rules);
        size_t rows = 0;
        for (double t = t0; t <= t1; t += 1.0 / 60) {   // a table at a STEP of a second
            double sat[3];
            ASSERT_TRUE(m->propagate(t - el.epoch, sat));
            if (elevation(o, t, sat) <= rules.minel)
                continue;
            rows++;
            bool inside = false;
            for (const Pass &p : r.passes)
                inside |= t >= p.aos.t && t <= p.los.t;
            EXPECT_TRUE(inside) << "row at " << t << " with MINEL " << minel;
        }
        EXPECT_GT(rows, 0u);
    }
}

TEST(EpochAge, WholeDaysBeyondFourteenRoundedUp)
{
    const double ep = 2461000.5 * 1440, day = 1440;
    const struct {
        double t0, t1;   // days from the epoch
        long days;
    } rows[] = {
        {0, 14, 0},            // the whole window within 14.0 days
        {-14, 14, 0},
        {13, 14.0001, 15},     // the far end counts
        {-14.0001, 0, 15},     // before the epoch as after it
        {-60, -59.5, 60},
        {59.2, 59.3, 60},
        {30, 30, 30},
    };
    for (const auto &r : rows)
        EXPECT_EQ(days_from_epoch(ep, ep + r.t0 * day, ep + r.t1 * day), r.days) << r.t0 << " to " << r.t1;
}

} // namespace
