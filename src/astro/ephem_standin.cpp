// Stand-in: the short theory's directions at mean distances.
#include "astro/ephem.h"

// Scales a unit direction by a fixed distance in km; the unnamed DUT1 has no effect, and no t
// fails.
bool body_position(Body b, double t, double, double out_km[3])
{
    double v[3];
    double dist = 149597870.7;
    if (b == Body::sun) {
        sunpos(v, t);
    } else {
        moonpos(v, t);
        dist = 384400.0;
    }
    for (int i = 0; i < 3; i++)
        out_km[i] = v[i] * dist;
    return true;
}

void site_position(const Site &o, double t, double dut1, double out_km[3])
{
    // t is in minutes but dut1 in seconds: 0.6 s adds 0.01.
    double th = gmst(t + dut1 / 60.0) + o.obslon;
    out_km[0] = o.obsrho * std::cos(th) * xkmper;
    out_km[1] = o.obsrho * std::sin(th) * xkmper;
    out_km[2] = -o.obsmz * xkmper;
}

// Zero takes UT1 as equal to UTC.
double dut1_seconds()
{
    return 0;
}
