// The rotator plan: how an antenna rotator of a given range follows one
// pass. Pure: no I/O, no program-wide state.
#pragma once

#include <functional>
#include <vector>

#include "passes/passes.h"

// A rotator's range as it counts its own angles, degrees, and its speed.
// 0 360 90 is the common rotator; -180 180 90 one that counts from the
// south; 0 450 90 one with an overlap past north; 0 360 180 a flip rotator,
// whose elevation runs on over the zenith to the far horizon.
struct RotatorRange {
    double min_az = 0, max_az = 360, max_el = 90;   // degrees
    double slew = 6;                                // degrees a second
};
// Whether the range is one a rotator can have: min_az < max_az, at most
// 540 degrees wide, within -360 .. 720, max_el 1 .. 180, slew above 0.
bool range_valid(const RotatorRange &r);

// How a pass is followed: in the rotator's plain counting (normal), over
// its overlap (wrap), with the elevation past 90 and the azimuth turned by
// 180 (flip), or with a turn back through the range that the satellite's
// own motion does not ask for (unwind), at the moment unwind_t.
enum class PlanKind { normal, wrap, flip, unwind };

// One sample of the satellite's track: a moment (any unit, increasing),
// azimuth and elevation in degrees.
struct TrackPoint {
    double t, az, el;
};

// For each sample: whether the position is flipped, and the turns of 360
// degrees added to the azimuth. Near the zenith, where the azimuth swings
// fast and matters little, a sample may take another azimuth instead
// (held, hold_az the rotator's azimuth), as long as the antenna then
// points within hold_tolerance degrees of the satellite.
constexpr double hold_tolerance = 1.0;
struct PlanStep {
    bool flipped = false;
    int turns = 0;
    bool held = false;
    double hold_az = 0;
};

struct RotatorPlan {
    PlanKind kind = PlanKind::normal;
    double unwind_t = 0;               // the first unwind's moment
    std::vector<double> t;             // the samples' moments
    std::vector<PlanStep> steps;       // the samples' choices
};

// Chooses, for the samples of one pass (at least one, in time order), the
// representation of each position within the range so that no commanded
// step is larger than the satellite's own step (beyond a small allowance),
// except where the range leaves no other way; then, the fewest steps the
// slew cannot keep up with; then plain counting over the overlap, and the
// overlap over the flip. Near the zenith each sample has hundreds of
// choices, and a slow satellite's long stay there takes seconds: aborted,
// when given, is asked once a sample as its choices are made and again as
// they are joined, and when it returns true the plan is given up (an empty
// one is returned).
RotatorPlan plan_rotator(const std::vector<TrackPoint> &track, const RotatorRange &r,
                         const std::function<bool()> &aborted = {});

// The rotator's position for the satellite at az, el (degrees) at moment t
// under the plan: the choice of the sample nearest t, applied to az and
// el (a held azimuth as it is), then held inside the range (an elevation below 0 is 0). Always
// finite and within the range, for any input.
void plan_position(const RotatorPlan &p, const RotatorRange &r, double t, double az, double el,
                   double &rot_az, double &rot_el);

// The position in the rotator's plain counting: the azimuth taken into
// min_az .. min_az + 360 and then held within the range, the elevation
// held within 0 .. max_el.
void plain_position(const RotatorRange &r, double az, double el, double &rot_az, double &rot_el);

// "normal", "wrap", "flip" or "unwind".
const char *plan_word(PlanKind k);

// The track of pass p of target for site o, sampled every step minutes
// from its AOS, its LOS the last sample; moments in minutes since Julian
// date 0, UTC; the site turned by UT1 = UTC + dut1 (seconds). A long pass
// takes a longer step, so that it has at most track_max samples; a moment
// the model fails at is left out.
constexpr size_t track_max = 20000;
std::vector<TrackPoint> pass_track(const PassTarget &target, const Site &o, const Pass &p, double step,
                                   double dut1);
