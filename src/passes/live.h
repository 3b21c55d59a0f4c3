// TRACK's values: what the observer sees of a satellite at one moment, and
// when a rig's frequency needs a new command. Pure: no I/O, no
// program-wide state.
#pragma once

#include <cmath>

#include "passes/passes.h"

// One moment of the satellite for the site, with its radio frequencies.
struct LiveSample {
    bool ok = false;           // the model reached the moment
    double az = 0, el = 0;     // degrees
    double range_km = 0;
    double rdot_kms = 0;       // range rate, positive receding
    bool sunlit = false;
    double down_hz = NAN;      // the downlink as heard; NAN without one
    double up_hz = NAN;        // the uplink to send; NAN without one
};

// The satellite of target at moment t (minutes since Julian date 0, UTC),
// the site turned by UT1 = UTC + dut1 (seconds); nominal frequencies at the
// satellite in Hz, 0 for none.
LiveSample live_sample(const PassTarget &target, const Site &o, double t, double down_hz,
                       double up_hz, double dut1);

// When one VFO of a rig gets a new frequency. A command goes out when the
// frequency the rig would hold at the moment a new command takes effect is
// more than step_hz from the ideal, and at most one every gap_s. The value
// sent is the ideal a little after the moment it takes effect (hold_s, half
// the shortest gap), so that over the time it is held it lies on either
// side of the ideal rather than behind it.
class VfoTuner {
public:
    static constexpr double step_hz = 25;
    static constexpr double gap_s = 0.25;
    static constexpr double hold_s = gap_s / 2;

    // now: seconds on any steady clock; lead_s: seconds until a command
    // sent now takes effect; ideal(s): the ideal frequency at seconds s.
    // True with the value to send when a command is due.
    template <class Ideal>
    bool due(double now, double lead_s, const Ideal &ideal, double &value) const
    {
        if (now - last_t_ < gap_s)
            return false;
        double at = now + lead_s;
        double want = ideal(at);
        if (!std::isfinite(want))
            return false;
        if (std::isfinite(held_) && std::fabs(want - held_) <= step_hz)
            return false;
        value = ideal(at + hold_s);
        return std::isfinite(value);
    }
    // The command with value went out at now.
    void sent(double now, double value)
    {
        last_t_ = now;
        held_ = value;
    }
    // The command sent at now failed: the rig's value is unknown, and the
    // next command waits its turn as after any other.
    void failed(double now)
    {
        last_t_ = now;
        held_ = NAN;
    }

private:
    double last_t_ = -1e300;
    double held_ = NAN;
};
