// The night at a site: the Sun's elevation, and the dusk and dawn that
// TONIGHT takes, at a mid-latitude site, in the polar night and under the
// midnight Sun.
#include "astro/astro.h"
#include "astro/night.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Site at(double lat_deg, double lon_deg)
{
    return {lon_deg * de2ra, std::sin(lat_deg * de2ra), std::cos(lat_deg * de2ra), 0, 0, 0};
}

// Minutes since Julian date 0 of a UT date and time.
double ut(int y, int m, int d, int h, int min)
{
    return julday(y, m, d) * 1440.0 - 720 + h * 60 + min;
}

constexpr double second = 1.0 / 60;   // minutes

} // namespace

TEST(Night, SunElevationMatchesSunCommand)
{
    // SUN 1992 JAN 4 1830 at LAT 40 LON -75 says el=24.
    EXPECT_NEAR(sun_elevation(at(40, -75), ut(1992, 0, 4, 18, 30)) * ra2de, 24, 0.5);
}

TEST(Night, DuskAndDawnAreWhereTheSunCrossesTheLimit)
{
    const double limit = -6 * de2ra;
    struct Row {
        const char *where;
        double lat, lon, t0;
        bool dark_at_t0;
        double hours_min, hours_max;   // the night's length
    } rows[] = {
        {"Denver, noon MST", 40, -105, ut(2018, 0, 21, 19, 0), false, 13, 13.4},
        {"Denver, 0400 MST", 40, -105, ut(2018, 0, 22, 11, 0), true, 2.5, 3},
        {"Helsinki, midsummer", 60, 25, ut(2018, 5, 21, 9, 0), false, 1, 2},
        {"Sydney, midsummer", -33.9, 151.2, ut(2018, 0, 1, 2, 0), false, 8.5, 9.5},
    };
    for (const Row &r : rows) {
        Site o = at(r.lat, r.lon);
        Night n = find_night(o, r.t0, limit);
        ASSERT_TRUE(n.found && n.dawn_found) << r.where;
        EXPECT_EQ(n.dusk == r.t0, r.dark_at_t0) << r.where;
        if (!r.dark_at_t0) {
            EXPECT_GE(sun_elevation(o, n.dusk - second), limit) << r.where;
            EXPECT_LT(sun_elevation(o, n.dusk), limit) << r.where;
        }
        EXPECT_LT(sun_elevation(o, n.dawn - second), limit) << r.where;
        EXPECT_GE(sun_elevation(o, n.dawn), limit) << r.where;
        double hours = (n.dawn - n.dusk) / 60;
        EXPECT_GE(hours, r.hours_min) << r.where;
        EXPECT_LE(hours, r.hours_max) << r.where;
    }
}

TEST(Night, PolarNightAndMidnightSun)
{
    const double limit = -6 * de2ra;
    Site svalbard = at(78.2, 15.6);
    // Midwinter: below -6 degrees all day, with no rise within a day.
    Night winter = find_night(svalbard, ut(2018, 11, 21, 12, 0), limit);
    EXPECT_TRUE(winter.found);
    EXPECT_EQ(winter.dusk, ut(2018, 11, 21, 12, 0));
    EXPECT_FALSE(winter.dawn_found);
    EXPECT_EQ(winter.dawn, winter.dusk + 1440);
    // Midsummer: never below.
    EXPECT_FALSE(find_night(svalbard, ut(2018, 5, 21, 12, 0), limit).found);
    // A deeper limit finds no night at Helsinki at midsummer either.
    EXPECT_FALSE(find_night(at(60, 25), ut(2018, 5, 21, 9, 0), -12 * de2ra).found);
}
