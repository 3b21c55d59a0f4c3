// The readings behind the arguments of the commands beyond the design: a
// whole token that is a decimal number, one with a hemisphere letter, and
// a <time>.
#include "driver/args.h"

#include <gtest/gtest.h>

#include <cmath>

// The refused rows include forms that strtod itself would take, such as 0X10, INF and NAN, and
// 1E999, which overflows a double.
TEST(Args, TokensThatAreNumbersOrNot)
{
    struct {
        const char *text;
        bool decimal;        // decimal_text
        double v;
    } rows[] = {
        {"15.5", true, 15.5},  {"-3", true, -3},     {"+.5", true, 0.5},   {"1.2E-4", true, 1.2e-4},
        {"ABC", false, 0},     {"4X", false, 0},     {"40:30", false, 0},  {"", false, 0},
        {"0X10", false, 0},    {"INF", false, 0},    {"NAN", false, 0},    {"1E999", false, 0},
        {"1.5.2", false, 0},   {"-", false, 0},
    };
    for (const auto &r : rows) {
        // NAN equals nothing, so a call that returns true without storing a value fails the
        // comparison below.
        double v = NAN;
        EXPECT_EQ(decimal_text(r.text, v), r.decimal) << r.text;
        if (r.decimal) {
            EXPECT_EQ(v, r.v) << r.text;
        }
    }
}

// Before the colon the last two digits are minutes and those ahead of them hours, so 9959 is 99 *
// 60 + 59 = 5999; seconds add sixtieths, so 1830:30 is 1110 + 0.5.
TEST(Args, TimesAreHhmmWithOptionalSeconds)
{
    struct {
        const char *text;
        bool ok;
        double minutes;
    } rows[] = {
        {"0200", true, 120},  {"5", true, 5},          {"-0030", true, -30}, {"1830:30", true, 1110.5},
        {"0:30", true, 0.5},  {"0:30.6", true, 0.51},  {":30", true, 0.5},   {"9959", true, 5999},
        {"ABC", false, 0},    {"12345", false, 0},     {"1.5", false, 0},    {"0200:", false, 0},
        {"02:3X", false, 0},  {"", false, 0},          {"-", false, 0},      {"1:2:3", false, 0},
    };
    for (const auto &r : rows) {
        double m = NAN;
        EXPECT_EQ(time_text(r.text, m), r.ok) << r.text;
        // A refused token leaves m unchecked, so these rows promise nothing about its value.
        if (r.ok) {
            EXPECT_NEAR(m, r.minutes, 1e-12) << r.text;
        }
    }
}
