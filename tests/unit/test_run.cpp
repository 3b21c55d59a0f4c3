// RUN's quick test below the horizon changes no byte: random near-Earth
// sets, sites and windows, decaying ones among them, give the same table
// (rows, date lines, ELEMENTS OUT OF RANGE at the same step, what PRINT?
// reads) with the quick test as with the design's propagation at every step.
#include "astro/astro_detail.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include "unit_support.h"

#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(Run, QuickTestBelowTheHorizonChangesNoByte)
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    std::mt19937_64 g(2026);
    auto u = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
    int rows = 0, decayed = 0;
    for (int k = 0; k < 150; k++) {
        char script[1024];
        // A fifth of the sites near a pole; an eighth of the sets with a
        // drag that brings them down within days; some long periods, which
        // the near-Earth model takes with DEEP off.
        double lat = k % 5 == 0 ? u(80, 90) * (g() & 1 ? 1 : -1) : u(-70, 70);
        double mm = k % 7 == 0 ? u(1.5, 6) : u(11, 16.3);
        double e = k % 7 == 0 ? u(0, 0.7) : u(0, 0.05);
        double b = k % 8 == 0 ? u(0.01, 0.5) : u(0, 0.001);
        int day = 10 + (int)(g() % 10);
        snprintf(script, sizeof script,
                 "lat %.4f lon %.4f height %.3f\n"
                 "i %.4f raan %.4f e %.7f aop %.4f ma %.4f\n"
                 "mm %.8f mmdot %.8f b %.6f\n"
                 "epoch 26100.5 offset %s\n"
                 "step %s start 2026 apr %d 0000 stop apr %d 0000\n",
                 lat, u(-180, 180), u(0, 3), u(0, 180), u(0, 360), e, u(0, 360), u(0, 360), mm,
                 k % 8 == 0 ? u(0.001, 0.01) : u(0, 0.0001), b, k % 3 ? "0" : "0002:30",
                 k % 2 ? "0000:10" : "0001", day, day + 1);
        // Each from the Sun's empty cache, whose window the first row chooses.
        run_quick_for_test(false);
        reset_sun_cache();
        std::string design = run_script(script);
        bool printed = pflag;
        run_quick_for_test(true);
        reset_sun_cache();
        std::string quick = run_script(script);
        ASSERT_EQ(quick, design) << script;
        ASSERT_EQ(pflag, printed) << script;
        for (size_t at = design.find(':'); at != std::string::npos; at = design.find(':', at + 1))
            rows++;
        decayed += design.find("ELEMENTS OUT OF RANGE") != std::string::npos;
    }
    // The sets above have rows, and some decay inside their windows.
    EXPECT_GT(rows, 1000);
    EXPECT_GT(decayed, 0);
}

} // namespace
