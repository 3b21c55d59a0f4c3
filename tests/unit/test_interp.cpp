// The interpreter's test entry, which the fuzz target relies on: a script
// runs to its end or to EXIT and returns, failures go back to the prompt.
#include "driver/driver.h"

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

} // namespace
