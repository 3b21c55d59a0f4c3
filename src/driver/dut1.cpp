// DUT1 and PRECISE: UT1 - UTC for the reductions to the site, and the
// switch that makes SUN and MOON answer from the precise positions.
#include "driver/dut1.h"

#include "astro/ephem.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double max_dut1 = 0.9;   // seconds: IERS keeps |UT1 - UTC| below this

double dut1 = 0.0;
bool precise = false;

} // namespace

double dut1_seconds()
{
    return dut1;
}

bool precise_on()
{
    return precise;
}

std::string show_precise_line()
{
    char b[96];
    snprintf(b, sizeof b, "ephemeris PRECISE %s  DUT1 %.3f s  (%s)", precise ? "on" : "off",
             dut1 + 0.0, ephemeris_source());
    return b;
}

void setdut1()
{
    double v = number_arg();
    if (!(std::fabs(v) <= max_dut1))
        fail("DUT1 IS -0.9 TO 0.9\n");
    dut1 = v;
}

void setprecise()
{
    precise = toggle_arg(precise);
}
