// The zone seam: offsets and abbreviations of a named zone, reading local
// times (gaps move forward, ambiguous times take the earlier moment), the
// search for changes, refused names, and the offset form.
#include "platform/zone.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int32_t mar8 = 2461108;   // Julian day number of 2026 Mar 8
constexpr int32_t nov1 = 2461346;   // 2026 Nov 1

// Minutes since Julian date 0 of a UT date (day number) and time.
double ut(int32_t day, int h, int m, double s = 0)
{
    return day * 1440.0 - 720 + h * 60 + m + s / 60;
}

class Zone : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(zone_set_name("AMERICA/DENVER")); }
    void TearDown() override
    {
        zone_use_offset();
        tzone = 0;
    }
};

TEST_F(Zone, OffsetAndAbbreviationFollowTheRules)
{
    struct Row { double t; double offset; const char *abbr; };
    const Row rows[] = {
        {ut(mar8, 8, 59, 59), -420, "MST"},
        {ut(mar8, 8, 59, 59.6), -360, "MDT"},   // rounds to the change
        {ut(mar8, 9, 0), -360, "MDT"},
        {ut(nov1, 7, 59, 59), -360, "MDT"},
        {ut(nov1, 8, 0), -420, "MST"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(zone_offset(r.t), r.offset) << r.t;
        EXPECT_EQ(zone_abbr(r.t), r.abbr) << r.t;
    }
}

TEST_F(Zone, LocalTimesGapsAndAmbiguity)
{
    struct Row { int32_t day; double min; double expected; };
    const Row rows[] = {
        {mar8, 90, ut(mar8, 8, 30)},    // 0130 MST
        {mar8, 150, ut(mar8, 9, 30)},   // 0230 does not exist: 0330 MDT
        {mar8, 180, ut(mar8, 9, 0)},    // 0300 MDT, the first moment after the gap
        {nov1, 30, ut(nov1, 6, 30)},    // 0030 MDT
        {nov1, 90, ut(nov1, 7, 30)},    // 0130 twice: MDT, the earlier
        {nov1, 120, ut(nov1, 9, 0)},    // 0200 MST
    };
    for (const Row &r : rows)
        EXPECT_NEAR(zone_local_to_ut(r.day, r.min), r.expected, 1e-6) << r.day << " " << r.min;
}

TEST_F(Zone, ChangesAreFoundInEitherDirection)
{
    const double half = 0.5 / 60;   // moments round to the second
    double change = ut(mar8, 9, 0) - half;
    EXPECT_NEAR(zone_next_change(ut(mar8, 7, 0), ut(mar8, 20, 0)), change, 1e-6);
    EXPECT_NEAR(zone_prev_change(ut(mar8, 12, 0), ut(mar8, 0, 0)), change, 1e-6);
    // None inside the range: its end.
    EXPECT_EQ(zone_next_change(ut(mar8, 10, 0), ut(mar8, 20, 0)), ut(mar8, 20, 0));
    EXPECT_EQ(zone_prev_change(ut(mar8, 8, 0), ut(mar8, 0, 0)), ut(mar8, 0, 0));
    EXPECT_NEAR(zone_next_change(ut(nov1, 0, 0), ut(nov1, 23, 0)), ut(nov1, 8, 0) - half, 1e-6);
}

// The offsets as a value agree with zone_offset at every second about both
// changes of 2026, and beyond their stretch keep its ends' offsets.
TEST_F(Zone, OffsetsAsAValueAgreeWithTheZone)
{
    for (int32_t day : {mar8, nov1}) {
        const double t0 = ut(day - 1, 0, 0), t1 = ut(day + 1, 0, 0);
        const ZoneOffsets z = zone_offsets(t0, t1);
        for (double t = ut(day, 7, 50); t < ut(day, 9, 10); t += 0.25 / 60)
            ASSERT_EQ(z.at(t), zone_offset(t)) << "at " << t;
        EXPECT_EQ(z.at(t0 - 1440), zone_offset(t0));
        EXPECT_EQ(z.at(t1 + 1440), zone_offset(t1));
    }
}

TEST_F(Zone, RefusedNamesLeaveTheZone)
{
    for (const char *bad : {"", "NOWHERE", "AMERICA", "AMERICA/", "AMERICA//DENVER", "../ETC/UTC",
                            "AMERICA/../EUROPE/PARIS", "/ETC/LOCALTIME", "LOCALTIME", "ZONE.TAB",
                            "AMERICA/DENVER/X", "RIGHT/AMERICA/DENVER"}) {
        EXPECT_FALSE(zone_set_name(bad)) << bad;
        EXPECT_TRUE(zone_named());
        EXPECT_EQ(zone_abbr(ut(nov1, 12, 0)), "MST") << bad;
    }
    EXPECT_TRUE(zone_set_name("utc"));
    EXPECT_EQ(zone_offset(ut(mar8, 12, 0)), 0);
    EXPECT_EQ(zone_abbr(ut(mar8, 12, 0)), "UTC");
}

TEST(ZoneOffsetForm, IsTzone)
{
    zone_use_offset();
    tzone = -330;
    EXPECT_FALSE(zone_named());
    EXPECT_EQ(zone_offset(ut(mar8, 9, 0)), -330);
    EXPECT_EQ(zone_abbr(ut(mar8, 9, 0)), "");
    EXPECT_EQ(zone_local_to_ut(mar8, 90), mar8 * 1440.0 - 720.0 + 90 + 330);
    EXPECT_EQ(zone_next_change(1, 5), 5);
    EXPECT_EQ(zone_prev_change(5, 1), 1);
    tzone = 0;
}

} // namespace
