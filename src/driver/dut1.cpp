// DUT1 and PRECISE: UT1 - UTC for the reductions to the site, and the
// switch that makes SUN and MOON answer from the precise positions.
#include "driver/dut1.h"

#include "astro/astro.h"
#include "astro/ephem.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "output/output.h"
#include "util/util.h"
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
    char b[64];
    double shown = std::round(dut1 * 1000) / 1000 + 0.0;   // no "-0.000"
    snprintf(b, sizeof b, "ephemeris PRECISE %s  DUT1 %.3f s  (", precise ? "on" : "off", shown);
    Ephemeris e(dut1);
    return b + std::string(ephemeris_source()) + (e.ok() ? "" : ": " + e.reason()) + ")";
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

namespace {

// The precise place of the body under PRECISE: a line in TEXT, a record
// under CSV and JSON; a caution line when there is none.
void precise_place(Body b, double t)
{
    if (!precise)
        return;
    Ephemeris e(dut1);
    BodySky v;
    if (!e.sky(b, site(), t, v)) {
        printf("CAUTION:  NO PRECISE POSITION:  %s\n", e.reason().c_str());
        return;
    }
    if (output_format() != Format::Text) {
        body_record(b == Body::sun ? "SUN" : "MOON", t, v);
        return;
    }
    printf("precise az=%.4f el=%.4f ra=%.4f dec=%.4f\n", v.az * ra2de, v.el * ra2de, v.ra * ra2de,
           v.dec * ra2de);
}

} // namespace

void sun_cmd()
{
    double t = tokmin();
    sun_at(t);
    precise_place(Body::sun, t);
}

void moon_cmd()
{
    double t = tokmin();
    moon_at(t);
    precise_place(Body::moon, t);
}
