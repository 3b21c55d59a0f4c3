// The ephemeris line: one row, field by field, from the row values.
#include "driver/driver.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "output/output.h"
#include "util/util.h"

namespace {

// The row values of one step, in the units a user reads them in.
struct Row {
    // 1110 minutes are 18 h 30 min, printed without a colon between hours and minutes.
    double minutes = 1110.0;            // 1830:00 local
    // By default one angle rounds down and the other up: 123.4 prints as 123 and 44.6 as 45.
    double az = 123.4, el = 44.6;       // degrees
    // 12h 4m 50s, which prints as 12h 5m: right ascension rounds to the whole minute.
    double ra = 12.0 + 4.0 / 60 + 50.0 / 3600;   // hours
    // -12 degrees 27 minutes, which prints as -12 30' because declination minutes are shown to the
    // nearest ten.
    double dec = -(12.0 + 27.0 / 60);   // degrees
    // Prints as 1234: distances are cut, not rounded.
    double range = 1234.9;              // km
    int sun = 10, phs = 45;             // degrees
    double mag = 3.5;
    MagSource source = MagSource::typed;   // magsrc, with mflag
    float bias = 0;                     // magbias
    double alt = 345.6;                 // km
    double lat = 45.0, lon = -120.0;    // degrees, north and east positive
};

// Converts the readable units to the ones the globals hold, runs ephlin and returns the text it
// wrote. ephlin takes just the time as an argument, so each global behind a column is set on every
// call; one left out would keep the value of an earlier row.
std::string print(const Row &r)
{
    azel[0] = r.az / ra2de;
    azel[1] = r.el / ra2de;
    // Hours become a fraction of a turn, then radians: 12 h gives half of twopi.
    radec[0] = r.ra / 24.0 * twopi;
    radec[1] = r.dec / ra2de;
    radec[2] = r.range / xkmper;
    elsusa = (int16_t)r.sun;
    phase = (int16_t)r.phs;
    apmag = r.mag;
    // mflag follows magsrc, so the two never disagree about whether a standard magnitude is known.
    mflag = r.source != MagSource::none;
    magsrc = r.source;
    magbias = r.bias;
    // Longitude comes first in latlon, then latitude, then height, unlike the order in which the
    // row prints them.
    latlon[0] = r.lon / ra2de;
    latlon[1] = r.lat / ra2de;
    latlon[2] = r.alt / xkmper;
    // Text still buffered from before belongs to the normal output, so it is flushed before the
    // capture starts.
    fflush(stdout);
    testing::internal::CaptureStdout();
    ephlin(r.minutes);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(Ephlin, PrintsTheExampleRow)
{
    // The defaults traced through: 44.6 gives 45, 12h 4m 50s gives 12h 5m, -12 27' gives -12 30',
    // 1234.9 gives 1234, 345.6 gives 345.
    EXPECT_EQ(print(Row{}),
              "1830:00 123 45  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n");
}

// Each case changes one or two values of the default row and compares the whole line, so a change
// that disturbs a neighbouring column fails as well.
TEST(Ephlin, RoundsTruncatesAndMarksEachField)
{
    struct Case {
        const char *what;
        std::function<void(Row &)> change;
        const char *expected;
    };
    // Rounding up does not wrap: 359.6 degrees shows 360, and 23h 59m 40s shows 24h 0m. The
    // hemisphere letter follows the sign of the unrounded value, so -0.04 prints as 0.0S. A
    // six-digit range takes one column more than its field and pushes the rest of the row right.
    const Case cases[] = {
        {"elevation -1.2 rounds to -1", [](Row &r) { r.el = -1.2; },
         "1830:00 123 -1  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"elevation -0.4 rounds to 0", [](Row &r) { r.el = -0.4; },
         "1830:00 123  0  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"elevation -1.5 rounds away from zero", [](Row &r) { r.el = -1.5; },
         "1830:00 123 -2  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"azimuth just below 360 shows 360", [](Row &r) { r.az = 359.6; },
         "1830:00 360 45  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"R.A. just below 24h shows 24h 0m", [](Row &r) { r.ra = 23.0 + 59.0 / 60 + 40.0 / 3600; },
         "1830:00 123 45  24h 0m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"dec -0.3 keeps its minus sign", [](Row &r) { r.dec = -0.3; },
         "1830:00 123 45  12h 5m  -0 20'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"lat 0 is north, lon 0 is east", [](Row &r) { r.lat = 0; r.lon = 0; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45    3.5    345  0.0N   0.0E\n"},
        {"lat -0.04 prints 0.0 south", [](Row &r) { r.lat = -0.04; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45    3.5    345  0.0S 120.0W\n"},
        {"range and height truncate", [](Row &r) { r.range = 999.99; r.alt = 0.9; },
         "1830:00 123 45  12h 5m -12 30'    999  10   45    3.5      0 45.0N 120.0W\n"},
        {"unknown standard magnitude carries an asterisk", [](Row &r) { r.source = MagSource::none; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45  * 3.5    345 45.0N 120.0W\n"},
        {"a magnitude estimated from RCS carries a tilde", [](Row &r) { r.source = MagSource::rcs; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45  ~ 3.5    345 45.0N 120.0W\n"},
        {"a table's magnitude carries a blank, as a typed one", [](Row &r) { r.source = MagSource::table; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
        {"MAGBIAS shifts the magnitude only", [](Row &r) { r.bias = -1.5f; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45    2.0    345 45.0N 120.0W\n"},
        {"a range of 100000 km or more widens the row", [](Row &r) { r.range = 123456.7; },
         "1830:00 123 45  12h 5m -12 30'  123456  10   45    3.5    345 45.0N 120.0W\n"},
        {"negative Sun column and a negative magnitude", [](Row &r) { r.sun = -27; r.mag = -1.3; },
         "1830:00 123 45  12h 5m -12 30'   1234 -27   45   -1.3    345 45.0N 120.0W\n"},
        {"time rounds to the second", [](Row &r) { r.minutes = 1109.0 + 59.6 / 60; },
         "1830:00 123 45  12h 5m -12 30'   1234  10   45    3.5    345 45.0N 120.0W\n"},
    };
    for (const Case &c : cases) {
        // A new row for each case, so no change carries over into the next one.
        Row r;
        c.change(r);
        EXPECT_EQ(print(r), c.expected) << c.what;
    }
}

// The row as the nine printf calls of its formats write it, from the same
// row values.
std::string printf_row(double minutes)
{
    // n is the length written so far; each call starts on the terminator left by the one before.
    char buf[2048];
    int n = snprintf(buf, sizeof buf, "%s %3d%3d  ", timstr(minutes), round_away(azel[0] * ra2de),
                     round_away(azel[1] * ra2de));
    // Radians to hours here, to degrees for the declination below. The first argument sets the
    // precision of the minutes: 2 gives single minutes, 1 gives tens, so 18' shows as 20'.
    const Dms &ra = degdms(2, radec[0] / twopi * 24.0);
    n += snprintf(buf + n, sizeof buf - n, "%2sh%2sm ", ra.units, ra.min);
    const Dms &dec = degdms(1, radec[1] * ra2de);
    // The units are text, not a number, which lets -0.3 degrees print as -0; an integer format
    // would lose the sign.
    n += snprintf(buf + n, sizeof buf - n, "%3s %2s'  ", dec.units, dec.min);
    // The cast to long cuts towards zero, so 999.99 km prints as 999.
    n += snprintf(buf + n, sizeof buf - n, "%5ld %3d ", (long)(radec[2] * xkmper), elsusa);
    n += snprintf(buf + n, sizeof buf - n, " %3d  ", phase);
    n += snprintf(buf + n, sizeof buf - n, "%c%4.1f  ", mag_marker(magsrc), magbias + apmag);
    n += snprintf(buf + n, sizeof buf - n, "%5ld ", (long)(latlon[2] * xkmper));
    // The sign goes into the letter and fabs removes it from the number; zero counts as north here
    // and as east below.
    n += snprintf(buf + n, sizeof buf - n, "%4.1f%c ", std::fabs(latlon[1] * ra2de), latlon[1] < 0 ? 'S' : 'N');
    snprintf(buf + n, sizeof buf - n, "%5.1f%c\n", std::fabs(latlon[0] * ra2de), latlon[0] < 0 ? 'W' : 'E');
    return buf;
}

// Random rows over every field's range, widened fields included, written
// in one capture and compared line by line.
TEST(Ephlin, AgreesWithPrintfOnRandomRows)
{
    // A fixed seed, so a failing row number leads to the same row on the next run.
    std::mt19937_64 g(1992);
    auto u = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
    constexpr int rows = 100000;
    std::string expected;
    fflush(stdout);
    testing::internal::CaptureStdout();
    // printf_row reads the same globals as ephlin, so it must run in the same round, before the
    // next one overwrites them.
    for (int i = 0; i < rows; i++) {
        double minutes = u(0, 1440);
        azel[0] = u(0, twopi);
        azel[1] = u(-pi / 2, pi / 2);
        radec[0] = u(0, twopi);
        radec[1] = u(-pi / 2, pi / 2);
        // Every tenth row draws from the wider span; the others stay within 3 units of xkmper.
        radec[2] = u(0.05, i % 10 ? 3 : 100);   // ranges past 100,000 km
        elsusa = (int16_t)u(-90, 90);
        phase = (int16_t)u(0, 180);
        // Every fiftieth row may need more than the four columns of its format: -123.4 takes six.
        apmag = i % 50 ? u(-5, 15) : u(-200, 200);
        const MagSource sources[] = {MagSource::none, MagSource::line, MagSource::typed,
                                     MagSource::table, MagSource::rcs};
        magsrc = sources[g() % 5];
        mflag = magsrc != MagSource::none;
        // Two rows of three have no bias; the third draws one between -3 and 3.
        magbias = i % 3 ? 0.0f : (float)u(-3, 3);
        latlon[0] = u(-pi, pi);
        latlon[1] = u(-pi / 2, pi / 2);
        latlon[2] = u(0.01, i % 10 ? 1 : 60);
        ephlin(minutes);
        expected += printf_row(minutes);
    }
    fflush(stdout);
    std::string got = testing::internal::GetCapturedStdout();
    ASSERT_EQ(got.size(), expected.size());
    size_t at = 0;
    for (int i = 0; i < rows; i++) {
        // Row ends are taken from the expected text and used for both strings. The first row of a
        // different length therefore fails at its own number, and ASSERT stops before the shifted
        // rows after it.
        size_t end = expected.find('\n', at) + 1;
        ASSERT_EQ(got.substr(at, end - at), expected.substr(at, end - at)) << "row " << i;
        at = end;
    }
}

} // namespace
