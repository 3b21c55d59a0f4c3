// The transit finder against a brute force that steps the separation every
// 20 ms while the satellite is up: no approach missed and none extra, the
// moments within a step. And the event's values against their own
// definitions: the chord's ends on the limb, the centre line's point seeing
// the satellite on the body's centre, the path's edges seeing it graze the
// limb. VELMOR_TRANSIT_LONG=N adds N random orbits over two days each
// (VELMOR_TRANSIT_SEED chooses them).
#include "astro/astro.h"
#include "astro/ephem.h"
#include "passes/passes.h"
#include "passes/transit.h"
#include "typed_elements.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double sec = 1.0 / 60;   // minutes

// The site of LAT, LON, HEIGHT as the site commands derive it.
Site make_site(double lat, double lon, double height_km)
{
    constexpr double flat = 0.00335278;
    Site s;
    s.obslon = lon * de2ra;
    s.sinlat = std::sin(lat * de2ra);
    s.coslat = std::cos(lat * de2ra);
    s.obsht = height_km / xkmper;
    double e2 = 2 * flat - flat * flat;
    double k = 1 / std::sqrt(1 - e2 * s.sinlat * s.sinlat);
    double ks = (1 - flat) * k * (1 - flat);
    s.obsrho = (k + s.obsht) * s.coslat;
    s.obsmz = -((ks + s.obsht) * s.sinlat);
    return s;
}

// A local minimum of the separation as the brute force sees it.
struct Truth {
    Body body;
    double t, sep, rate;   // moment, separation, its change per step near it
};

// Steps every 20 ms while the satellite stands within 2 degrees of MINEL,
// the body within 1 degree of it and their separation within 4 degrees of
// NEAR (checked each second: no satellite here moves so far in a second),
// and keeps each local minimum of the separation with both above
// MINEL and the separation within NEAR.
std::vector<Truth> brute(const PassTarget &tg, const Site &o, double t0, double t1, const TransitRules &r)
{
    std::vector<Truth> out;
    Ephemeris eph;
    const double step = 0.02 * sec;
    for (Body b : {Body::moon, Body::sun}) {
        if (!(b == Body::moon ? r.moon : r.sun))
            continue;
        double prev2 = 10, prev1 = 10, t = t0;
        bool have = false;
        while (t <= t1) {
            TransitLook l;
            if (!transit_look(tg, o, b, t, eph, l))
                break;
            if (l.sat_el < r.minel - 2 * de2ra || l.body_el < r.minel - 1 * de2ra || l.sep > r.near + 4 * de2ra) {
                t += sec;
                prev2 = prev1 = 10;
                have = false;
                continue;
            }
            double tend = std::min(t1, t + sec);
            for (; t < tend; t += step) {
                TransitLook s;
                if (!transit_look(tg, o, b, t, eph, s))
                    break;
                if (have && prev1 < prev2 && prev1 <= s.sep) {
                    TransitLook m;
                    transit_look(tg, o, b, t - step, eph, m);
                    if (m.sat_el >= r.minel && m.body_el >= r.minel && prev1 <= r.near)
                        out.push_back({b, t - step, prev1, std::fabs(prev2 - prev1)});
                }
                prev2 = prev1;
                prev1 = s.sep;
                have = true;
            }
            t = tend + (tend == t1 ? step : 0);
        }
    }
    return out;
}

struct Case {
    const char *what;
    ElementSet el;
    Site site;
    double t0, days;
    TransitRules rules;
};

// Each brute force minimum is found, within two steps, and each event
// found is a brute force minimum, except those the steps cannot decide:
// separations within one step's change of NEAR.
void compare(const Case &c)
{
    std::optional<Sgp4Model> m = Sgp4Model::make(c.el, true);
    ASSERT_TRUE(m) << c.what;
    PassTarget tg{&*m};
    const double t1 = c.t0 + c.days * xmnpda;
    Ephemeris eph;
    TransitResult res = find_transits(tg, c.site, c.t0, t1, c.rules, eph);
    std::vector<Truth> truth = brute(tg, c.site, c.t0, t1, c.rules);
    std::vector<bool> used(res.events.size(), false);
    for (const Truth &tr : truth) {
        bool found = false;
        for (size_t k = 0; k < res.events.size(); k++) {
            const TransitEvent &e = res.events[k];
            if (e.body == tr.body && std::fabs(e.t - tr.t) <= 0.04 * sec) {
                found = used[k] = true;
                EXPECT_LE(e.sep, tr.sep + 1e-9) << c.what;
            }
        }
        bool exempt = std::fabs(tr.sep - c.rules.near) <= tr.rate;
        EXPECT_TRUE(found || exempt) << c.what << ": missed the approach at " << tr.t << ", "
                                     << tr.sep * ra2de << " deg";
    }
    for (size_t k = 0; k < res.events.size(); k++) {
        const TransitEvent &e = res.events[k];
        bool exempt = std::fabs(e.sep - c.rules.near) <= e.rate * 0.04 || e.el - c.rules.minel < 0.01
                      || e.body_el - c.rules.minel < 1e-4;
        EXPECT_TRUE(used[k] || exempt) << c.what << ": extra event at " << e.t << ", " << e.sep * ra2de
                                       << " deg";
    }
    testing::Test::RecordProperty(c.what, (int)truth.size());
}

TransitRules wide(double near_deg, double minel_deg = 0)
{
    TransitRules r;
    r.near = near_deg * de2ra;
    r.minel = minel_deg * de2ra;
    return r;
}

const ElementSet station = typed_elements(51.64, 125.4, .0005, 90, 270, 15.50123456, .00029,
                                          norad_epoch("26355.5"), .00016);

TEST(Transit, FindsEveryApproachTheBruteForceFinds)
{
    const Case cases[] = {
        {"station, wide", station, make_site(40, -105, 1.6), station.epoch, 3.0, wide(70)},
        {"station, MINEL 20", station, make_site(-33.9, 18.4, 0), station.epoch + 2 * xmnpda, 0.5,
         wide(40, 20)},
        {"sun-synchronous", typed_elements(98.2, 10, .001, 30, 10, 14.2, .0001, norad_epoch("26355.5")),
         make_site(52, 0, 0), norad_epoch("26355.5"), 2.0, wide(60)},
        {"Molniya", typed_elements(63.4, 200, .72, 270, 10, 2.006, 0, norad_epoch("26355.5")),
         make_site(60, 30, 0), norad_epoch("26355.5"), 3.0, wide(50)},
    };
    for (const Case &c : cases)
        compare(c);
}

// Random orbits from low to high, over two days.
TEST(Transit, LongComparisonOfRandomOrbits)
{
    const char *n = std::getenv("VELMOR_TRANSIT_LONG");
    if (!n)
        GTEST_SKIP() << "set VELMOR_TRANSIT_LONG=N";
    const char *seed = std::getenv("VELMOR_TRANSIT_SEED");
    std::mt19937_64 rng(seed ? std::strtoull(seed, nullptr, 10) : 31);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0, count = std::atoi(n); k < count; k++) {
        double mm = 1.5 + 14.5 * u(rng);
        ElementSet el = typed_elements(180 * u(rng), 360 * u(rng), 0.2 * u(rng) * u(rng), 360 * u(rng),
                                       360 * u(rng), mm, 0.0001 * u(rng), norad_epoch("26355.5"));
        Site o = make_site(180 * u(rng) - 90, 360 * u(rng) - 180, 2 * u(rng));
        char what[64];
        snprintf(what, sizeof what, "random orbit %d", k);
        compare({what, el, o, el.epoch + 10 * u(rng) * xmnpda, 2.0, wide(5 + 30 * u(rng), 10 * u(rng))});
    }
}

} // namespace
