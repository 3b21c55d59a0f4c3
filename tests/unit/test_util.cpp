// Dates, Julian days, times, angles, text helpers and <date time> reading.
#include "util/trig.h"
#include "util/util.h"
#include "util/walk.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the calendar, time, angle, text and trigonometry helpers mostly through tables of inputs
// and exact expected results, with each failure naming its row. The calendar tests run julday and
// jdstr against each other, so the two must keep the same rules: months count from 0, and year -1
// is followed directly by year 1. The DateArg tests build a token line, point the global tokp into
// it and call tokjum or tokmin, which also depend on a date remembered between calls and on the
// global tzone. The fixture therefore resets both before each test. The trigonometry tests take
// the C library as their measure, and the last test counts how often a poll calls its function.
TEST(Calendar, JuldayOfKnownDates)
{
    struct Row { int y, m, d; int32_t jd; };
    // Days outside the month carry over: 1992 Feb 29 and day 0 of March both give 2448682, and Feb
    // 30 gives 2448683, which is Mar 1. Year -1 is a leap year, so its first day lies 366 days
    // before that of year 1 (1721426 - 1721060).
    const Row rows[] = {
        {1992, 0, 4, 2448626},  {2000, 0, 1, 2451545}, {1, 0, 1, 1721426},
        {-1, 0, 1, 1721060},    {1582, 9, 15, 2299161}, {1992, 1, 29, 2448682},
        {1992, 2, 0, 2448682},  {1992, 1, 30, 2448683}, {1991, 2, 1, 2448317},
        {-4714, 10, 24, 0},     {1900, 2, 1, 2415080},
    };
    for (const Row &r : rows)
        EXPECT_EQ(julday(r.y, r.m, r.d), r.jd) << r.y << " " << r.m << " " << r.d;
}

TEST(Calendar, LeapYearsCountBeforeChristAsAstronomical)
{
    struct Row { int y, leap; };
    // With no year 0, a negative year y is tested as y + 1: -1 counts as 0 and -5 as -4, both
    // leap, while -101 counts as -100, a century not divisible by 400, and -401 as -400, which is.
    const Row rows[] = {{1992, 1}, {1991, 0}, {1900, 0}, {2000, 1}, {-1, 1}, {-2, 0}, {-5, 1}, {-101, 0}, {-401, 1}};
    for (const Row &r : rows)
        EXPECT_EQ(leap(r.y), r.leap) << r.y;
}

TEST(Calendar, JdstrOfKnownDays)
{
    struct Row { int32_t jd; const char *text; };
    // The Gregorian rules run backwards without a gap, so day 2299160, just before 1582 Oct 15, is
    // Oct 14. Day 1721425 shows the step from year 1 straight back to year -1.
    const Row rows[] = {
        {2448626, "1992 JAN 4"},  {1721426, "1 JAN 1"},      {1721425, "-1 DEC 31"},
        {2299160, "1582 OCT 14"}, {2448682, "1992 FEB 29"},  {2448988, "1992 DEC 31"},
        {0, "-4714 NOV 24"},      {1721060, "-1 JAN 1"},     {2448683, "1992 MAR 1"},
        {2448622, "1991 DEC 31"}, {2451545, "2000 JAN 1"},
    };
    for (const Row &r : rows)
        EXPECT_STREQ(jdstr(r.jd), r.text) << r.jd;
}

TEST(Calendar, JdstrInvertsJuldayOverCenturies)
{
    const char *names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Days 1 and 28 exist in every month, so no date here rolls over and the text must come back
    // exactly. The years leave out 0, which the calendar does not have.
    for (int y : {-801, -401, -100, -2, -1, 1, 2, 4, 100, 1600, 1700, 1999, 2000, 2100, 9999})
        for (int m = 0; m < 12; m++)
            for (int d : {1, 28}) {
                // A std::string on one side makes the comparison below go by content and not by
                // address.
                std::string want = std::to_string(y) + " " + names[m] + " " + std::to_string(d);
                EXPECT_EQ(jdstr(julday(y, m, d)), want);
            }
}

TEST(Calendar, AbsurdYearsNeitherOverflowNorHang)
{
    // Values clamp to the 32-bit range; the sanitizers catch signed overflow.
    EXPECT_EQ(julday(2000000000, 11, 31), INT32_MAX);
    EXPECT_EQ(julday(-2000000000, 0, 1), INT32_MIN);
    EXPECT_EQ(julday(1992, 0, 2147483647), INT32_MAX);
    // The two ends of the 32-bit range still convert to real dates, and the same dates, with
    // months counted from 0, lead back to the ends in the julday checks below.
    EXPECT_STREQ(jdstr(INT32_MAX), "5874898 JUN 3");
    EXPECT_STREQ(jdstr(INT32_MIN), "-5884324 MAY 15");
    EXPECT_EQ(julday(-5884324, 4, 15), INT32_MIN);
    EXPECT_EQ(julday(5874898, 5, 3), INT32_MAX);
    // Day numbers below 0 continue the calendar backwards: day 0 is -4714 NOV 24, so -1 is the day
    // before.
    EXPECT_STREQ(jdstr(-1), "-4714 NOV 23");
}

TEST(Times, Atomin)
{
    struct Row { const char *text; double min; };
    // The text is hhmm with optional :seconds, and the result is in minutes: "1830:30" is 18 * 60
    // + 30 + 0.5 = 1110.5. A leading minus applies to the seconds too. Only four characters before
    // the colon count, so "12345" reads as 1234, or 754, and a plus uses up one of them: "+0130"
    // reads as "+013", or 13 minutes.
    const Row rows[] = {
        {"1830", 1110.0}, {"1830:30", 1110.5}, {"-0130:30", -90.5}, {"5", 5.0},
        {":30", 0.5},     {"12345", 754.0},    {"+0130", 13.0},     {"0090", 90.0},
        {"2400", 1440.0}, {"", 0.0},           {"-", 0.0},          {"X", 0.0},
        {"1830:1.5e1", 1110.25}, {":-30", -0.5}, {"0:0x10", 0.0},   {"12AB", 720.0},
    };
    for (const Row &r : rows) {
        char buf[32];
        // atomin writes into its argument, so it needs a copy it can modify and not the string
        // literal.
        strcpy(buf, r.text);
        EXPECT_DOUBLE_EQ(atomin(buf), r.min) << '"' << r.text << '"';
    }
}

TEST(Times, AtominCutsTheTextAtItsColon)
{
    char buf[] = "1830:30";
    atomin(buf);
    EXPECT_STREQ(buf, "1830");
}

TEST(Times, Timstr)
{
    struct Row { double min; const char *text; };
    // Rounding to whole seconds comes before the split into hours and minutes, so a carry runs
    // through: 1439.995 minutes is 59.7 s past 2359 and prints 2400:00, never 60 seconds. The
    // minus survives a value that rounds to zero, hours widen past two digits (6000 minutes is 100
    // hours), and NaN prints as zero.
    const Row rows[] = {
        {0, "0000:00"},          {1439.99, "2359:59"},    {1439.995, "2400:00"},
        {-0.004, "-0000:00"},    {-30, "-0030:00"},       {1110 + 5 / 60.0, "1830:05"},
        {1109 + 59.6 / 60, "1830:00"}, {6000, "10000:00"}, {-60000, "-100000:00"},
        {59.6 / 60, "0001:00"},  {NAN, "0000:00"},
    };
    for (const Row &r : rows)
        EXPECT_STREQ(timstr(r.min), r.text) << r.min;
}

TEST(Angles, Degdms)
{
    struct Row { int mode; double value; const char *units, *min, *sec; };
    // The mode sets the finest step: 0 whole degrees, 1 ten minutes, 2 one minute, 3 ten seconds,
    // 4 one second. Rounding is done at that step and carries upwards: in mode 3, 59 seconds
    // becomes 1 minute 0 seconds, while 54 becomes 50. In mode 1, -0.3 degrees is 18 minutes,
    // giving "-0" and "20". A null marks a part the mode does not produce.
    const Row rows[] = {
        {2, 5.99999, "6", "0", nullptr},  {1, 12.1, "12", "10", nullptr},
        {1, 12.0833, "12", "0", nullptr}, {1, -0.3, "-0", "20", nullptr},
        {0, 2.5, "3", nullptr, nullptr},  {0, -2.4, "-2", nullptr, nullptr},
        {3, 1.0 + 59.0 / 3600, "1", "1", "0"}, {3, 1.0 + 54.0 / 3600, "1", "0", "50"},
        {4, 23.5 + 1.5 / 3600, "23", "30", "2"}, {4, 359.99999, "360", "0", "0"},
        {2, -89.995, "-90", "0", nullptr},
    };
    for (const Row &r : rows) {
        const Dms &d = degdms(r.mode, r.value);
        EXPECT_STREQ(d.units, r.units) << r.mode << " " << r.value;
        if (r.min) {
            EXPECT_STREQ(d.min, r.min) << r.mode << " " << r.value;
        }
        if (r.sec) {
            EXPECT_STREQ(d.sec, r.sec) << r.mode << " " << r.value;
        }
    }
}

TEST(Angles, DegdmsKeepsThePartsItsModeDoesNotProduce)
{
    degdms(4, 1.0 + 2.0 / 60 + 3.0 / 3600);
    // The result refers to storage that degdms reuses on each call, so mode 0 replaces the units
    // but leaves the minutes and seconds of the call above. A caller must read only the parts its
    // mode produces, and before the next call.
    const Dms &d = degdms(0, 7);
    EXPECT_STREQ(d.units, "7");
    EXPECT_STREQ(d.min, "2");
    EXPECT_STREQ(d.sec, "3");
}

// A huge OFFSET reaches timstr: every digit is printed, finite and exact in
// its whole units, never garbage.
TEST(Angles, HugeValuesPrintTheirDigits)
{
    EXPECT_STREQ(degdms(4, 1e15).units, "1000000000000000");
    EXPECT_STREQ(degdms(4, 1e15).min, "0");
    EXPECT_STREQ(degdms(4, 3e9).units, "3000000000");   // past 32 bits
    EXPECT_STREQ(degdms(4, 3e9 + 0.5).min, "30");
    const Dms &d = degdms(4, -1.7e308);
    // 1.7e308 has 309 digits before the point, and the sign makes 310; the buffer behind units has
    // to hold them and the terminator.
    EXPECT_EQ(strlen(d.units), 310u);
    EXPECT_EQ(d.units[0], '-');
    EXPECT_EQ(std::string(d.units).find_first_not_of("-0123456789"), std::string::npos);
    std::string t = timstr(1e300 / 60);   // OFFSET :1e300
    // 1e300 seconds is about 2.8e296 hours, which takes 1 + 296 digits; two for the minutes, the
    // colon and two for the seconds follow.
    EXPECT_EQ(t.size(), 1 + 296 + 2 + 1 + 2u) << t;
    EXPECT_EQ(t.substr(t.size() - 5), "00:00");
    EXPECT_STREQ(degdms(1, INFINITY).units, "0");
}

TEST(Text, StoupAndZpad)
{
    // The backquote and the opening brace are the ASCII neighbours of a and z, so a letter range
    // wrong by one at either end would change them.
    char s[] = "abc xyz-09 \"Jan\" {}`~";
    EXPECT_EQ(stoup(s), s);
    EXPECT_STREQ(s, "ABC XYZ-09 \"JAN\" {}`~");

    struct Row { const char *src; int size; const char *out; };
    // The size counts the terminator: size 3 leaves room for two characters, so "5" is padded to
    // "05" and "123" is cut to "12". Size 1 gives an empty string.
    const Row rows[] = {{"5", 3, "05"}, {"", 3, "00"}, {"123", 3, "12"}, {"130", 5, "0130"},
                        {"12345", 5, "1234"}, {"+013", 5, "+013"}, {"x", 1, ""}};
    for (const Row &r : rows) {
        char buf[8];
        // The filler lets the last check see a write just past the given size; the largest size,
        // 5, still leaves that byte inside the buffer.
        memset(buf, '#', sizeof buf);
        zpad(buf, r.src, r.size);
        EXPECT_STREQ(buf, r.out) << '"' << r.src << "\" " << r.size;
        EXPECT_EQ(buf[r.size], '#') << "wrote past size for \"" << r.src << '"';
    }
}

TEST(Text, NumberIsDecimalOnly)
{
    struct Row { const char *text; double v; };
    // Reading stops at the first character that does not fit a decimal number, so "0x10" is 0 and
    // "1e" is 1. Hexadecimal, inf and nan, which strtod would accept, give 0, and so does a value
    // too large for a double.
    const Row rows[] = {
        {"42", 42},       {"-1.5", -1.5},     {"+2.5e3", 2500}, {".5", 0.5},
        {"-.25X", -0.25}, {"3.", 3},          {"1e", 1},        {"7e+", 7},
        {" 12", 12},      {"X", 0},           {"", 0},          {"-", 0},
        {".", 0},         {"0x10", 0},        {"-0X1P3", 0},    {"inf", 0},
        {"-INFINITY", 0}, {"nan", 0},         {"NAN(1)", 0},    {"1e999", 0},
        {"-1e999", 0},    {"5x", 5},          {"1e-999", 0},
    };
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(number(r.text), r.v) << '"' << r.text << '"';
    // Every digit as strtod reads it, in the forms element fields take.
    std::mt19937_64 g(11);
    // The fixed seed repeats the same texts on every run. Values stay inside the double range even
    // in the third form, whose exponent runs from -300 to 285 with at most 11 digits before it.
    for (int k = 0; k < 20000; k++) {
        char text[64];
        unsigned long long m = g() % 100000000000ULL;
        int form = k % 4, e = (int)(g() % 40) - 20;
        if (form == 0)
            snprintf(text, sizeof text, "%s%llu.%08llu", g() % 2 ? "-" : "", m % 1000, m % 100000000);
        else if (form == 1)
            snprintf(text, sizeof text, ".%llue%d", m, e);
        else if (form == 2)
            snprintf(text, sizeof text, " +%llue%+d", m, e * 15);
        else
            snprintf(text, sizeof text, "%llu", m);
        double want = strtod(text, nullptr);
        // The comparison is exact, unlike the table's, which tolerates a few units in the last
        // place.
        EXPECT_EQ(number(text), std::isfinite(want) ? want : 0.0) << '"' << text << '"';
    }
}

TEST(Text, IntegerClampsToIntRange)
{
    struct Row { const char *text; int v; };
    const Row rows[] = {
        {"22", 22},  {"-7", -7},  {"+5", 5},  {"1.9", 1},  {"X", 0},  {"", 0},
        {"0x10", 0}, {"99999999999999999999", INT_MAX},     {"-99999999999999999999", INT_MIN},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", INT_MAX},
    };
    for (const Row &r : rows)
        EXPECT_EQ(integer(r.text), r.v) << '"' << r.text << '"';
}

// A hand-made token line with the command word before tokp, like the
// command loop leaves it.
class DateArg : public testing::Test {
protected:
    void SetUp() override
    {
        reset_remembered_date();
        tzone = 0;
    }
    void TearDown() override { tzone = 0; }

    // Points tokp at the first argument of "WORD args...".
    void line(std::vector<std::string> words)
    {
        texts = std::move(words);
        ptrs.clear();
        // The pointers lead into the strings held by the fixture, so they stay valid after this
        // call until the next line() replaces the texts.
        for (std::string &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
        // This must come after the last push_back, which may move the array. The command word
        // stays reachable just before tokp, and the null ends the line.
        tokp = ptrs.data() + 1;
    }
    // Index of tokp in the line (0 is the command word).
    long at() const { return tokp - ptrs.data(); }

    DateTime read(std::vector<std::string> words)
    {
        line(std::move(words));
        DateTime dt{};
        tokjum(dt);
        return dt;
    }

    std::vector<std::string> texts;
    std::vector<char *> ptrs;
};

TEST_F(DateArg, FourFormsAndTheRememberedDate)
{
    DateTime d = read({"START", "1992", "JAN", "4", "1830"});
    EXPECT_EQ(d.day, 2448626);
    EXPECT_DOUBLE_EQ(d.min, 1110.0);
    // tokjum leaves tokp on the last token it used, here the time at index 4, and not on the one
    // after it.
    EXPECT_EQ(at(), 4);

    d = read({"STOP", "JAN", "5", "0600"});   // year remembered
    EXPECT_EQ(d.day, 2448627);
    EXPECT_EQ(at(), 3);
    d = read({"STOP", "6", "0600"});          // year and month remembered
    EXPECT_EQ(d.day, 2448628);
    EXPECT_EQ(at(), 2);
    d = read({"STOP", "2200"});               // whole date remembered
    EXPECT_EQ(d.day, 2448628);
    EXPECT_DOUBLE_EQ(d.min, 1320.0);
    EXPECT_EQ(at(), 1);
    EXPECT_STREQ(jdstr(d.day), "1992 JAN 6");

    // February is given without a year, so the remembered 1992 applies: it has 29 days, and day 30
    // becomes Mar 1.
    d = read({"STOP", "FEB", "30", "0"});     // days outside the month roll over
    EXPECT_STREQ(jdstr(d.day), "1992 MAR 1");
}

TEST_F(DateArg, NextCommandEndsTheArgument)
{
    read({"START", "1992", "JAN", "4", "1830"});
    DateTime d = read({"START", "1800", "RUN"});
    EXPECT_DOUBLE_EQ(d.min, 1080.0);
    EXPECT_EQ(at(), 1);
    // The numbers after RUN belong to that command and do not count towards the date.
    d = read({"START", "1992", "DEC", "31", "0", "RUN", "1", "2"});
    EXPECT_EQ(d.day, 2448988);
    EXPECT_EQ(at(), 4);
}

// JANUARY is no month: 1992 is taken as the time and JANUARY left as the
// next command.
TEST_F(DateArg, JanuaryIsNoMonth)
{
    read({"START", "1991", "FEB", "1", "0"});
    DateTime d = read({"START", "1992", "JANUARY", "4", "1830"});
    // Minutes above 59 are not refused: "1992" read as a time is 19 hours and 92 minutes, or 1232.
    EXPECT_DOUBLE_EQ(d.min, 19 * 60 + 92);
    EXPECT_EQ(d.day, julday(1991, 1, 1));
    EXPECT_EQ(at(), 1);
    testing::internal::CaptureStdout();
    // With no number in front of JANUARY there is not even a time to take, so the whole argument
    // fails.
    EXPECT_THROW(read({"START", "JANUARY", "4", "1830"}), Reset);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BAD START DATE\n");
}

TEST_F(DateArg, MalformedDatesFailAndChangeNothing)
{
    read({"START", "1992", "JAN", "4", "1830"});
    const std::vector<std::vector<std::string>> bad = {
        {"START"},                                  // nothing given
        {"STOP", "1992", "JAN"},                    // month without day and time
        {"STOP", "JAN", "4"},                       // month without time
        {"STOP", "FEB"},
        {"STOP", "1992", "1", "4", "1830"},         // numbers without a month
        {"STOP", "1", "4", "1830"},
        {"STOP", "1993", "1", "4", "1830", "5"},    // five numbers
        {"STOP", "1993", "7", "MAR", "4", "1830"},  // month third
        {"STOP", "RUN"},
    };
    for (const auto &words : bad) {
        testing::internal::CaptureStdout();
        EXPECT_THROW(read(words), Reset) << words.size();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "BAD " + words[0] + " DATE\n");
    }
    // A time alone uses the remembered date, so getting 1992 Jan 4 back shows that none of the
    // failed lines, several with other years or months, altered it.
    DateTime d = read({"STOP", "0"});
    EXPECT_EQ(d.day, 2448626);
}

TEST_F(DateArg, DateMustBeSetOnce)
{
    // SetUp has cleared the remembered date. A year given as "0" or as something that is no number
    // gets the same message as a time with no date at all.
    for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
             {"STOP", "2200"}, {"STOP", "?", "JAN", "4", "0"}, {"STOP", "0", "JAN", "4", "0"}}) {
        testing::internal::CaptureStdout();
        EXPECT_THROW(read(words), Reset);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "DATE HAS NOT BEEN SET\n");
    }
    // Month and day given before any year are stored all the same.
    testing::internal::CaptureStdout();
    EXPECT_THROW(read({"STOP", "MAR", "3", "0"}), Reset);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_THROW(read({"STOP", "1992", "0", "0"}), Reset);   // two numbers: no month
    testing::internal::GetCapturedStdout();
    // A signed number before a month is taken as a year, so dates before Christ can be entered.
    line({"STOP", "-1", "MAR", "3", "0"});
    DateTime d{};
    tokjum(d);
    EXPECT_STREQ(jdstr(d.day), "-1 MAR 3");
    read({"STOP", "1992", "FEB", "1", "0"});
    d = read({"STOP", "0"});
    EXPECT_STREQ(jdstr(d.day), "1992 FEB 1");
}

TEST_F(DateArg, TokminIsMinutesSinceJulianDateZeroUT)
{
    line({"STOP", "1992", "JAN", "4", "1830"});
    // Julian days begin at noon, hence the 720 minutes taken off: 2448626 * 1440 - 720 + 1110 =
    // 3526021830.
    EXPECT_DOUBLE_EQ(tokmin(), 3526021830.0);
    EXPECT_EQ(at(), 4);
    tzone = -480;
    line({"STOP", "1830"});
    // tzone is local time less UT in minutes, so it is subtracted to reach UT: 1830 at -480 lies
    // 480 minutes later. The line gives only a time and relies on the date remembered from the
    // call above.
    EXPECT_DOUBLE_EQ(tokmin(), 3526021830.0 + 480);
}

// The inline sine and cosine against the C library's: a few units of the
// last place over the reduced range, at the quadrants' edges and out to
// 8e5 radians, and the C library's own values beyond and for non-finite x.
TEST(Trig, SincosFastFollowsTheLibrary)
{
    auto worst = [](double x) {
        double s, c;
        sincos_fast(x, s, c);
        return std::max(std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x)));
    };
    std::mt19937_64 g(7);
    for (double lim : {1.0, 100.0, 1e4, 7.9e5}) {
        std::uniform_real_distribution<double> d(-lim, lim);
        double w = 0;
        for (int k = 0; k < 200000; k++)
            w = std::max(w, worst(d(g)));
        EXPECT_LE(w, 3e-16) << "within " << lim;
    }
    // Steps of an eighth of a turn cover both the multiples of a quarter turn and the points
    // midway between them, each approached from just below and just above.
    for (int q = -8; q <= 8; q++)
        for (double dx : {-1e-12, 0.0, 1e-12})
            EXPECT_LE(worst(q * pi / 4 + dx), 3e-16) << q << " eighths of a turn";
    double s, c;
    sincos_fast(-0.0, s, c);
    EXPECT_TRUE(s == 0 && c == 1);
    for (double x : {8e5, -1e9, 1e300}) {
        sincos_fast(x, s, c);
        // Exact equality, where the checks above allow 3e-16: from 8e5 on the results must be the
        // library's own.
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
    sincos_fast(std::numeric_limits<double>::quiet_NaN(), s, c);
    // NaN compares unequal even to itself, so these results are tested with isnan.
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    sincos_fast(std::numeric_limits<double>::infinity(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// A turn from a known angle: the angle sum for small turns, both signs,
// and the full evaluation of x beyond 1/64.
TEST(Trig, SincosTurnedFromAKnownAngle)
{
    for (double x0 : {0.0, 0.7, -2.5, 3.1, 1234.5})
        for (double step : {0.0, 1e-9, -3e-5, 0.004, -0.0156, 0.0157, -0.3, 2.0}) {
            // The sum is rounded, so the turn really made differs from step: near 1234.5 doubles
            // lie about 2.3e-13 apart, and passing step itself could put the result off by far
            // more than the 4e-16 allowed.
            double x = x0 + step, d = x - x0, s, c;   // d as the caller has it: x less x0
            sincos_turned(x, d, std::sin(x0), std::cos(x0), s, c);
            EXPECT_NEAR(s, std::sin(x), 4e-16) << x0 << " turned by " << step;
            EXPECT_NEAR(c, std::cos(x), 4e-16) << x0 << " turned by " << step;
        }
}

} // namespace

// The abort poll asks its function once every so many calls, and once it
// has said stop, answers stop without asking again.
TEST(AbortPoll, AsksEveryNthCallAndRemembersAStop)
{
    int asked = 0;
    // The function is asked on calls 4, 8 and 12 and says stop the third time, so 11 calls return
    // false before the loop ends.
    AbortPoll poll([&] { return ++asked == 3; }, 4);
    int calls = 0;
    while (!poll())
        calls++;
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(calls, 11);   // the 12th call made the third ask
    EXPECT_TRUE(poll() && poll.stopped());
    EXPECT_EQ(asked, 3);
    // A poll made without a function has nothing to ask and keeps answering that work may go on.
    AbortPoll none;
    for (int i = 0; i < 1000; i++)
        EXPECT_FALSE(none());
}
