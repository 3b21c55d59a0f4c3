// The pure text forms against printf: random values of every field by the
// million, and the hard cases (ties, their neighbours, signs, carries and
// overflowing fields). VELMOR_FORMAT_LONG=N runs N million of each field.
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Random values of each field: 200,000, or N million with VELMOR_FORMAT_LONG=N.
long random_count()
{
    const char *env = getenv("VELMOR_FORMAT_LONG");
    // atol gives 0 for text that is no number, so an unset, zero, negative or unreadable setting
    // falls back to 200,000; "3" gives 3,000,000.
    long n = env ? atol(env) : 0;
    return n > 0 ? n * 1000000 : 200000;
}

std::string fixed(double x, int prec, int width)
{
    char buf[fixed_len_max + 64];
    // The string is bounded by what put_fixed returns, so the test does not lean on a closing NUL
    // in buf.
    return std::string(buf, put_fixed(buf, x, prec, width));
}

std::string printf_fixed(double x, int prec, int width)
{
    char buf[fixed_len_max + 64];
    snprintf(buf, sizeof buf, "%*.*f", width, prec, x);
    return buf;
}

// A double of any exponent now and then; else one of the scale of the
// tables' values, or of any scale across the direct path's end, or a decimal
// midpoint of prec decimals moved by a few units in the last place.
double random_value(std::mt19937_64 &g, int prec)
{
    // Of 16 kinds, one takes raw bits, five the tables' scale, four a wide range of exponents and
    // six a decimal midpoint, where rounding is most easily wrong.
    uint64_t kind = g() % 16;
    if (kind == 0) {
        uint64_t bits = g();
        double x;
        // Raw bits also yield NaNs, infinities and subnormals, which the uniform draws below do
        // not give.
        memcpy(&x, &bits, sizeof x);
        return x;
    }
    double sign = g() & 1 ? -1 : 1;
    if (kind < 6)
        return sign * std::uniform_real_distribution<double>(0, 400)(g);
    // The exponent runs from -30 to 53, which reaches both sides of 2^48. The remainder is cast to
    // int before 30 is taken off, or the unsigned value would wrap.
    if (kind < 10)
        return sign * std::ldexp(std::uniform_real_distribution<double>(1, 2)(g), (int)(g() % 84) - 30);
    // For prec 1 a mid of 12.5 gives 1.25, halfway between 1.2 and 1.3.
    double mid = (double)(g() % 20000001) + 0.5;
    double x = sign * mid / std::pow(10.0, prec);
    // k starts between -3 and 3 and steps towards 0, moving x one representable value each time:
    // -2 moves it down twice, 0 leaves the midpoint itself.
    for (int k = (int)(g() % 7) - 3; k != 0; k += k < 0 ? 1 : -1)
        x = std::nextafter(x, k < 0 ? -INFINITY : INFINITY);
    return x;
}

TEST(Fixed, AgreesWithPrintfOnRandomValues)
{
    // One generator with a fixed seed serves all the forms, so a run can be repeated; a larger
    // count also shifts the values the later forms draw.
    std::mt19937_64 g(2026);
    struct Form { int prec, width; };
    // The row's %4.1f and %5.1f; the records' %.1f, %.2f, %.3f, %.6f; a %3.0f.
    const Form forms[] = {{1, 4}, {1, 5}, {1, 0}, {2, 0}, {3, 0}, {6, 0}, {0, 3}};
    for (const Form &f : forms) {
        const long n = random_count();
        long wrong = 0;
        for (long i = 0; i < n; i++) {
            double x = random_value(g, f.prec);
            std::string ours = fixed(x, f.prec, f.width), theirs = printf_fixed(x, f.prec, f.width);
            // Each mismatch is counted but only the first five are printed, so a broken form does
            // not flood a run of millions.
            if (ours != theirs && wrong++ < 5)
                ADD_FAILURE() << "%" << f.width << "." << f.prec << "f of " << std::hexfloat << x
                              << ": " << ours << " for " << theirs;
        }
        EXPECT_EQ(wrong, 0) << "%" << f.width << "." << f.prec << "f";
    }
}

TEST(Fixed, HardCases)
{
    const double up = INFINITY, down = -INFINITY;
    struct Row { double x; int prec, width; const char *text; };
    // 0.25 is held exactly, so it is a true tie and goes to the even 0.2. 0.05 is held slightly
    // above its decimal value and prints 0.1; 0.15 is held slightly below and prints 0.1 as well.
    const Row rows[] = {
        // Exact binary ties of %4.1f go to the even digit; one ulp either
        // side leaves the tie.
        {0.25, 1, 4, " 0.2"},                       {std::nextafter(0.25, up), 1, 4, " 0.3"},
        {std::nextafter(0.25, down), 1, 4, " 0.2"}, {0.75, 1, 4, " 0.8"},
        {std::nextafter(0.75, down), 1, 4, " 0.7"}, {std::nextafter(0.75, up), 1, 4, " 0.8"},
        {1.25, 1, 4, " 1.2"},                       {-1.25, 1, 4, "-1.2"},
        {-std::nextafter(1.25, up), 1, 4, "-1.3"},  {2.75, 1, 4, " 2.8"},
        {1048575.25, 1, 4, "1048575.2"},            {1048575.75, 1, 4, "1048575.8"},
        // Decimal midpoints that are no binary ties round as their binary value.
        {0.05, 1, 4, " 0.1"}, {0.15, 1, 4, " 0.1"}, {0.35, 1, 4, " 0.3"}, {0.45, 1, 4, " 0.5"},
        {2.5, 0, 3, "  2"},   {3.5, 0, 3, "  4"},   {0.125, 2, 0, "0.12"}, {0.375, 2, 0, "0.38"},
        // The sign of a value that rounds to 0, and of -0.
        {-0.04, 1, 4, "-0.0"}, {-0.0, 1, 4, "-0.0"}, {0.04, 1, 4, " 0.0"}, {-0.0000004, 6, 0, "-0.000000"},
        // Fields that overflow their width widen.
        {99.95, 1, 4, "100.0"}, {-99.96, 1, 4, "-100.0"}, {179.96, 1, 5, "180.0"}, {12345.6, 1, 5, "12345.6"},
        // Beyond the direct path, and what is no number.
        {0x1p48, 1, 4, "281474976710656.0"}, {1e20, 2, 0, "100000000000000000000.00"},
        {INFINITY, 1, 4, " inf"}, {-INFINITY, 1, 5, " -inf"}, {NAN, 1, 4, " nan"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(fixed(r.x, r.prec, r.width), r.text) << std::hexfloat << r.x;
        // Each row is checked twice: the written text pins the result, and printf shows that the C
        // library agrees with the row.
        EXPECT_EQ(fixed(r.x, r.prec, r.width), printf_fixed(r.x, r.prec, r.width)) << std::hexfloat << r.x;
    }
    // The longest text of all.
    EXPECT_EQ(fixed(-DBL_MAX, fixed_prec_max, 0), printf_fixed(-DBL_MAX, fixed_prec_max, 0));
    // The limit must be exact: the buffers here are sized by it, and this value has the largest
    // exponent, the most decimals and a sign.
    EXPECT_EQ(fixed(-DBL_MAX, fixed_prec_max, 0).size(), fixed_len_max);
}

TEST(Integers, AgreeWithPrintf)
{
    std::mt19937_64 g(7);
    // The edges sit where the digit count changes, around the end of 32 bits, and at LLONG_MIN,
    // whose magnitude does not fit a long long.
    const long long edges[] = {0, -1, 9, 10, -10, 99, 100, 999, -999, 1000, 99999, 100000, -100000,
                               4294967295LL, 4294967296LL, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1};
    const long n = random_count();
    for (long i = 0; i < n + (long)std::size(edges); i++) {
        // The shift by 0 to 63 bits spreads the values over all lengths; unshifted, nearly all
        // would have 18 to 20 digits.
        long long v = i < (long)std::size(edges) ? edges[i] : (long long)(g() >> (g() % 64));
        // The edges keep their sign, since negating LLONG_MIN would overflow.
        if (i >= (long)std::size(edges) && (g() & 1))
            v = -v;
        // Widths 0 to 7 give both padded numbers and numbers longer than their field.
        int width = (int)(g() % 8);
        char ours[int_len_max + 16], theirs[int_len_max + 16];
        std::string a(ours, put_int(ours, v, width));
        snprintf(theirs, sizeof theirs, "%*lld", width, v);
        ASSERT_EQ(a, theirs) << v << " in " << width;
    }
}

// timstr as printf would write it, from the seconds degdms rounds to.
std::string printf_time(double minutes)
{
    double a = std::fabs(minutes) / 60.0;
    // Infinity and NaN count as 0 minutes.
    if (!std::isfinite(a))
        a = 0;
    // The time is rounded to whole seconds before it is split, so a carry needs no special case:
    // 59 min 59.95 s is 3599.95 s, becomes 3600 and prints as 0100:00.
    auto s = (long long)(a * 3600 + 0.5);
    char buf[64];
    // The sign comes from the unrounded value, so -0.004 minutes prints as -0000:00. Hours have at
    // least two digits and widen beyond 99.
    snprintf(buf, sizeof buf, "%s%02lld%02lld:%02lld", minutes < 0 ? "-" : "", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

TEST(Times, PutTimeAgreesWithPrintf)
{
    std::mt19937_64 g(11);
    const long n = random_count();
    for (long i = 0; i < n; i++) {
        // Two thirds of the draws lie in a day and a little past its ends; the rest reach 1e7
        // minutes, where the hours need six digits.
        double m = g() % 3 ? std::uniform_real_distribution<double>(-10, 1450)(g)
                           : std::uniform_real_distribution<double>(-1e7, 1e7)(g);
        char buf[time_len_max];
        std::string ours(buf, put_time(buf, m));
        ASSERT_EQ(ours, printf_time(m)) << std::hexfloat << m;
    }
    // The carry of 59.95 seconds ripples into the minutes and hours.
    char buf[time_len_max];
    // 1109 minutes are 18 h 29 min. The 1439.995 below must give 2400:00: the hours are not
    // wrapped to the next day.
    EXPECT_EQ(std::string(buf, put_time(buf, 1109 + 59.95 / 60)), "1830:00");
    EXPECT_EQ(std::string(buf, put_time(buf, 59 + 59.95 / 60)), "0100:00");
    EXPECT_EQ(std::string(buf, put_time(buf, 1439.995)), "2400:00");
    EXPECT_EQ(std::string(buf, put_time(buf, -0.004)), "-0000:00");
}

// The "%*s" sep "%*s" of degdms's units and minutes, by printf.
std::string printf_units_min(int mode, double value, int wu, char sep, int wm)
{
    // The reference takes its texts from degdms, so the random loop proves agreement with degdms
    // and not the arithmetic; the rows with written texts pin that.
    const Dms &d = degdms(mode, value);
    char buf[sizeof d.units + 32];
    snprintf(buf, sizeof buf, "%*s%c%*s", wu, d.units, sep, wm, d.min);
    return buf;
}

std::string units_min(int mode, double value, int wu, char sep, int wm)
{
    char buf[dms_units_max + 32];
    return std::string(buf, put_units_min(buf, mode, value, wu, sep, wm));
}

TEST(Angles, UnitsAndMinutesAgreeWithDegdms)
{
    std::mt19937_64 g(13);
    const long n = random_count();
    for (long i = 0; i < n; i++) {
        int mode = 1 + (int)(g() % 4);
        double v = g() % 4 ? std::uniform_real_distribution<double>(-100, 100)(g)
                           : std::uniform_real_distribution<double>(-1e12, 1e12)(g);
        ASSERT_EQ(units_min(mode, v, 3, ' ', 2), printf_units_min(mode, v, 3, ' ', 2))
            << mode << " " << std::hexfloat << v;
    }
    struct Row { int mode; double value; const char *text; };
    // The mode 1 rows show minutes in tens: 0.3 is 18' and prints as 20, 54.9' prints as 50. The
    // minus stays when the whole value rounds to 0.
    const Row rows[] = {
        // The carry at 59.95' into the next unit, for R.A. and declination.
        {2, 5 + 59.95 / 60, " 6h 0"}, {2, 23 + 59.95 / 60, "24h 0"}, {2, 5 + 59.45 / 60, " 5h59"},
        {1, 12 + 59.95 / 60, " 13  0"}, {1, -(12 + 59.95 / 60), "-13  0"}, {1, 12 + 54.9 / 60, " 12 50"},
        {1, -0.3, " -0 20"}, {1, -0.04, " -0  0"}, {2, NAN, " 0h 0"}, {1, 1e300, ""},
    };
    for (const Row &r : rows) {
        char sep = r.mode == 2 ? 'h' : ' ';
        int wu = r.mode == 2 ? 2 : 3;
        // An empty text marks a row with no written result, here 1e300, which is compared with the
        // printf form alone.
        if (*r.text) {
            EXPECT_EQ(units_min(r.mode, r.value, wu, sep, 2), r.text) << r.mode << " " << r.value;
        }
        EXPECT_EQ(units_min(r.mode, r.value, wu, sep, 2), printf_units_min(r.mode, r.value, wu, sep, 2))
            << r.mode << " " << r.value;
    }
}

TEST(Dates, DateIsoAndClockAgreeWithPrintf)
{
    static const char *const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::mt19937_64 g(17);
    // Half the count, as each turn checks several texts.
    const long n = random_count() / 2;
    for (long i = 0; i < n; i++) {
        // Days from 4700 BC to 9999 AD and beyond, moments of those days.
        int32_t jd = (int32_t)(g() % 5000000);
        int y, m, d;
        jddate(jd, y, m, d);
        char ref[96], buf[96];
        // jddate counts months from 0, so m indexes the names directly and the ISO form adds 1.
        snprintf(ref, sizeof ref, "%d %s %d", y, names[m], d);
        ASSERT_EQ(std::string(buf, put_date(buf, jd)), ref) << jd;
        ASSERT_STREQ(jdstr(jd), ref) << jd;
        snprintf(ref, sizeof ref, "%04d-%02d-%02d", y, m + 1, d);
        ASSERT_EQ(std::string(buf, put_iso_date(buf, jd)), ref) << jd;

        // A Julian day begins at noon, so the civil day jd starts 720 minutes before jd * xmnpda.
        double t = jd * xmnpda - 720.0 + std::uniform_real_distribution<double>(0, xmnpda)(g);
        Civil c = civil_time(t, 0, 1.0 / 600);
        // The date is read again from c.day, because rounding to a tenth of a second can carry t
        // into the day after jd.
        jddate(c.day, y, m, d);
        long tenths = std::lround(c.min * 600);
        // The clamp keeps the tenths within one day, 0 to 863,999. As an example of the split,
        // 128,673 tenths give 3 h, 34 min, 27 s and 3 tenths.
        tenths = tenths < 0 ? 0 : tenths > 863999 ? 863999 : tenths;
        snprintf(ref, sizeof ref, "%04d-%02d-%02dT%02ld:%02ld:%02ld.%ldZ", y, m + 1, d, tenths / 36000,
                 tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
        ASSERT_EQ(std::string(buf, put_iso(buf, t)), ref) << std::hexfloat << t;

        // Minutes are drawn past both ends of the day, to show that the clock stops at 00:00:00
        // and 23:59:59.
        double min = std::uniform_real_distribution<double>(-1, 1441)(g);
        long sec = std::lround(min * 60);
        sec = sec < 0 ? 0 : sec > 86399 ? 86399 : sec;
        snprintf(ref, sizeof ref, "%02ld:%02ld:%02ld", sec / 3600, sec / 60 % 60, sec % 60);
        ASSERT_EQ(std::string(buf, put_clock(buf, min)), ref) << min;
    }
    char buf[96];
    EXPECT_EQ(std::string(buf, put_iso(buf, julday(2018, 0, 21) * xmnpda - 720.0 + 3 * 60 + 34 + 27.26 / 60)),
              "2018-01-21T03:34:27.3Z");
    // The sign counts towards the four places of the year, hence -044 and not -0044.
    EXPECT_EQ(std::string(buf, put_iso_date(buf, julday(-44, 2, 15))), "-044-03-15");
    EXPECT_EQ(std::string(buf, put_date(buf, julday(1992, 0, 4))), "1992 JAN 4");
}

TEST(Dates, CivilTimeRoundsThenCarriesTheDay)
{
    const double midnight = julday(2026, 11, 24) * xmnpda - 720.0;   // 2026 DEC 24 0000 UT
    struct Row { double t, offset, unit; int32_t day; double min; };
    const Row rows[] = {
        {midnight + 90, 0, 1, julday(2026, 11, 24), 90},
        {midnight + 90, -120, 1, julday(2026, 11, 23), 1410},         // two hours west
        {midnight - 0.2 / 60, 0, 1.0 / 60, julday(2026, 11, 24), 0},  // rounds up to midnight
        {midnight + 1439.999, 0, 1.0 / 60, julday(2026, 11, 25), 0},
    };
    for (const Row &r : rows) {
        // Rounding must come before the split into day and minutes: in the third row the other
        // order would leave day 23 with 1440 minutes.
        Civil c = civil_time(r.t, r.offset, r.unit);
        EXPECT_EQ(c.day, r.day) << r.t;
        // Times near 3.5e9 minutes are about 4.8e-7 apart as doubles, so the minutes cannot be
        // expected to be exact.
        EXPECT_NEAR(c.min, r.min, 1e-6) << r.t;
    }
}

// A typed EPOCH of ten digits of days lies beyond every Julian day number:
// it is out of range, and the date asked anyway is the nearest day, never
// an integer cast out of range (the sanitizers catch that).
TEST(Dates, MomentsBeyondTheDayCountAreOutOfRange)
{
    const double last = (double)INT32_MAX * xmnpda;
    struct Row { double t; bool in; int32_t day; };
    const Row rows[] = {
        {julday(2026, 11, 24) * xmnpda, true, julday(2026, 11, 24)},
        {last - 3 * xmnpda, true, INT32_MAX - 3},
        {last + xmnpda, false, INT32_MAX - 1},
        {3.4e39, false, INT32_MAX - 1},
        {-3.4e39, false, INT32_MIN + 1},
        {1e308, false, INT32_MAX - 1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(civil_in_range(r.t), r.in) << r.t;
        EXPECT_EQ(civil_time(r.t, 0, 1).day, r.day) << r.t;
    }
}

TEST(Offsets, PutOffsetAgreesWithPrintf)
{
    // A step of 0.25 is exact in binary, so the loop meets both ends. It gives offsets with
    // seconds, such as +0000:15 for 0.25, and whole minutes, which drop them.
    for (double m = -26 * 60; m <= 26 * 60; m += 0.25) {
        long s = std::lround(std::fabs(m) * 60);
        char ref[48], buf[offset_len_max];
        if (s % 60)
            snprintf(ref, sizeof ref, "%c%02ld%02ld:%02ld", m < 0 ? '-' : '+', s / 3600, s / 60 % 60, s % 60);
        else
            snprintf(ref, sizeof ref, "%c%02ld%02ld", m < 0 ? '-' : '+', s / 3600, s / 60 % 60);
        ASSERT_EQ(std::string(buf, put_offset(buf, m)), ref) << m;
        ASSERT_EQ(offset_text(m), ref) << m;
    }
}

TEST(Text, RecordNames)
{
    struct Row { std::string name, csv, json; };
    // CSV quotes a name for a comma, a quote or a line break and doubles inner quotes, but passes
    // a backslash or control byte as it is; JSON escapes those. The NUL row gives its length, 7,
    // so that the string really holds the NUL, where both forms end the name.
    const Row rows[] = {
        {"ISS (ZARYA)", "ISS (ZARYA)", "\"ISS (ZARYA)\""},
        {"A,B", "\"A,B\"", "\"A,B\""},
        {"SAY \"HI\"", "\"SAY \"\"HI\"\"\"", "\"SAY \\\"HI\\\"\""},
        {"LINE\nEND", "\"LINE\nEND\"", "\"LINE\\u000aEND\""},
        {"BACK\\SLASH\x01", "BACK\\SLASH\x01", "\"BACK\\\\SLASH\\u0001\""},
        {"CAF\xc3\x89", "CAF\xc3\x89", "\"CAF\xc3\x89\""},  // valid UTF-8 passes
        {"BAD\xff\xc3", "BAD\xff\xc3", "\"BAD\\ufffd\\ufffd\""},  // a stray byte, a cut sequence
        {std::string("NUL\0CUT", 7), "NUL", "\"NUL\""},
        {"", "", "\"\""},
    };
    for (const Row &r : rows) {
        char buf[256];
        EXPECT_EQ(std::string(buf, put_csv_text(buf, r.name)), r.csv) << r.name;
        EXPECT_EQ(std::string(buf, put_json_text(buf, r.name)), r.json) << r.name;
    }
}

TEST(Text, PaddedTexts)
{
    char buf[64];
    EXPECT_EQ(std::string(buf, put_right(buf, "-0", 3)), " -0");
    // A text longer than its width is kept whole, not cut.
    EXPECT_EQ(std::string(buf, put_right(buf, "1234", 2)), "1234");
    EXPECT_EQ(std::string(buf, put_left(buf, "ISS", 6)), "ISS   ");
    EXPECT_EQ(std::string(buf, put_left(buf, "", 0)), "");
}

} // namespace
