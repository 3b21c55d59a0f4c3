// The interpreter's test entry, which the fuzz target relies on: a script
// runs to its end or to EXIT and returns, failures go back to the prompt.
#include "driver/driver.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run(const std::string &text)
{
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    run_script_for_test(in);
    fclose(in);
    return testing::internal::GetCapturedStdout();
}

TEST(Script, RunsUntilExitAndReturns)
{
    EXPECT_EQ(run("meridian ru meridian\nmeridian\nexit\nmeridian\n"),
              ">local meridian\nRU: BAD COMMAND\n>Greenwich meridian\n>");
    // The end of the script ends it as EXIT does; a last line without a
    // line end still runs.
    EXPECT_EQ(run("meridian\n\nmeridian"), ">local meridian\n>>Greenwich meridian\n>");
}

// MAGBIAS is kept in single precision: a number beyond its range would be
// infinite there and print as "inf" in every row, so it counts as 0.
TEST(Settings, MagbiasBeyondSinglePrecisionIsNoNumber)
{
    struct Row { const char *arg; float bias; };
    const Row rows[] = {{"-1.5", -1.5f}, {"3e38", 3e38f}, {"1e39", 0}, {"-1e300", 0}, {"X", 0}};
    for (const Row &r : rows) {
        magbias = 7;
        run(std::string("magbias ") + r.arg + "\n");
        EXPECT_EQ(magbias, r.bias) << r.arg;
    }
    magbias = 0;
}

} // namespace
