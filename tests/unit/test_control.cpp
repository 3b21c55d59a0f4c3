// ROTATOR and RIG as the command loop runs them: what they take, what they
// refuse with the settings unchanged, and SHOW's line of them.
#include "driver/control.h"
#include "driver/driver.h"
#include "unit_support.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of setrot and setrig calls through the settings they share, comparing the whole
// SHOW line after each, so a change to one device that disturbs the other is caught too.
TEST(Control, ShowLineAfterEachSetting)
{
    // Order matters: a failing step expects the line of the step before it, and the last two turn
    // both devices off again. Omitted values return to defaults: rot.local, given no fourth
    // number, shows 6.0, not the 2.5 set earlier.
    struct Step {
        void (*handler)();
        std::vector<std::string> args;
        bool fails;
        const char *line;   // SHOW's line afterwards
    } steps[] = {
        {setrot, {"OFF"}, false, "control   ROTATOR none  RIG none"},
        {setrot, {"127.0.0.1:4533"}, false, "control   ROTATOR 127.0.0.1:4533 0 360 90 6.0  RIG none"},
        {setrot, {"[::1]:4535", "-180", "180", "90", "2.5"}, false,
         "control   ROTATOR [::1]:4535 -180 180 90 2.5  RIG none"},
        {setrot, {"host:4533", "0", "450"}, true, "control   ROTATOR [::1]:4535 -180 180 90 2.5  RIG none"},
        {setrot, {"host:4533", "0", "360", "181"}, true,
         "control   ROTATOR [::1]:4535 -180 180 90 2.5  RIG none"},
        {setrot, {"host:70000"}, true, "control   ROTATOR [::1]:4535 -180 180 90 2.5  RIG none"},
        {setrot, {"rot.local:4533", "0", "360", "180"}, false,
         "control   ROTATOR rot.local:4533 0 360 180 6.0  RIG none"},
        {setrig, {"localhost:4532"}, false, "control   ROTATOR rot.local:4533 0 360 180 6.0  RIG localhost:4532"},
        {setrig, {"localhost"}, true, "control   ROTATOR rot.local:4533 0 360 180 6.0  RIG localhost:4532"},
        {setrig, {"OFF"}, false, "control   ROTATOR rot.local:4533 0 360 180 6.0  RIG none"},
        {setrot, {"OFF"}, false, "control   ROTATOR none  RIG none"},
    };
    for (const Step &s : steps) {
        run_handler(s.handler, s.args, s.fails, true);
        // A mismatch doesn't end the loop, so later steps still run. The label reads args[0], so
        // each step needs at least one argument.
        EXPECT_EQ(show_control_line(), s.line) << s.args[0];
    }
}

} // namespace
