// The rotator and rig that TRACK drives (ROTATOR, RIG), as values.
#pragma once

#include <string>

#include "passes/rotplan.h"

struct ControlSettings {
    bool rotator = false;
    std::string rot_host;
    int rot_port = 0;
    RotatorRange range;
    bool rig = false;
    std::string rig_host;
    int rig_port = 0;
};
ControlSettings control_settings();

// The SHOW line of the rotator and rig, without its new line:
// "control   ROTATOR 127.0.0.1:4533 0 360 90 6.0  RIG none".
std::string show_control_line();

// The plan's word for a list: "normal", "wrap", "flip", or "unwind at
// hh:mm:ss" with the unwind's local time.
std::string plan_text(const RotatorPlan &p);

// The rotator plan of pass p of target for the site under the range, from
// the pass's track at one sample a second, the site turned by UT1 = UTC +
// dut1 (seconds). aborted is asked as plan_rotator asks it.
RotatorPlan plan_for_pass(const PassTarget &target, const Site &o, const Pass &p,
                          const RotatorRange &r, double dut1, const std::function<bool()> &aborted = {});
