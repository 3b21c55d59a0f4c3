// The deep-space model against the public verification set and its
// reference output, the choice between the two models, the integrator's
// cache, and DEEP's effect on the program-wide propagation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "readel/readel.h"
#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "velmor.h"
#include "unit_support.h"
#include "verification_set.h"

namespace {

// One case of the verification set: its elements, the moments its element
// lines ask for, and the reference positions (km) at the moments listed.
struct Case {
    long satnum = 0;
    ElementSet el;
    std::vector<double> asked;       // minutes from the epoch, in order
    struct Row {
        double t, r[3];
    };
    std::vector<Row> listed;
};

// The moments the reference asks for: the epoch, then from start to stop.
std::vector<double> moments(double start, double stop, double step)
{
    std::vector<double> t{0};
    double ts = start;
    if (std::fabs(ts) > 1e-8)
        ts -= step;
    while (ts < stop) {
        ts += step;
        if (ts > stop)
            ts = stop;
        t.push_back(ts);
    }
    return t;
}

std::vector<Case> verification_cases()
{
    std::vector<Case> cases;
    std::ifstream tle(fixture("SGP4-VER.TLE"));
    std::string l1, l2;
    while (std::getline(tle, l1)) {
        if (l1.rfind("1 ", 0) != 0 || !std::getline(tle, l2))
            continue;
        Case c;
        c.satnum = std::atol(l2.substr(2, 5).c_str());
        c.el = verification_detail::parse(l1, l2);
        std::istringstream rest(l2.substr(69));
        double start, stop, step;
        rest >> start >> stop >> step;
        c.asked = moments(start, stop, step);
        cases.push_back(c);
    }
    std::ifstream out(fixture("tcppver.out"));
    std::string line;
    size_t n = 0;
    while (std::getline(out, line)) {
        if (line.find("xx") != std::string::npos) {
            n++;
            continue;
        }
        std::istringstream in(line);
        Case::Row row;
        if (n > 0 && n <= cases.size() && in >> row.t >> row.r[0] >> row.r[1] >> row.r[2])
            cases[n - 1].listed.push_back(row);
    }
    // A set refused at its epoch gets the previous case's last position
    // printed again as its only row: it lists nothing.
    for (size_t i = 1; i < cases.size(); i++) {
        std::vector<Case::Row> &l = cases[i].listed, &prev = cases[i - 1].listed;
        if (l.size() == 1 && !prev.empty()
            && std::memcmp(l[0].r, prev.back().r, sizeof l[0].r) == 0)
            l.clear();
    }
    return cases;
}

void load_globals(const ElementSet &el)
{
    epoch = el.epoch;
    xmo = el.xmo;
    xnodeo = el.xnodeo;
    omegao = el.omegao;
    eo = el.eo;
    xincl = el.xincl;
    xno = el.xno;
    xndt2o = el.xndt2o;
    xndd6o = el.xndd6o;
    bstar = el.bstar;
    iflag = 1;
}

// Runs sgp4 and returns what it printed when it failed; "" when it did not.
std::string failure_of(double tsince)
{
    testing::internal::CaptureStdout();
    bool failed = false;
    try {
        sgp4(tsince);
    } catch (const Reset &) {
        failed = true;
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return failed ? out : "";
}

class DeepTest : public testing::Test {
protected:
    void SetUp() override
    {
        xj3 = -2.53881e-06;
        xj4 = -1.65597e-06;
    }
    void TearDown() override
    {
        if (deep_model())
            set_deep_model(false);
    }
};

TEST_F(DeepTest, VerificationSetDeepSpaceCases)
{
    std::vector<Case> cases = verification_cases();
    ASSERT_FALSE(cases.empty());
    int deep_cases = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.satnum));
        if (!DeepSpace::applies(c.el))
            continue;
        deep_cases++;
        ASSERT_LE(c.listed.size(), c.asked.size());
        std::optional<Sgp4Model> m = Sgp4Model::make(c.el, true);
        // Where the reference stops, the product refuses.
        if (c.listed.size() < c.asked.size()) {
            double t = c.asked[c.listed.size()];
            load_globals(c.el);
            set_deep_model(true);
            EXPECT_EQ(failure_of(t), "ELEMENTS OUT OF RANGE\n") << "t " << t;
            set_deep_model(false);
        }
        if (c.listed.empty()) {
            EXPECT_FALSE(m) << "the reference lists nothing";
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->is_deep());
        DeepCache cache;
        double worst = 0;
        for (size_t i = 0; i < c.listed.size(); i++) {
            const Case::Row &row = c.listed[i];
            ASSERT_NEAR(row.t, c.asked[i], 1e-6);
            double r[3];
            ASSERT_TRUE(m->propagate(row.t, r, nullptr, &cache)) << "t " << row.t;
            double d = std::hypot(r[0] * xkmper - row.r[0], r[1] * xkmper - row.r[1],
                                  r[2] * xkmper - row.r[2]);
            worst = std::fmax(worst, d);
            EXPECT_LT(d, 0.1) << "t " << row.t;
        }
        RecordProperty("worst_km_" + std::to_string(c.satnum), std::to_string(worst));
        if (c.listed.size() < c.asked.size()) {
            double r[3];
            double t = c.asked[c.listed.size()];
            EXPECT_FALSE(m->propagate(t, r)) << "the reference stops before t " << t;
        }
    }
    EXPECT_GT(deep_cases, 0);
}

// Elements as typed with the element commands: degrees, rev/day.
ElementSet typed(double i, double raan, double e, double aop, double ma, double mm, double b)
{
    return typed_elements(i, raan, e, aop, ma, mm, b, 2461030.5 * xmnpda);   // 2026 Jan 1 0h
}

const ElementSet molniya = typed(63.4, 300, .72, 270, 10, 2.00612345, 1e-4);   // 12 h resonance
const ElementSet geo = typed(0.05, 80, .0003, 310, 48, 1.0027, 1e-4);           // 24 h resonance
const ElementSet gps = typed(55, 320, .005, 266, 93, 2.0056, 1e-4);             // no resonance, e < 0.5
const ElementSet leo = typed(51.6, 200, .0005, 90, 270, 15.5, 2e-4);

bool same_position(const Sgp4Model &a, const Sgp4Model &b, double t)
{
    double ra[3], rb[3];
    return a.propagate(t, ra) && b.propagate(t, rb)
        && std::memcmp(ra, rb, sizeof ra) == 0;
}

// The deep-space model needs DEEP and a recovered period of 225 minutes or
// more; 6.4 rev/day is 225 minutes before the recovery, which lengthens the
// period below the critical inclination and shortens it above.
TEST_F(DeepTest, ModelChoice)
{
    const struct {
        const char *what;
        ElementSet el;
        bool deep;
        bool expect_deep;
    } cases[] = {
        {"Molniya-like, DEEP off", molniya, false, false},
        {"Molniya-like, DEEP on", molniya, true, true},
        {"geostationary, DEEP on", geo, true, true},
        {"near-Earth, DEEP on", leo, true, false},
        {"225 minutes, equatorial", typed(0, 0, .001, 0, 0, 6.4, 0), true, true},
        {"225 minutes, polar", typed(90, 0, .001, 0, 0, 6.4, 0), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Sgp4Model> m = Sgp4Model::make(c.el, c.deep);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->is_deep(), c.expect_deep);
        // A set that stays near-Earth propagates exactly as without DEEP.
        if (!c.expect_deep) {
            std::optional<Sgp4Model> plain = Sgp4Model::make(c.el);
            ASSERT_TRUE(plain);
            for (double t : {0.0, 97.3, -1440.0, 10080.0})
                EXPECT_TRUE(same_position(*m, *plain, t)) << "t " << t;
        }
    }
}

// With a cache the integrator continues from the nearest kept state; the
// positions are the same bits as those integrated from the epoch (a new
// cache for each call), whatever the order of the moments, far past the
// states a cache keeps, with one cache serving models in turn, and with the
// thread's own when the call brings none.
TEST_F(DeepTest, CacheChangesNoResult)
{
    ElementSet geo_nodrag = geo, geo_other = geo;
    geo_nodrag.bstar = geo_other.bstar = 0;
    geo_other.xnodeo += 1;
    std::optional<Sgp4Model> models[] = {Sgp4Model::make(molniya, true),
                                         Sgp4Model::make(geo_nodrag, true),
                                         Sgp4Model::make(geo_other, true)};
    for (auto &m : models) {
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->is_deep());
    }
    std::vector<double> moments = {0, 1, 719.9, 720, 720.1, 1440, 43200, 43199, 721, -1,
                                   -720, -1439.5, -43200, -10, 5000, 4999.9, 100000, 0};
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> jump(-3000, 3000);
    double t = 20000;
    for (int i = 0; i < 200; i++)
        moments.push_back(t += jump(rng));
    // Some 87 years on, near the integrator's reach, and back.
    for (double far : {4.6e7, 4.6e7 + 3000, 4.5e7, 4.6e7 + 1000, -4.0e7, -4.0e7 + 5000, 20.0})
        moments.push_back(far);
    DeepCache shared;
    DeepCache own[3];
    for (size_t i = 0; i < moments.size(); i++) {
        double tm = moments[i];
        for (int k = 0; k < 3; k++) {
            if (k == 0 && std::fabs(tm) > 1e6)
                continue;   // the drag of the Molniya-like set has ended its domain
            SCOPED_TRACE("model " + std::to_string(k) + " t " + std::to_string(tm));
            double fresh[3], a[3], b[3], c[3];
            DeepCache epoch_only;
            ASSERT_TRUE(models[k]->propagate(tm, fresh, nullptr, &epoch_only));
            ASSERT_TRUE(models[k]->propagate(tm, a, nullptr, &own[k]));
            ASSERT_TRUE(models[k]->propagate(tm, b, nullptr, &shared));
            ASSERT_TRUE(models[k]->propagate(tm, c));
            EXPECT_EQ(std::memcmp(fresh, a, sizeof a), 0);
            EXPECT_EQ(std::memcmp(fresh, b, sizeof b), 0);
            EXPECT_EQ(std::memcmp(fresh, c, sizeof c), 0);
        }
    }
}

// The integrator reaches 65,535 steps of 720 minutes (89 years) either
// way; moments that are no numbers are refused by every model.
TEST_F(DeepTest, DomainEdges)
{
    ElementSet geo_nodrag = geo;
    geo_nodrag.bstar = 0;
    std::optional<Sgp4Model> g = Sgp4Model::make(geo_nodrag, true), m = Sgp4Model::make(molniya, true),
                             p = Sgp4Model::make(gps, true);
    ASSERT_TRUE(g && m && p);
    const double reach = 65535 * 720.0;
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const Sgp4Model &model;
        double t;
        bool ok;
    } cases[] = {
        {*g, reach + 719, true},
        {*g, reach + 720, false}, {*g, -(reach + 720), false}, {*g, 1e300, false},
        {*g, nan, false}, {*m, nan, false}, {*p, nan, false}, {*g, -inf, false}, {*p, inf, false},
    };
    for (const auto &c : cases) {
        double r[3] = {1, 2, 3};
        EXPECT_EQ(c.model.propagate(c.t, r), c.ok) << "t " << c.t;
        if (!c.ok) {
            EXPECT_TRUE(r[0] == 1 && r[1] == 2 && r[2] == 3) << "t " << c.t;
        }
    }
}

// DEEP changes the program-wide propagation at its next use, in both
// directions, and leaves near-Earth sets as they were.
TEST_F(DeepTest, ToggleReinitialisesTheProgramWideSet)
{
    const double t = 10080;
    for (const ElementSet &el : {molniya, gps, leo}) {
        std::optional<Sgp4Model> near = Sgp4Model::make(el), deep = Sgp4Model::make(el, true);
        ASSERT_TRUE(near && deep);
        double rn[3], rd[3];
        ASSERT_TRUE(near->propagate(t, rn) && deep->propagate(t, rd));
        load_globals(el);
        for (bool on : {false, true, false}) {
            if (deep_model() != on)
                set_deep_model(on);
            ASSERT_EQ(failure_of(t), "");
            const double *want = on ? rd : rn;
            EXPECT_EQ(std::memcmp(sat, want, sizeof sat), 0) << "DEEP " << on;
            EXPECT_EQ(current_model().is_deep(), on && deep->is_deep());
        }
    }
}

} // namespace
