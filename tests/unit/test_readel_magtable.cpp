// The reader of standard-magnitude tables in each layout, the precedence of
// what several tables know, and the commands that use them.
#include "readel/magtable.h"
#include "readel/readel.h"
#include "driver/driver.h"
#include "velmor.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string file_text(const char *name)
{
    std::ifstream in(fixture(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lists as "catalog=mag" words, for whole comparisons.
std::string entries(const std::vector<MagEntry> &v)
{
    std::string s;
    char buf[64];
    for (const MagEntry &e : v) {
        snprintf(buf, sizeof buf, "%s%ld=%.17g", s.empty() ? "" : " ", e.catalog, e.mag);
        s += buf;
    }
    return s;
}

TEST(MagTable, ReadsEachLayoutOfItsFixture)
{
    struct Case {
        const char *file;
        const char *standard, *rcs;
        size_t passed_over;
    } cases[] = {
        // A line that reads as a number in both fixed layouts (41002) is
        // read in the file's; the later 41003 wins; a blank magnitude is
        // not counted; x.x, 31.0 and 4100X are passed over.
        {"mags_halfphase.txt", "41002=4.2000000000000002 41003=5 41005=11 100001=6.0999999999999996", "", 3},
        // The header is left out; full phase plus 0.7 is the double the
        // decimal sum reads as (3.5 + 0.7 is MAG 4.2); 29.5 + 0.7 is out of
        // range, -30.5 + 0.7 is not.
        {"mags_fullphase.txt",
         "41002=4.2000000000000002 41007=5.0999999999999996 71002=-0.10000000000000001 "
         "71005=-29.800000000000001",
         "", 1},
        // RCS estimates, 8 - 2.5 log10(RCS): 399.05, 3.9811, 0.1, 12.5 and
        // 0.01 m² (A0002); LARGE, -1 and empty give nothing; 1e-10 m²
        // (magnitude 33) and the number 4100Y are passed over.
        {"mags_satcat.csv", "",
         "41001=1.4974317121387868 41002=6.4999922834306485 41004=10.5 41008=5.2577249674798594 "
         "100002=13",
         2},
    };
    for (const Case &c : cases) {
        MagFile f = read_magnitude_table(file_text(c.file));
        EXPECT_EQ(f.error, "") << c.file;
        EXPECT_EQ(entries(f.standard), c.standard) << c.file;
        EXPECT_EQ(entries(f.rcs), c.rcs) << c.file;
        EXPECT_EQ(f.passed_over, c.passed_over) << c.file;
    }
    MagFile q = read_magnitude_table(file_text("mags_fullphase.txt"));
    EXPECT_EQ(q.standard[1].mag, strtod("5.1", nullptr));
}

// The fixed layouts as their publishers write them. Full phase: a header,
// then the magnitude in 34-37 with 38 blank, a size of two digits in 39-42
// beside it, and lines that carry only a name or only an RCS. Half phase:
// the magnitude in 37-41 or in 38-42. Each file is read with LF and with
// CRLF line ends; the full-phase one with and without its header.
TEST(MagTable, ReadsThePublishedLayouts)
{
    const std::string header = "00001 d Desig...  Name.......... Mag.  Sz1 Sz2 Sz3 RCS Comments\n";
    const std::string full =
        "25544   98 067A   ISS (ZARYA)     1.5 13.3 4.3 0.0  29 note\n"
        "20580 d 90 037B   HST            -2.5              399\n"
        "27424   02 022A   AQUA                             .36\n"   // an RCS alone
        "00694 d 63 047A   ATLAS CENTAUR\n"                          // a name alone
        "A0007   24 001C   FAR ONE        12.0 10.0 2.0 1.0\n"
        "28654 v 05 018A   NOAA 18         x.x\n";                   // unreadable
    const std::string half =
        "25544 ISS (ZARYA)      0.2  0.0  0.0 -0.5 v 0.12\n"         // 37-41
        "20580 HST             30.0 20.0  0.0 11.0 v  348\n"
        "27424 AQUA             1.0  1.0  1.0   3.0v\n"              // 38-42, the flag beside it
        "00694 ATLAS CENTAUR    1.0  1.0  1.0      d 1.0\n"          // no magnitude
        "28654 NOAA 18          1.0  1.0  1.0 31.0 v\n";             // out of range
    auto crlf = [](std::string t) {
        for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; at += 2)
            t.insert(at, "\r");
        return t;
    };
    const char *full_want = "20580=-1.8 25544=2.2000000000000002 100007=12.699999999999999";
    struct Case {
        const char *what;
        std::string text;
        const char *standard;
        size_t passed_over;
    } cases[] = {
        {"full phase", header + full, full_want, 1},
        {"full phase, CRLF", crlf(header + full), full_want, 1},
        {"full phase without its header", full, full_want, 1},
        {"half phase", half, "20580=11 25544=-0.5 27424=3", 1},
        {"half phase, CRLF", crlf(half), "20580=11 25544=-0.5 27424=3", 1},
    };
    for (const Case &c : cases) {
        MagFile f = read_magnitude_table(c.text);
        EXPECT_EQ(f.error, "") << c.what;
        EXPECT_EQ(entries(f.standard), c.standard) << c.what;
        EXPECT_EQ(f.rcs.size(), 0u) << c.what;
        EXPECT_EQ(f.passed_over, c.passed_over) << c.what;
    }
}

TEST(MagTable, CsvTakesColumnsInAnyOrderAndStdMagOverRcs)
{
    MagFile f = read_magnitude_table("\xEF\xBB\xBF"
                                     "rcs,\"Name, full\",std_mag,NORAD_CAT_ID\r\n"
                                     "1.0,\"A, B\",3.25,101\r\n"     // both: STD_MAG wins
                                     "100,C,,102\r\n"                // RCS 100 m²: 3.0
                                     "1.0,D,abc,103\r\n"             // an unreadable STD_MAG
                                     "\r\n"
                                     "1.0,E,-31,104\r\n"             // out of range
                                     "1.0,F,+2.5e0,00105\r\n"
                                     ",G,,106\r\n"                   // nothing given
                                     "1.0,H,4.0,101\r\n");           // 101 again: the later line
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(entries(f.standard), "101=4 105=2.5");
    EXPECT_EQ(entries(f.rcs), "102=3");
    EXPECT_EQ(f.passed_over, 2u);
}

// Rows of random fields, of every length around the eight bytes the
// splitter takes at a time, with the number and the RCS in any column.
TEST(MagTable, CsvFindsItsColumnsInRowsOfAnyShape)
{
    srand(2026);
    for (int layout = 0; layout < 20; layout++) {
        const int columns = 3 + rand() % 15, cat_col = rand() % columns;
        int rcs_col = rand() % columns;
        if (rcs_col == cat_col)
            rcs_col = (rcs_col + 1) % columns;
        std::string text, want;
        for (int c = 0; c < columns; c++)
            text += std::string(c ? "," : "") + (c == cat_col ? "NORAD_CAT_ID" : c == rcs_col ? "RCS" : "X");
        text += "\n";
        for (long k = 1; k <= 300; k++) {
            for (int c = 0; c < columns; c++) {
                if (c)
                    text += ',';
                if (c == cat_col)
                    text += std::to_string(k);
                else if (c == rcs_col)
                    text += "1" + std::string(k % 3, '0');   // 1, 10 or 100 m²
                else
                    text += std::string(rand() % 19, 'a' + c % 26);
            }
            text += k % 7 ? "\n" : "\r\n";
            want += (k > 1 ? " " : "") + std::to_string(k) + "=" + std::to_string(8 - 2.5 * (k % 3)).substr(0, 3);
        }
        MagFile f = read_magnitude_table(text);
        std::string got;
        for (const MagEntry &e : f.rcs)
            got += (got.empty() ? "" : " ") + std::to_string(e.catalog) + "=" + std::to_string(e.mag).substr(0, 3);
        EXPECT_EQ(got, want) << columns << " columns, number in " << cat_col << ", RCS in " << rcs_col;
        EXPECT_EQ(f.passed_over, 0u);
    }
}

// A quoted field past the wanted columns may hold a line end: wherever it
// falls in the line, the row after it is still a row of its own.
TEST(MagTable, CsvQuoteAfterTheWantedColumnsHoldsItsLineEnd)
{
    for (size_t pad = 0; pad < 40; pad++) {
        std::string text = "NORAD_CAT_ID,RCS,NOTE\n1,1," + std::string(pad, 'x') + "\"two\nlines\"\n2,100,\n";
        MagFile f = read_magnitude_table(text);
        ASSERT_EQ(f.rcs.size(), 2u) << pad;
        EXPECT_EQ(f.rcs[1].catalog, 2);
        EXPECT_DOUBLE_EQ(f.rcs[1].mag, 3.0);
        EXPECT_EQ(f.passed_over, 0u);
    }
}

TEST(MagTable, RefusesWhatIsNoTable)
{
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"", "EMPTY FILE"},
        {" \n\r\n\t\n", "EMPTY FILE"},
        {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "NOT TEXT"},
        {"<!DOCTYPE html>\n<html><head><title>Not found</title></head></html>\n", "NOT A MAGNITUDE TABLE"},
        {"OBJECT_NAME,OBJECT_ID,RCS\nX,1999-001A,1.0\n", "NO NORAD_CAT_ID COLUMN"},
        {"OBJECT_NAME,NORAD_CAT_ID,EPOCH\nX,5,2026-01-01\n", "NO STD_MAG OR RCS COLUMN"},
        {"NORAD_CAT_ID,STD_MAG\n5,1.0\n\"6,2.0\n", "UNTERMINATED QUOTE IN LINE 3"},
        {file_text("sats.tle"), "NOT A MAGNITUDE TABLE"},
        // Either layout's shape, but not one magnitude in it.
        {"00001 d Desig...  Name.......... Mag.  Sz1\n25544   98 067A   ISS (ZARYA)\n", "NOT A MAGNITUDE TABLE"},
        {"25544 ISS (ZARYA)      0.2  0.0  0.0      v 0.12\n20580 HST   x\n", "NOT A MAGNITUDE TABLE"},
    };
    for (const Case &c : cases) {
        MagFile f = read_magnitude_table(c.text);
        EXPECT_EQ(f.error, c.error) << c.text.substr(0, 40);
        EXPECT_TRUE(f.standard.empty() && f.rcs.empty());
    }
}

MagFile one(long catalog, double mag, bool rcs)
{
    MagFile f;
    (rcs ? f.rcs : f.standard).push_back({catalog, mag});
    return f;
}

// A table's value beats an estimate in either order; of two of a kind the
// later wins; a name line's magnitude stays.
TEST(MagTable, KnownMagnitudesFollowTheirPrecedence)
{
    Magnitudes m;
    m.add(one(5, 7.0, true));
    m.add(one(5, 4.0, false));
    m.add(one(5, 8.0, true));
    m.add(one(6, 9.0, true));
    m.add(one(6, 9.5, true));
    ASSERT_TRUE(m.find(5));
    EXPECT_EQ(m.find(5)->mag, 4.0);
    EXPECT_EQ(m.find(5)->source, MagSource::table);
    EXPECT_EQ(m.find(6)->mag, 9.5);
    EXPECT_EQ(m.find(6)->source, MagSource::rcs);
    m.add(one(5, 3.0, false));
    EXPECT_EQ(m.find(5)->mag, 3.0);
    EXPECT_FALSE(m.find(7));
    EXPECT_FALSE(m.find(-1));

    SatRecord own;
    own.catalog = 5;
    own.abmag = -1.5;
    own.mag_source = MagSource::line;
    m.apply(own);
    EXPECT_EQ(own.abmag, -1.5);
    SatRecord bare;
    bare.catalog = 6;
    m.apply(bare);
    EXPECT_EQ(bare.abmag, 9.5);
    EXPECT_EQ(bare.mag_source, MagSource::rcs);
    m.clear();
    EXPECT_FALSE(m.find(5));
}

// LOAD and NEXT set the magnitude as MAG would; a typed MAG holds until
// then; a file that is no table leaves what was known.
TEST(MagTable, LoadAndNextTakeWhatIsKnown)
{
    xj3 = -2.53881e-06;
    run_handler(setlen, {"22"}, false, false);
    run_handler(opn, {fixture("search.tle")}, false, false);
    run_handler(magnitudes, {fixture("mags_halfphase.txt")}, false, false);
    EXPECT_EQ(run_handler(magnitudes, {fixture("sats.tle")}, true, false),
              "CAN'T READ " + fixture("sats.tle") + ": NOT A MAGNITUDE TABLE\n");
    run_handler(load, {"WEATHERSAT 7"}, false, false);
    EXPECT_EQ(abmag, 4.2);
    EXPECT_EQ(mflag, 1);
    EXPECT_EQ(magsrc, MagSource::table);
    run_handler(setmag, {"9"}, false, false);
    run_handler(magnitudes, {"NONE"}, false, false);
    EXPECT_EQ(abmag, 9);
    EXPECT_EQ(magsrc, MagSource::typed);
    run_handler(next, {}, false, false);   // RB-71 ROCKET BODY: its own 3.0
    EXPECT_EQ(abmag, 3.0);
    EXPECT_EQ(magsrc, MagSource::line);
    run_handler(load, {"WEATHERSAT 7"}, false, false);
    EXPECT_EQ(mflag, 0);
    EXPECT_EQ(magsrc, MagSource::none);
}

} // namespace
