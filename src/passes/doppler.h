// The downlink's Doppler shift over a pass: at its ends and its greatest
// rate. No I/O and no program-wide state.
#pragma once

#include "astro/astro.h"
#include "passes/passes.h"

struct PassDoppler {
    bool known = false;       // false: no downlink frequency, or the model failed
    double aos_hz = 0;        // the shift heard at AOS, Hz (positive: approaching)
    double los_hz = 0;        // at LOS
    double rate_hz_s = 0;     // the greatest size of its rate over the pass, Hz/s
};

// The range rate of target seen from o at moment t (minutes since JD 0,
// UTC), with the site turned by UT1 = UTC + dut1 (seconds), km/s; false
// where the model fails.
bool range_rate_at(const PassTarget &target, const Site &o, double t, double dut1, double &rdot_kms);

// The Doppler of the downlink f_hz at the satellite over pass p, the site
// turned as range_rate_at turns it; unknown for f_hz of 0.
PassDoppler pass_doppler(const PassTarget &target, const Site &o, const Pass &p, double f_hz,
                         double dut1);
