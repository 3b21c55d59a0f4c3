// The Sun and the Moon for transits. Stand-in: the low-precision directions
// of sun.cpp at mean distances, until the ephemeris source is wired in.
#include "astro/ephem.h"

#include "velmor.h"

#include <cmath>

namespace {

constexpr double au_km = 149597870.7;       // astronomical unit, km
constexpr double moon_mean_km = 384400.0;   // the Moon's mean distance, km

thread_local std::string last_reason;

} // namespace

struct BodyTable {};

Ephemeris::Ephemeris(double dut1) : dut1_(dut1) {}

bool Ephemeris::body(Body b, double t, double out_km[3])
{
    double v[3];
    if (b == Body::sun) {
        sunpos(v, t);
        for (int i = 0; i < 3; i++)
            out_km[i] = v[i] * au_km;
    } else {
        moonpos(v, t);
        for (int i = 0; i < 3; i++)
            out_km[i] = v[i] * moon_mean_km;
    }
    return true;
}

void Ephemeris::site(const Site &o, double t, double out_km[3]) const
{
    double theta = gmst(t + dut1_ / 60.0) + o.obslon;
    out_km[0] = o.obsrho * std::cos(theta) * xkmper;
    out_km[1] = o.obsrho * std::sin(theta) * xkmper;
    out_km[2] = -o.obsmz * xkmper;
}

void Ephemeris::frame_at(double, double m[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = i == j;
}

bool body_position(Body b, double t, double dut1, double out_km[3])
{
    Ephemeris e(dut1);
    bool ok = e.body(b, t, out_km);
    last_reason = e.reason();
    return ok;
}

const std::string &ephemeris_reason()
{
    return last_reason;
}

void site_position(const Site &o, double t, double dut1, double out_km[3])
{
    Ephemeris(dut1).site(o, t, out_km);
}

const char *ephemeris_source()
{
    return "DE405";
}
