// The precise Sun and Moon: against an oracle made independently of the
// program (tests/oracle/ephem_oracle.py: DE405 summed with numpy, Skyfield's
// leap seconds, UT1 and TEME, the light time iterated to convergence), the
// fast path against the single positions, and the edges of the data.
#include "astro/ephem.h"
#include "astro/ephem_detail.h"
#include "driver/dut1.h"
#include "util/util.h"
#include "velmor.h"

#include "unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double arcsec = 1 / 206264.806;   // radians

struct Case {
    int y, mo, d, h, mi;
    double sec, dut1, lat, lon, height;   // s, s, degrees, degrees, km
    double moon[3], sun[3], site[3];      // TEME, km
    double moon_azel[2], sun_azel[2];     // from the site, degrees
};

// The oracle's lines for these moments and sites: both sides of the leap
// second at the end of 2016, DUT1 at its limits, sites from pole to pole,
// 1975 to the table's last months.
const Case oracle[] = {
    {1975, 3, 10, 4, 12, 30.5, 0.1, 40, -105, 1.6, {302386.215950, -260416.996979, -75730.512856},
     {145813219.842960, -26099046.391030, -11311645.323102}, {-2831.207676, 3991.847437, 4079.014032},
     {333.315670, -58.714913}, {299.705523, -36.420672}},
    {1999, 8, 11, 11, 3, 0, 0.35, 48.3, 10.9, 0.5, {-278732.207118, 226552.020212, 101714.194210},
     {-113304427.733160, 92450258.666698, 40081683.898427}, {-3064.519770, 2946.428263, 4739.505487},
     {171.487160, 56.741932}, {171.768575, 56.803621}},
    {2016, 12, 31, 23, 59, 59, 0.59, -33.9, 18.4, 0, {260885.831754, -272656.919642, -103493.403510},
     {27455783.093298, -132599475.599681, -57476256.077803}, {-2588.314582, 4624.373393, -3537.245348},
     {198.064003, -39.578993}, {161.179181, -30.706072}},
    {2017, 1, 1, 0, 0, 1, -0.41, -33.9, 18.4, 0, {260888.002330, -272654.903288, -103492.803986},
     {27455872.371763, -132599459.960911, -57476249.304622}, {-2588.651790, 4624.184638, -3537.245348},
     {198.059582, -39.580025}, {161.174940, -30.704966}},
    {2018, 1, 21, 3, 34, 27.3, 0.21, 40, -105, 1.6, {383066.651268, -80474.066667, -55410.212767},
     {75909495.037252, -115736578.418232, -50169488.360297}, {1747.957977, 4571.129595, 4079.014032},
     {258.015108, 0.759911}, {276.922583, -39.828464}},
    {2026, 1, 1, 0, 0, 0, 0, 0, 0, 0, {142164.357680, 290436.686249, 160545.235893},
     {26977472.344018, -132677354.062517, -57518712.005395}, {-1179.925385, 6268.046560, -0.000000},
     {309.690935, 45.154791}, {181.958750, -66.969492}},
    {2026, 8, 12, 17, 46, 0, -0.9, 42.5, -3.7, 0.7, {-281592.306238, 213582.823101, 98785.617812},
     {-116184470.089567, 89330600.853738, 38725283.643598}, {-3389.007404, -3271.139599, 4287.187643},
     {275.915246, 15.956210}, {275.511480, 16.105074}},
    {2031, 5, 21, 7, 15, 42.25, 0.9, 78.2, 15.6, 0.05, {199754.395460, 318674.560361, 136768.028361},
     {75541231.380565, 120382773.695525, 52180704.049958}, {1306.384857, 74.676556, 6221.589815},
     {121.099037, 25.649410}, {121.092037, 26.646894}},
    {2045, 2, 16, 23, 55, 0, -0.2, -45, 170, 2, {344769.209400, -191202.924753, -85031.751197},
     {126324754.025694, -70425280.017360, -30525618.985524}, {3257.530227, -3132.076603, -4488.762622},
     {25.789041, 54.276280}, {25.444794, 54.599191}},
    {2059, 12, 1, 18, 0, 0, 0.6, -89.9, 0, 2.8, {-341636.176181, -195385.618428, -73639.904439},
     {-51570392.222312, -126822895.648126, -54966526.438224}, {10.540911, -3.708600, -6359.542563},
     {229.134975, 9.635483}, {267.214974, 21.867742}},
};

double moment(int y, int mo, int d, int h, int mi, double sec)
{
    return julday(y, mo - 1, d) * xmnpda - 720.0 + h * 60 + mi + sec / 60;
}

// Sets the program-wide site through LAT, LON and HEIGHT, and returns it.
Site set_site(double lat, double lon, double height)
{
    auto num = [](double v) { return std::to_string(v); };
    run_handler(setlat, {num(lat)}, false, false);
    run_handler(setlon, {num(lon)}, false, false);
    run_handler(seth, {num(height)}, false, false);
    return site();
}

double angle(const double a[3], const double b[3])
{
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]),
                      a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

double distance(const double a[3], const double b[3])
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

} // namespace

// Geocentric and seen from the site, within 0.1" of the oracle (the aim;
// 1" is the need); the site within 20 m (the oracle's site stands on WGS 84,
// ours on WGS 72: metres apart, a thousandth of an arcsecond at the Moon).
TEST(Ephemeris, AgreesWithTheOracle)
{
    for (const Case &c : oracle) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        double t = moment(c.y, c.mo, c.d, c.h, c.mi, c.sec);
        Site o = set_site(c.lat, c.lon, c.height);
        double moon[3], sun[3], here[3];
        ASSERT_TRUE(body_position(Body::moon, t, c.dut1, moon)) << ephemeris_reason();
        ASSERT_TRUE(body_position(Body::sun, t, c.dut1, sun)) << ephemeris_reason();
        site_position(o, t, c.dut1, here);
        EXPECT_LT(distance(here, c.site), 0.020);
        EXPECT_LT(angle(moon, c.moon) / arcsec, 0.1);
        EXPECT_LT(angle(sun, c.sun) / arcsec, 0.1);
        EXPECT_LT(distance(moon, c.moon), 0.1);   // km
        for (int b = 0; b < 2; b++) {
            const double *mine = b ? sun : moon, *theirs = b ? c.sun : c.moon;
            double a[3], e[3];
            for (int i = 0; i < 3; i++) {
                a[i] = mine[i] - here[i];
                e[i] = theirs[i] - c.site[i];
            }
            EXPECT_LT(angle(a, e) / arcsec, 0.1) << (b ? "Sun" : "Moon") << " from the site";
            BodySky v;
            ASSERT_TRUE(Ephemeris(c.dut1).sky(b ? Body::sun : Body::moon, o, t, v));
            const double *azel = b ? c.sun_azel : c.moon_azel;
            double u[3] = {std::cos(v.el) * std::cos(v.az), std::cos(v.el) * std::sin(v.az), std::sin(v.el)};
            double w[3] = {std::cos(azel[1] * de2ra) * std::cos(azel[0] * de2ra),
                           std::cos(azel[1] * de2ra) * std::sin(azel[0] * de2ra), std::sin(azel[1] * de2ra)};
            EXPECT_LT(angle(u, w) / arcsec, 0.1) << (b ? "Sun" : "Moon") << " in the sky";
            EXPECT_NEAR(v.range_km, std::hypot(e[0], e[1], e[2]), 0.1);
        }
    }
}

// The fast path gives what the single calls give, across hours, days and
// the leap second, for either DUT1: the day's interpolated frame of the
// shorter nutation series against the full series' frame of each moment.
TEST(Ephemeris, FastPathMatchesSingleCalls)
{
    Site o = set_site(40, -105, 1.6);
    for (double dut1 : {-0.9, 0.45}) {
        Ephemeris e(dut1);
        ASSERT_TRUE(e.ok()) << e.reason();
        double t0 = moment(2016, 12, 31, 22, 0, 0);
        for (double t = t0; t < t0 + 3000; t += 7.3) {
            for (Body b : {Body::moon, Body::sun}) {
                double fast[3], single[3];
                ASSERT_TRUE(e.body(b, t, fast));
                ASSERT_TRUE(body_position(b, t, dut1, single));
                EXPECT_LT(angle(fast, single) / arcsec, 0.003) << t;
            }
            double fs[3], ss[3];
            e.site(o, t, fs);
            site_position(o, t, dut1, ss);
            EXPECT_LT(distance(fs, ss), 1e-6);
        }
    }
}

// The same over whole years, where the shorter series errs most (2059)
// and where UTC still drifted against TAI through each day (1968, by 2.6 ms
// a day: 0.0014" of the Moon's motion if the day kept its first TT - UTC).
// The bounds sit a little above what is measured, far inside the 0.01"
// the fast path may spend; only the turn differs, so the distance keeps to
// a metre.
TEST(Ephemeris, FastPathKeepsItsBudgetOverYears)
{
    const struct {
        int year;
        double bound;   // arcseconds
    } years[] = {{1968, 0.0012}, {2059, 0.002}};
    for (auto [year, bound] : years) {
        Ephemeris e(0.2);
        double t0 = moment(year, 1, 1, 0, 0, 0), worst = 0;
        for (double t = t0; t < t0 + 365 * 1440.0; t += 97.3) {
            for (Body b : {Body::moon, Body::sun}) {
                double fast[3], single[3];
                ASSERT_TRUE(e.body(b, t, fast)) << e.reason();
                ASSERT_TRUE(e.body_exact(b, t, single)) << e.reason();
                worst = std::max(worst, angle(fast, single) / arcsec);
                ASSERT_NEAR(std::hypot(fast[0], fast[1], fast[2]), std::hypot(single[0], single[1], single[2]),
                            0.001)
                    << year << " " << t;
            }
        }
        EXPECT_LT(worst, bound) << year;
    }
}

// DUT1 turns the site by the Earth's rotation in that time: 0.9 s is
// 13.5" of longitude, 420 m at the equator; the bodies move only through
// the equation of the equinoxes' dependence on UT1, far below 0.001".
TEST(Ephemeris, Dut1TurnsTheSite)
{
    Site o = set_site(0, 0, 0);
    double t = moment(2026, 3, 1, 12, 0, 0);
    double a[3], b[3], ma[3], mb[3];
    site_position(o, t, 0, a);
    site_position(o, t, 0.9, b);
    EXPECT_NEAR(distance(a, b), 0.9 * 7.2921150e-5 * 6378.135, 0.001);
    ASSERT_TRUE(body_position(Body::moon, t, 0, ma));
    ASSERT_TRUE(body_position(Body::moon, t, 0.9, mb));
    EXPECT_LT(angle(ma, mb) / arcsec, 0.001);
}

// Outside the table's years, and before the leap seconds begin, there is
// no position, and the reason names the years covered.
TEST(Ephemeris, RefusesMomentsOutsideTheTable)
{
    const std::string covered = "THE EPHEMERIS COVERS 1960 JAN 1 TO 2060 JAN 29";
    double km[3] = {1, 2, 3};
    for (double t : {moment(1959, 12, 31, 23, 0, 0), moment(2060, 1, 30, 0, 0, 0), moment(1900, 1, 1, 0, 0, 0),
                     moment(3000, 1, 1, 0, 0, 0)}) {
        EXPECT_FALSE(body_position(Body::moon, t, 0, km)) << t;
        EXPECT_EQ(ephemeris_reason(), covered);
    }
    EXPECT_TRUE(body_position(Body::sun, moment(1960, 1, 1, 0, 30, 0), 0, km)) << ephemeris_reason();
    EXPECT_TRUE(body_position(Body::sun, moment(2060, 1, 29, 23, 0, 0), 0, km)) << ephemeris_reason();
    EXPECT_EQ(ephemeris_reason(), "");
}

// A directory that is no table, and one that holds some other table, are
// refused with a reason, not read.
TEST(Ephemeris, RefusesWhatIsNoDe405Table)
{
    std::string why;
    EXPECT_EQ(de405_load("/nonexistent/DE405", why), nullptr);
    EXPECT_EQ(why, "CAN'T READ /nonexistent/DE405");
    EXPECT_EQ(de405_load("/usr/share/casacore/data/ephemerides/DE200", why) != nullptr, false);
}

// Threads, each with an Ephemeris of its own, the first of them loading the
// table: every one gets what a lone thread gets, bit for bit (tools/tsan.sh
// runs this under ThreadSanitizer).
TEST(Ephemeris, ThreadsShareOnlyTheTable)
{
    const double t0 = moment(2027, 3, 1, 0, 0, 0);
    auto positions = [&](int k) {
        Ephemeris e(0.1 * k);
        std::vector<double> v;
        for (int i = 0; i < 400; i++) {
            double km[3];
            e.body(i % 2 ? Body::sun : Body::moon, t0 + i * 1.7, km);
            v.insert(v.end(), km, km + 3);
        }
        return v;
    };
    std::vector<std::vector<double>> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&, k] { got[k] = positions(k); });
    for (auto &th : threads)
        th.join();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(got[k], positions(k)) << "thread " << k;
}

// SHOW's line follows the settings; a DUT1 that rounds to 0 shows as 0.000.
TEST(Ephemeris, ShowLine)
{
    EXPECT_EQ(show_precise_line(), "ephemeris PRECISE off  DUT1 0.000 s  (DE405)");
    run_handler(setdut1, {"-0.0004"}, false, true);
    EXPECT_EQ(show_precise_line(), "ephemeris PRECISE off  DUT1 0.000 s  (DE405)");
    run_handler(setdut1, {"-0.4567"}, false, true);
    run_handler(setprecise, {}, false, true);
    EXPECT_EQ(show_precise_line(), "ephemeris PRECISE on  DUT1 -0.457 s  (DE405)");
    EXPECT_EQ(dut1_seconds(), -0.4567);
    run_handler(setdut1, {"0.9000001"}, true, false);
    EXPECT_EQ(dut1_seconds(), -0.4567);
    run_handler(setprecise, {"OFF"}, false, true);
    run_handler(setdut1, {"0"}, false, true);
    EXPECT_FALSE(precise_on());
}
