// SGP4 initialisation and propagation against published figures, the
// density parameters of low perigees, the B* estimate and the refusal of
// element sets and moments outside the model's domain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "sgp4/sgp4.h"
#include "sgp4/sgp4_detail.h"
#include "velmor.h"

namespace {

// Elements as typed with the element commands: degrees, rev/day, rev/day^2.
struct Elements {
    double i, raan, e, aop, ma, mm, mmdot, b;
};

const Elements example_a{51.6, 200, .0005, 90, 270, 15.5, .0001, .0002};
const Elements low_perigee{65, 10, .002, 0, 0, 16.3, 0, .001};    // isimp 1
const Elements eccentric{63.4, 300, .7, 270, 10, 2, 0, 0};        // period 720 min

// Stores the elements with the conversions of the element commands.
void load(const Elements &el)
{
    xincl = el.i * de2ra;
    xnodeo = el.raan * de2ra;
    eo = el.e;
    omegao = el.aop * de2ra;
    xmo = el.ma * de2ra;
    xno = el.mm * twopi / xmnpda;
    xndt2o = el.mmdot * twopi / (xmnpda * xmnpda);
    bstar = el.b;
    iflag = 1;
}

Elements with_b(Elements el, double b)
{
    el.b = b;
    return el;
}

double dist(const double a[3], const double b[3])
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Runs sgp4 and returns what it printed; "" when it did not fail.
std::string failure_of(double tsince)
{
    testing::internal::CaptureStdout();
    std::string what;
    try {
        sgp4(tsince);
    } catch (const Reset &) {
        what = "reset";
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return what.empty() ? "" : out;
}

class Sgp4Test : public testing::Test {
protected:
    void SetUp() override
    {
        xj3 = -2.53881e-06;
        xj4 = -1.65597e-06;
        epoch = xmo = xnodeo = omegao = eo = xincl = xno = xndt2o = xndd6o = bstar = 0;
        iflag = 0;
        sat[0] = sat[1] = sat[2] = 0;
    }

    // Mean motion (rev/day) that puts the perigee of el at height km,
    // found by bisection on the initialisation's own perigee height.
    static Elements with_perigee(Elements el, double height)
    {
        double lo = 15, hi = 16.7;      // perigee falls as mean motion rises
        for (int n = 0; n < 200 && lo < hi; n++) {
            el.mm = 0.5 * (lo + hi);
            load(el);
            sgp4(0);
            if (sgp4_state().perige > height)
                lo = el.mm;
            else
                hi = el.mm;
        }
        load(el);
        return el;
    }
};

TEST_F(Sgp4Test, ExampleACoefficients)
{
    load(example_a);
    sgp4(0);
    const Sgp4State &k = sgp4_state();
    EXPECT_EQ(iflag, 0);
    EXPECT_EQ(k.isimp, 0);
    EXPECT_EQ(k.s4, s);
    EXPECT_EQ(k.qoms24, qoms2t);
    struct Row {
        const char *what;
        double got, want, tol;
    } rows[] = {
        {"xnodp", k.xnodp, 0.06762389, 5e-9},
        {"aodp", k.aodp, 1.0654173, 5e-8},
        {"perige", k.perige, 413.84, 5e-3},
        {"c1", k.c1, 3.417795e-09, 5e-16},
        {"xmdot", k.xmdot, 0.06763152, 5e-9},
        {"omgdot", k.omgdot, 4.486022e-05, 5e-12},
        {"xnodot", k.xnodot, -6.012525e-05, 5e-12},
    };
    for (const Row &r : rows)
        EXPECT_NEAR(r.got, r.want, r.tol) << r.what;
}

TEST_F(Sgp4Test, PublishedPositions)
{
    struct Row {
        const char *what;
        Elements el;
        double tsince;
        double x, y, z;
    } rows[] = {
        {"Example A", example_a, 0, -1.0018139, -0.3627102, -0.0022750},
        {"Example A", example_a, 1440, 1.0149421, 0.3193237, -0.0567717},
        {"Example A, B 0", with_b(example_a, 0), 0, -1.0018139, -0.3627102, -0.0022750},
        {"Example A, B 0", with_b(example_a, 0), 1440, 1.0149651, 0.3192682, -0.0566963},
        {"isimp 1", low_perigee, 0, 1.0129956, 0.1777063, -0.0019250},
        {"isimp 1", low_perigee, 1440, -0.6245440, 0.2895340, 0.7609509},
        {"E .7", eccentric, 0, 0.4796109, -1.4497404, -0.6179766},
    };
    for (const Row &r : rows) {
        load(r.el);
        sgp4(r.tsince);
        EXPECT_NEAR(sat[0], r.x, 5e-8) << r.what << " at " << r.tsince;
        EXPECT_NEAR(sat[1], r.y, 5e-8) << r.what << " at " << r.tsince;
        EXPECT_NEAR(sat[2], r.z, 5e-8) << r.what << " at " << r.tsince;
    }
}

TEST_F(Sgp4Test, KeplerPasses)
{
    load(example_a);
    sgp4(0);
    EXPECT_EQ(sgp4_state().npass, 2) << "Example A";
    load(eccentric);
    sgp4(0);
    EXPECT_EQ(sgp4_state().npass, 4) << "E .7";
}

TEST_F(Sgp4Test, BstarEstimateStays)
{
    load(with_b(example_a, 0));
    sgp4(0);
    EXPECT_NEAR(bstar, 1.747828e-04, 5e-11);
    EXPECT_NEAR(sgp4_state().c1, 2.986858e-09, 5e-16);
    const double estimate = bstar;

    // A new MMDOT re-initialises but keeps the estimate.
    xndt2o *= 2;
    iflag = 1;
    sgp4(0);
    EXPECT_EQ(bstar, estimate);

    // Only a B* of 0 again is estimated anew, from the new MMDOT.
    bstar = 0;
    iflag = 1;
    sgp4(0);
    EXPECT_NEAR(bstar, 2 * estimate, 1e-10);
}

TEST_F(Sgp4Test, NoDragWithoutBstarAndMmdot)
{
    Elements el = example_a;
    el.b = 0;
    el.mmdot = 0;
    load(el);
    sgp4(0);
    const Sgp4State &k = sgp4_state();
    EXPECT_EQ(bstar, 0);
    const double zeros[] = {k.c1, k.xnodcf, k.t2cof, k.t3cof, k.t4cof, k.t5cof,
                            k.d2, k.d3, k.d4, k.omgcof, k.xmcof};
    for (double z : zeros)
        EXPECT_EQ(z, 0);
    EXPECT_NE(k.c4, 0);
    EXPECT_NE(k.c5, 0);

    // The orbit keeps its size: the radius stays within perigee and apogee
    // (plus the short-period terms) for a year either side of the epoch.
    const double slack = 2e-3;  // Earth radii
    for (double t = -525600; t <= 525600; t += 997) {
        sgp4(t);
        double r = std::hypot(sat[0], sat[1], sat[2]);
        EXPECT_GT(r, k.aodp * (1 - eo) - slack) << "t " << t;
        EXPECT_LT(r, k.aodp * (1 + eo) + slack) << "t " << t;
    }
}

TEST_F(Sgp4Test, DensityParametersOfLowPerigees)
{
    auto s4_of = [](double h) { return h / xkmper + 1; };
    auto q_of = [](double h) { return std::pow((120 - h) / xkmper, 4); };
    const Elements i65e003{65, 10, .003, 0, 0, 16.5, 0, .001};
    struct Row {
        const char *what;
        Elements el;
        double height;          // perigee height to solve for, km; 0 = as given
        int isimp;
        double s4, qoms24;      // expected
        double s4tol, qtol;
    } rows[] = {
        {"177.85 km", low_perigee, 0, 1, s, qoms2t, 0, 0},
        {"118.22 km", i65e003, 0, 1, 1.0063065, 2.447487e-08, 5e-8, 5e-14},
        {"90 km", i65e003, 90, 1, 1.0031357, 6.042618e-08, 5e-8, 5e-14},
        {"just below 98 km", i65e003, 98 - 1e-6, 1, s4_of(20), q_of(20), 0, 0},
        {"just above 98 km", i65e003, 98 + 1e-6, 1, s4_of(20 + 1e-6), q_of(20 + 1e-6), 1e-13, 1e-19},
        {"98.5 km", i65e003, 98.5, 1, s4_of(20.5), q_of(20.5), 1e-13, 1e-19},
        {"just below 156 km", i65e003, 156 - 1e-6, 1, s4_of(78 - 1e-6), q_of(78 - 1e-6), 1e-13, 1e-19},
        {"just above 156 km", i65e003, 156 + 1e-6, 1, s, qoms2t, 0, 0},
        {"just below 220 km", i65e003, 220 - 1e-6, 1, s, qoms2t, 0, 0},
        {"just above 220 km", i65e003, 220 + 1e-6, 0, s, qoms2t, 0, 0},
    };
    for (const Row &r : rows) {
        if (r.height != 0)
            with_perigee(r.el, r.height);
        else
            load(r.el);
        sgp4(0);
        const Sgp4State &k = sgp4_state();
        if (r.height != 0) {
            ASSERT_NEAR(k.perige, r.height, 1e-9) << r.what;
        }
        EXPECT_EQ(k.isimp, r.isimp) << r.what;
        EXPECT_NEAR(k.s4, r.s4, r.s4tol) << r.what;
        EXPECT_NEAR(k.qoms24, r.qoms24, r.qtol) << r.what;
    }
    load(low_perigee);
    sgp4(0);
    EXPECT_NEAR(sgp4_state().perige, 177.85, 5e-3);
    load(i65e003);
    sgp4(0);
    EXPECT_NEAR(sgp4_state().perige, 118.22, 5e-3);
}

TEST_F(Sgp4Test, InitialisesOncePerChange)
{
    load(example_a);
    sgp4(1440);
    EXPECT_EQ(iflag, 0);
    const Sgp4State first = sgp4_state();
    const double at1440[3] = {sat[0], sat[1], sat[2]};

    // Same moment, no change: same position, same coefficients.
    sgp4(100);
    sgp4(1440);
    EXPECT_EQ(dist(sat, at1440), 0);

    // A changed element without iflag is not taken into the coefficients.
    xincl = 60 * de2ra;
    sgp4(0);
    EXPECT_EQ(sgp4_state().cosio, first.cosio);

    iflag = 1;
    sgp4(0);
    EXPECT_EQ(iflag, 0);
    EXPECT_DOUBLE_EQ(sgp4_state().cosio, std::cos(60 * de2ra));
}

TEST_F(Sgp4Test, RefusedElementSetsChangeNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char *what;
        std::function<void()> spoil;
    } rows[] = {
        {"E -0.1", [] { eo = -0.1; }},
        {"E 1", [] { eo = 1; }},
        {"E 1.5", [] { eo = 1.5; }},
        {"MM 0", [] { xno = 0; }},
        {"MM -15.5", [] { xno = -xno; }},
        {"MM 100: semi-major axis inside the density sphere", [] { xno = 100 * twopi / xmnpda; }},
        {"MM 1e-300: B* estimate divides by xno c2 = 0", [] { xno = 1e-300; }},
        {"infinite inclination", [inf] { xincl = inf; }},
        {"NaN node", [nan] { xnodeo = nan; }},
        {"NaN MMDOT", [nan] { xndt2o = nan; }},
    };
    for (const Row &r : rows) {
        load(example_a);
        sgp4(0);
        const Sgp4State before = sgp4_state();
        const double pos[3] = {sat[0], sat[1], sat[2]};

        // B 0 with MMDOT set: a B* would be estimated if the set were taken.
        load(with_b(example_a, 0));
        r.spoil();
        EXPECT_EQ(failure_of(0), "ELEMENTS OUT OF RANGE\n") << r.what;
        EXPECT_EQ(iflag, 1) << r.what;
        EXPECT_EQ(bstar, 0) << r.what;
        EXPECT_TRUE(sgp4_state() == before) << r.what;
        EXPECT_EQ(dist(sat, pos), 0) << r.what;

        // Corrected, the set is initialised afresh.
        load(with_b(example_a, 0));
        sgp4(0);
        EXPECT_EQ(iflag, 0) << r.what;
        EXPECT_NEAR(bstar, 1.747828e-04, 5e-11) << r.what;
    }
}

TEST_F(Sgp4Test, RefusesWithoutElements)
{
    EXPECT_EQ(failure_of(0), "ELEMENTS OUT OF RANGE\n") << "before any element set";
    load(example_a);
    sgp4(0);
    xno = 0;    // cleared behind the propagator's back
    EXPECT_EQ(failure_of(0), "ELEMENTS OUT OF RANGE\n") << "xno 0, iflag 0";
}

TEST_F(Sgp4Test, RefusesMomentsOutsideTheModel)
{
    struct Row {
        const char *what;
        Elements el;
        double tsince;
    } rows[] = {
        {"decayed: tempa below 0", with_b(example_a, 0.05), 1e5},
        {"decayed, simplified drag", with_b(low_perigee, 0.5), 1e5},
        {"negative B*: e reaches 1", with_b(low_perigee, -0.5), 5000},
        // e 0 at the critical inclination (3 cos^2 i - 1 exactly 0): c4 is 0,
        // so only the radius shows that the orbit has left the model.
        {"runaway radius", {54.73561031724534, 0, 0, 0, 0, 16.3, 0, -1e100}, 1},
        {"NaN moment", example_a, std::numeric_limits<double>::quiet_NaN()},
        {"infinite moment", example_a, std::numeric_limits<double>::infinity()},
    };
    for (const Row &r : rows) {
        load(r.el);
        sgp4(0);
        const double pos[3] = {sat[0], sat[1], sat[2]};
        EXPECT_EQ(failure_of(r.tsince), "ELEMENTS OUT OF RANGE\n") << r.what;
        EXPECT_EQ(dist(sat, pos), 0) << r.what << ": sat must stay";
        EXPECT_EQ(iflag, 0) << r.what;
    }
}

TEST_F(Sgp4Test, CircularOrbitMatchesNearlyCircular)
{
    Elements circular = example_a;
    circular.e = 0;
    load(circular);
    sgp4(0);
    EXPECT_EQ(sgp4_state().omgcof, 0);
    EXPECT_EQ(sgp4_state().xmcof, 0);

    Elements nearly = example_a;
    nearly.e = 1e-7;
    double worst = 0;   // km
    for (double t = 0; t <= 1440; t += 5) {
        load(circular);
        sgp4(t);
        const double p0[3] = {sat[0], sat[1], sat[2]};
        load(nearly);
        sgp4(t);
        worst = std::fmax(worst, dist(sat, p0) * xkmper);
    }
    EXPECT_LT(worst, 0.1);
}

TEST_F(Sgp4Test, RetrogradeEquatorialOrbitPropagates)
{
    const double incl[] = {180 * de2ra, pi};
    for (double i : incl) {
        load(example_a);
        xincl = i;
        sgp4(1440);
        EXPECT_TRUE(std::isfinite(sgp4_state().xlcof)) << i;
        EXPECT_NEAR(std::hypot(sat[0], sat[1], sat[2]), sgp4_state().aodp, 2e-3) << i;
        EXPECT_NEAR(sat[2], 0, 1e-6) << i;
    }
}

// The quicker propagation follows the C library's to 1e-13 Earth radii over
// every kind of near-Earth orbit (low perigee, eccentric, before and after
// the epoch), and to 1e-11 while a decayed orbit runs away towards a
// parabola; it fails where the other fails.
TEST_F(Sgp4Test, FastPropagationFollowsTheModel)
{
    const Elements decaying{51.6, 40, .0003, 100, 260, 16.2, .012, .2};
    const Elements retro{150, 80, .01, 30, 60, 12, 0, 0};
    const Elements sunsync{98.7, 310, .0012, 45, 315, 14.12, 0, .00008};
    struct Case {
        Elements e;
        bool decays;
    } cases[] = {{example_a, false}, {low_perigee, false}, {eccentric, false},
                 {decaying, true},   {retro, false},      {sunsync, false}};
    for (const auto &[e, decays] : cases) {
        ElementSet el{0, e.ma * de2ra, e.raan * de2ra, e.aop * de2ra, e.e, e.i * de2ra,
                      e.mm * twopi / xmnpda, e.mmdot * twopi / (xmnpda * xmnpda), 0, e.b};
        std::optional<Sgp4Model> m = Sgp4Model::make(el);
        ASSERT_TRUE(m);
        int failed = 0;
        double worst = 0;
        for (double t = -3000; t <= 30000; t += 0.731) {
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            bool ga = m->propagate(t, a), gb = m->propagate_fast(t, b);
            ASSERT_EQ(ga, gb) << "at " << t;
            failed += !ga;
            if (ga)
                worst = std::max(worst, dist(a, b));
        }
        EXPECT_LE(worst, decays ? 1e-11 : 1e-13) << e.i << " " << e.mm;
        EXPECT_EQ(failed > 0, decays) << e.i << " " << e.mm;
    }
}

} // namespace
