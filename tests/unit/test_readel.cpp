// Element commands, NORAD epoch, time shift, element file reader and index.
#include "readel/readel.h"
#include "readel/lines.h"
#include "astro/astro.h"
#include "util/util.h"
#include "velmor.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// One revolution is twopi radians and each "per day" becomes "per minute" by dividing by xmnpda,
// so a second-order rate divides twice. With 1440 minutes a day the factor is about 3.03e-6, which
// turns .00012345 into 3.7406e-10. A rev/day^3 value needs one more division by xmnpda.
const double f_rev = twopi / (xmnpda * xmnpda);   // rev/day^2 to rad/min^2

// run_handler(), with the token protocol checked.
std::string run(void (*handler)(), std::vector<std::string> args, bool should_fail = false)
{
    return run_handler(handler, std::move(args), should_fail, true);
}

// The elements are globals shared by the whole test program, so what one test loads would still be
// there in the next. An element file that is open stays open; this resets values and flags only.
void clear_elements()
{
    epoch = xmo = xnodeo = omegao = eo = xincl = xno = xndt2o = xndd6o = bstar = 0;
    name[0] = '\0';
    iflag = 0;
    toffs = abmag = 0;
    mflag = 0;
    tzone = 0;
}

// SetUp runs before each test, so a test starts from zeroed elements and a known name length
// whatever ran earlier.
class Elements : public testing::Test {
protected:
    void SetUp() override
    {
        clear_elements();
        // The name length is kept between commands, and some tests below set it to 4, 8 or 0;
        // without this line their value would cut names in later tests.
        run(setlen, {"22"});
    }
};

TEST_F(Elements, NumberCommandsConvertAndSetIflag)
{
    struct Row { void (*handler)(); const char *cmd, *arg; double *var; double want, tol; };
    // The MMDOTDOT argument 1440 cancels one of three divisions by xmnpda and leaves twopi /
    // xmnpda^2. MA 720 must give 4 pi, so angles are not reduced to one turn, and E takes 1.5 as
    // typed. Text that is no number, the X in the last row, reads as 0.
    const Row rows[] = {
        {mm, "MM", "15.5", &xno, 0.0676315, 1e-7},
        {setnd, "MMDOT", ".00012345", &xndt2o, 3.7406e-10, 1e-14},
        {setndd, "MMDOTDOT", "1440", &xndd6o, twopi / (xmnpda * xmnpda), 1e-18},
        {aop, "AOP", "90", &omegao, pi / 2, 1e-12},
        {inc, "I", "-45", &xincl, -pi / 4, 1e-12},
        {ma, "MA", "720", &xmo, 4 * pi, 1e-12},
        {raan, "RAAN", "1.8e2", &xnodeo, pi, 1e-12},
        {ein, "E", "1.5", &eo, 1.5, 0},
        {b, "B", "-1.2E-4", &bstar, -1.2e-4, 0},
        {mm, "MM", "X", &xno, 0, 0},
    };
    for (const Row &r : rows) {
        // The handlers set this flag and do not clear it, so without the reset the first row would
        // make the check pass for the rest.
        iflag = 0;
        *r.var = 99;
        run(r.handler, {r.arg});
        // A tolerance of 0 asks for an exact match here, because EXPECT_NEAR accepts a difference
        // equal to its bound.
        EXPECT_NEAR(*r.var, r.want, r.tol) << r.cmd << " " << r.arg;
        EXPECT_EQ(iflag, 1) << r.cmd;
    }
}

TEST_F(Elements, MissingArgumentFailsAndChangesNothing)
{
    // A nonzero start shows that the failed command writes nothing, not even a 0.
    xno = 1;
    EXPECT_EQ(run(mm, {}, true), "CMD: MISSING ARGUMENT\n");
    EXPECT_EQ(xno, 1);
    EXPECT_EQ(iflag, 0);
}

TEST(Epoch, NoradEpochToMinutes)
{
    struct Row { const char *text; double want; };
    // The result is the Julian date times 1440. Day 1 is January 1 at 0h, so 1991 counts from
    // 2448256.5, and day 32.5 gives 2448289.0. Two-digit years from 57 up belong to the 1900s and
    // those to 56 to the 2000s, which the rows 57001.0 and 56366.5 pin from both sides.
    const Row rows[] = {
        {"91032.78295309", 3525536567.45245},
        {"57001.0", 2435839.5 * 1440},       // 1957 Jan 1, 0h UT
        {"56366.5", 2472364.0 * 1440},       // 2056 Dec 31, 12h UT
        {"00001", 2451544.5 * 1440},         // 2000 Jan 1, 0h UT
        {"99365", 2451543.5 * 1440},         // 1999 Dec 31, 0h UT
        {"91 32.5", 2448289.0 * 1440},       // blanks before the day are skipped
        {"91001e999", 2448256.5 * 1440},     // a day that is no finite number is 0
        {"911e306", 2448256.5 * 1440},       // and so is one beyond the time scale
    };
    for (const Row &r : rows) {
        // epmin writes into its argument, so it gets a copy; a string literal must not be
        // modified.
        std::string text = r.text;
        EXPECT_NEAR(epmin(text.data()), r.want, 1e-4) << r.text;
        // The year is split off by a terminator put at index 2, over the first day digit or blank.
        // A caller that still needs the whole token has to keep its own copy.
        EXPECT_EQ(text[2], '\0') << r.text;
    }
}

TEST_F(Elements, EpochSetsEpochWithoutIflagAndRefusesShortTokens)
{
    run(epoc, {"91032.78295309"});
    EXPECT_NEAR(epoch, 3525536567.45245, 1e-4);
    EXPECT_EQ(iflag, 0);

    // A token needs something after the two year digits: "91" has a year but no day. The epoch
    // typed before must outlast each refusal.
    for (const char *bad : {"91", "9", ""}) {
        EXPECT_EQ(run(epoc, {bad}, true), "BAD EPOCH\n") << bad;
        EXPECT_NEAR(epoch, 3525536567.45245, 1e-4) << bad;
    }
}

// NOMINAL and ACTUAL shift the epoch and turn the node with the Earth from
// the values last typed (or read), whatever order they come in.
TEST_F(Elements, TimeShiftMovesEpochAndNode)
{
    // One day turns the Earth 6.3004 rad. From 350 degrees, 6.1087 rad, the sum is 12.4090, and
    // taking off one turn leaves 6.1259, which is the node plus 0.0172035.
    const double node = 350 * de2ra;
    run(epoc, {"92004.0"});
    run(raan, {"350"});
    // The typed epoch is kept here because the commands below overwrite the global with the
    // shifted one.
    const double nominal = epoch;

    run(setnom, {"1992", "JAN", "4", "1830"});
    // The year is left out, and further down the month too. The expected shift of exactly 1440
    // minutes holds only if the missing parts are filled in from the dates given before.
    run(setact, {"JAN", "5", "1830"});
    EXPECT_NEAR(epoch, nominal + 1440, 1e-6);
    EXPECT_NEAR(xnodeo, node + 0.0172035, 1e-6);   // 0.00437527 * 1440 - 2 pi
    EXPECT_EQ(iflag, 1);

    // With ACTUAL equal to NOMINAL the shift is zero and the typed values come back. A shift added
    // onto the already shifted epoch would leave it a day off instead.
    run(setact, {"4", "1830"});
    EXPECT_NEAR(epoch, nominal, 1e-6);
    EXPECT_NEAR(xnodeo, node, 1e-9);

    // A day back: the node goes the other way, reduced into 0..2pi.
    run(setnom, {"5", "1830"});
    EXPECT_NEAR(epoch, nominal - 1440, 1e-6);
    EXPECT_NEAR(xnodeo, node - 0.0172035, 1e-6);

    // The same pair in the other order gives the same state.
    run(setact, {"JAN", "4", "1830"});
    run(setnom, {"JAN", "5", "1830"});
    EXPECT_NEAR(epoch, nominal - 1440, 1e-6);

    // A node just below a full turn makes the sum cross it: 359.5 degrees plus 0.9857 is 360.4857,
    // which has to come out as 0.4857 degrees, about 0.00848 rad.
    run(raan, {"359.5"});
    run(setnom, {"4", "1830"});
    run(setact, {"5", "1830"});
    EXPECT_NEAR(xnodeo, (359.5 - 360) * de2ra + 0.0172035, 1e-6);
    EXPECT_GE(xnodeo, 0);

    // The comparison after the bad date is exact, so even a recalculation that ended a rounding
    // step away would show.
    const double before = epoch;
    EXPECT_EQ(run(setact, {"JANUARY", "5", "1830"}, true), "BAD CMD DATE\n");
    EXPECT_EQ(epoch, before);
}

TEST_F(Elements, NameTakesTwentyTwoCharacters)
{
    // The argument has 26 letters; V is the 22nd, so W to Z are dropped and the command still
    // succeeds.
    run(setnam, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQRSTUV");
    run(setnam, {"NOAA 9"});
    EXPECT_STREQ(name, "NOAA 9");
    EXPECT_EQ(iflag, 0);
}

TEST(Fields, Checksum)
{
    const std::string good = "1 00001U 84123A   91032.78295309  .00012345  00000-0  34123-3 0  9998";
    struct Row { std::string line; bool ok; };
    // The sum over the first 68 columns, modulo 10, must equal the digit in column 69. Digits
    // count their value and a minus sign counts 1, so 68 nines give 612 and the digit 2. A line
    // too short to have column 69 fails.
    const Row rows[] = {
        {good, true},
        {good.substr(0, 68) + "7", false},
        {good.substr(0, 68), false},                          // no check digit
        {"", false},
        {std::string(67, ' ') + "-1", true},                  // "-" counts 1
        {std::string(68, 'A') + "0", true},                   // letters count 0
        {std::string(68, '9') + "2", true},                   // 612 mod 10
        {good + "Z", true},                                   // columns past 69 are not read
    };
    for (const Row &r : rows)
        EXPECT_EQ(cksum(r.line.c_str()) == 0, r.ok) << "'" << r.line << "'";
    // A wrong digit gives the difference, not just a yes or no: the sum ends in 8, the digit is 5,
    // so the result is 3.
    EXPECT_EQ(cksum((good.substr(0, 68) + "5").c_str()), 3);  // sum mod 10 minus the digit
}

TEST(Fields, AssumedDecimalExponentForm)
{
    struct Row { const char *field; double want; };
    // The digits are a fraction with the point left out, followed by a signed power of ten: "
    // 34123+1" is 0.34123 times 10, or 3.4123. Without an exponent the fraction stands as it is. A
    // blank where the first digit belongs makes the field 0, and so does an exponent far out of
    // range, in place of an infinity.
    const Row rows[] = {
        {" 12345-3", 0.12345e-3}, {"-11606-4", -0.11606e-4}, {" 00000-0", 0},
        {"+34123-3", 0.34123e-3}, {" 34123+1", 3.4123},      {"        ", 0},
        {"  2345-3", 0},          {" 12345 -3", 0.12345e-3}, {" 1234567-2", 0.1234567e-2},
        {" 12345-9999", 0},       {" 9+99999", 0},           {"", 0},
        {"-", 0},                 {" 12345", 0.12345},
    };
    for (const Row &r : rows) {
        std::string f = r.field;
        // The field goes through bltonul first, as a line does before its fields are read. Both
        // calls work on the same writable copy.
        bltonul(f.data());
        EXPECT_DOUBLE_EQ(expfld(f.data()), r.want) << "'" << r.field << "'";
    }
}

TEST(Fields, SeparatorsNeverPassTheLineEnd)
{
    // Four characters and the terminator at index 4. After bltonul the search for the next field
    // runs over indexes 1 to 3 and has to stop at the terminator, though that is a NUL as well;
    // going on would read past the array.
    char line[] = "2   ";
    bltonul(line);
    EXPECT_EQ(skipnul(line + 1), line + 4);
    EXPECT_EQ(degfld(line + 1), 0);
    // The 1 after the blank belongs to the next field. If it were joined to the number, the angle
    // would no longer be 180 degrees, pi.
    char deg[] = "   180.0 1";
    bltonul(deg);
    EXPECT_DOUBLE_EQ(degfld(deg), pi);
}

// Reads the lines of text through getlin with the given buffer size.
std::vector<std::string> lines_of(const std::string &text, int size)
{
    // tmpfile opens in binary mode, so the carriage returns in the rows reach getlin unchanged.
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    // A stream used for writing must be repositioned before it is read, and the reading has to
    // start at the first byte.
    rewind(f);
    std::vector<std::string> out;
    std::vector<char> buf(size);
    // Blank lines are skipped inside getlin and not returned as empty ones, so a result of 0 can
    // mean the end of the file.
    while (getlin(buf.data(), size, f) > 0)
        out.push_back(buf.data());
    fclose(f);
    return out;
}

TEST(Getlin, LineEndsBlankLinesAndCutting)
{
    using V = std::vector<std::string>;
    struct Row { const char *text; int size; V want; };
    // A buffer of 5 holds four characters: "abcdefgh" gives "abcd" and the rest is dropped through
    // its newline, so the next read starts at "ij". One carriage return before a newline or the
    // file's end is taken off, and others stay. Leading blanks go, trailing ones are kept.
    const Row rows[] = {
        {"one\ntwo\n", 80, V{"one", "two"}},
        {"one\r\ntwo\r\n", 80, V{"one", "two"}},
        {"one\r\ntwo\r", 80, V{"one", "two"}},
        {"a\rb\r\n", 80, V{"a\rb"}},
        {"\n\n  \t one  \r\n\r\n\r\n   two", 80, V{"one  ", "two"}},
        {"abcdefgh\nij\n", 5, V{"abcd", "ij"}},
        {"abcd\r\nij\n", 5, V{"abcd", "ij"}},
        {"abc\r\r\nij\n", 5, V{"abc\r", "ij"}},
        {"", 80, V{}},
        {" \n\r\n\t", 80, V{}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(lines_of(r.text, r.size), r.want) << "'" << r.text << "' size " << r.size;
}

// What the index's line reads give for a pattern of reads (g: get, s: skip):
// each read's text and the offset after it.
template <class Lines> std::vector<std::string> index_reads(Lines &in, const char *pattern, int size)
{
    std::vector<std::string> out;
    std::vector<char> buf((size_t)size);
    // The pattern repeats until a read no longer moves the offset. The read that found the end is
    // recorded too, so two readers must also agree on where they stop.
    for (int k = 0;; k++) {
        const char op = pattern[k % strlen(pattern)];
        long before = in.offset();
        std::string got = "-";
        if (op == 'g') {
            // The returned length is used and not the terminator's place, since one of the test
            // texts has a NUL byte inside a line.
            int n = in.get(buf.data(), size);
            got = std::string(buf.data(), (size_t)n);
            EXPECT_EQ(buf[(size_t)n], '\0');
        } else {
            in.skip();
        }
        out.push_back(got + "@" + std::to_string(in.offset()));
        if (in.offset() == before)
            return out;   // at the end
    }
}

// The index reads a file in blocks as it reads the same bytes in memory, as
// getlin reads them, wherever the blocks' edges fall: inside a long line,
// between a CR and its newline, in a run of blank lines, at a line cut to
// the buffer's size.
TEST(IndexLines, BlocksReadAsMemoryAndAsGetlin)
{
    // The k % n conditions mix the hard cases at different places: both kinds of line end, lines
    // of 60 to 79 characters around the 72 that a buffer of 73 keeps, runs of 300 blanks or
    // newlines, and lines of 5000 characters.
    std::string body;
    for (int k = 0; k < 40; k++) {
        body += "SAT " + std::to_string(k) + "\r\n";
        body += std::string(60 + k % 20, 'a' + k % 26) + (k % 3 ? "\n" : "\r\n");
        body += std::string(k % 7 == 0 ? 300 : 2, k % 2 ? ' ' : '\n');
        if (k % 10 == 4)
            body += std::string(5000, 'x') + "\r\n";
        if (k % 10 == 7)
            body += std::string(72, 'y') + "\r" + std::string(1, 'z') + "\n";
    }
    body += "no newline at the end\r";
    std::string nul_body = body;
    // This text is compared between block and memory reading only. The getlin comparison below
    // uses C strings, which would end at the NUL.
    nul_body[100] = '\0';
    char path[] = "/tmp/velmor_lines_XXXXXX";
    // mkstemp replaces the X characters in place, which is why path is an array and not a pointer
    // to a literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Leading blanks push the whole text along, so its line ends fall at other places against the
    // block edges. Values next to each other, such as 4095, 4096 and 4097, put an edge before, on
    // and after the same byte.
    for (size_t shift : {0, 1, 37, 69, 70, 71, 72, 73, 74, 75, 1000, 4095, 4096, 4097}) {
        for (const std::string *b : {&body, &nul_body}) {
            const std::string text = std::string(shift, ' ') + *b;
            // The one descriptor serves every round, so the old text is emptied out first. pwrite
            // then stores at offset 0 without moving the descriptor's own position.
            ASSERT_EQ(ftruncate(fd, 0), 0);
            ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), (ssize_t)text.size());
            for (int size : {73, 5}) {
                for (const char *pattern : {"g", "gss", "sgsg"}) {
                    LineScan mem{text.data(), text.data(), text.data() + text.size()};
                    FileLines file(fd, FileLines::min_block);
                    // The head is looked at before the first read and must not use up any text:
                    // the reads after it are compared from offset 0 on.
                    EXPECT_EQ(file.head(), std::string_view(text).substr(0, FileLines::head_len));
                    const std::vector<std::string> want = index_reads(mem, pattern, size);
                    EXPECT_EQ(index_reads(file, pattern, size), want)
                        << "shift " << shift << " size " << size << " pattern " << pattern;
                    EXPECT_TRUE(file.ok());
                }
            }
        }
        // Every line as getlin gives it.
        const std::string text = std::string(shift, ' ') + body;
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), (ssize_t)text.size());
        for (int size : {73, 5}) {
            FileLines file(fd, FileLines::min_block);
            std::vector<std::string> got;
            std::vector<char> buf((size_t)size);
            while (file.get(buf.data(), size) > 0)
                got.push_back(buf.data());
            EXPECT_EQ(got, lines_of(text, size)) << "shift " << shift << " size " << size;
        }
    }
    close(fd);
    remove(path);
}

// --- the element file ---

class ElementFile : public Elements {
protected:
    std::string open(const char *file, const char *length = "22")
    {
        // The length has to be set before OPEN, because the names in the index are cut to it when
        // the file is opened.
        run(setlen, {length});
        return run(opn, {fixture(file)});
    }
    // The leading :: picks the command handler; plain next would name this member and call itself.
    std::string next(bool should_fail = false) { return run(::next, {}, should_fail); }
    std::string load(const char *sat, bool should_fail = false) { return run(::load, {sat}, should_fail); }
};

const char noaa9_1[] = "1 00001U 84123A   91032.78295309  .00012345  00000-0  34123-3 0  9998";
const char noaa9_2[] = "2 00001  98.7654 123.4567 0012345 234.5678 345.6789 15.58998373123455";

TEST_F(ElementFile, ReadsEveryFieldOfASet)
{
    EXPECT_EQ(open("basic.tle"), "complete; 2 satellites found\n");
    // Values other than zero, so that the checks after the read show it clears the offset and the
    // magnitude of an earlier satellite.
    toffs = 5;
    abmag = 2;
    mflag = 1;
    EXPECT_EQ(next(), std::string("NOAA 9      \n") + noaa9_1 + "\n" + noaa9_2 + "\n");
    // The name keeps the trailing blanks of its line, while the index, as tested further down, is
    // searched without them.
    EXPECT_STREQ(name, "NOAA 9      ");
    EXPECT_NEAR(xincl, 98.7654 * de2ra, 1e-12);
    EXPECT_NEAR(xnodeo, 123.4567 * de2ra, 1e-12);
    // The eccentricity column has no decimal point: 0012345 stands for 0.0012345.
    EXPECT_DOUBLE_EQ(eo, 0.0012345);
    EXPECT_NEAR(omegao, 234.5678 * de2ra, 1e-12);
    EXPECT_NEAR(xmo, 345.6789 * de2ra, 1e-12);
    // The revolution number and the check digit follow the mean motion without a blank. Of
    // 15.58998373123455 only 15.58998373 may count.
    EXPECT_NEAR(xno, 15.58998373 * twopi / xmnpda, 1e-15);
    EXPECT_NEAR(xndt2o, 0.00012345 * f_rev, 1e-20);
    EXPECT_EQ(xndd6o, 0);
    EXPECT_DOUBLE_EQ(bstar, 0.00034123);
    EXPECT_NEAR(epoch, 3525536567.45245, 1e-4);
    EXPECT_EQ(toffs, 0);
    EXPECT_EQ(abmag, 0);
    EXPECT_EQ(mflag, 0);
    EXPECT_EQ(iflag, 1);

    // Indented lines after blank ones; negative derivative and B*.
    EXPECT_EQ(next(), "COSMOS 1234\n1 00002U 84123A   91032.78295309 -.00000250  00000-0 -11606-4 0  9995\n"
                      "2 00002  65.0000 123.4567 0012345 234.5678 345.6789  1.00270000123450\n");
    EXPECT_NEAR(xndt2o, -0.0000025 * f_rev, 1e-20);
    EXPECT_DOUBLE_EQ(bstar, -0.11606e-4);
    EXPECT_NEAR(xno, 1.0027 * twopi / xmnpda, 1e-15);
    EXPECT_EQ(next(true), "END OF ELEMENTS\n");
}

TEST_F(ElementFile, ReadSetIsTheNominalOneForTheTimeShift)
{
    open("basic.tle");
    load("NOAA 9");
    run(setnom, {"1992", "JAN", "4", "0"});
    // One day after NOMINAL, so the epoch read moves by 1440 minutes and the node by the Earth's
    // turn less one revolution, just as with typed values.
    run(setact, {"5", "0"});
    EXPECT_NEAR(epoch, 3525536567.45245 + 1440, 1e-4);
    EXPECT_NEAR(xnodeo, 123.4567 * de2ra + 0.0172035, 1e-6);
    // A new read replaces the shifted values and does not apply the shift.
    load("NOAA 9");
    EXPECT_NEAR(epoch, 3525536567.45245, 1e-4);
    // NOMINAL is still January 4, so the shift is zero and the node must be the one read from the
    // file, not the one shifted before the second load.
    run(setact, {"4", "0"});
    EXPECT_NEAR(xnodeo, 123.4567 * de2ra, 1e-9);
}

TEST_F(ElementFile, DosLineEndsReadAsPlainOnes)
{
    open("basic.tle");
    const std::string plain1 = next();
    const std::string plain2 = next();
    // The globals are about to be overwritten by the second file, so the values of the plain one
    // are set aside.
    const double plain_bstar = bstar, plain_epoch = epoch;

    EXPECT_EQ(open("dos.tle"), "complete; 2 satellites found\n");
    const std::string dos1 = next();
    EXPECT_EQ(dos1, plain1);
    EXPECT_STREQ(name, "NOAA 9      ");
    EXPECT_EQ(next(), plain2);
    EXPECT_EQ(bstar, plain_bstar);
    EXPECT_EQ(epoch, plain_epoch);
    EXPECT_EQ(dos1.find('\r'), std::string::npos);
    // The index offsets count the carriage returns.
    EXPECT_EQ(load("COSMOS 1234"), plain2);
    // This set stands before the one just loaded, so the load has to go back by the index offset
    // and cannot simply read on.
    EXPECT_EQ(load("NOAA 9"), plain1);
}

TEST_F(ElementFile, IndexNamesAreTrimmedUpperCasedAndCut)
{
    open("basic.tle");
    // Thirteen characters are the 12 of the name with its trailing blanks, and the newline.
    EXPECT_EQ(load("NOAA 9").substr(0, 13), "NOAA 9      \n");
    // The index name is trimmed but the argument is not, so extra blanks miss, and so do
    // lower-case letters on the next line.
    EXPECT_EQ(load("NOAA 9      ", true), "NO SUCH SATELLITE\n");
    EXPECT_EQ(load("noaa 9", true), "NO SUCH SATELLITE\n");

    // Reopening with length 4 indexes "NOAA" and "COSM"; the longer name is then not found.
    open("basic.tle", "4");
    EXPECT_EQ(load("NOAA 9", true), "NO SUCH SATELLITE\n");
    load("NOAA");
    EXPECT_STREQ(name, "NOAA");
    load("COSM");
    EXPECT_STREQ(name, "COSM");
}

TEST_F(ElementFile, LengthLimitsNamesToOneToTwentyTwo)
{
    struct Row { const char *length, *index_name, *name; };
    // The length is held within 1 to 22: 40 acts as 22, while 0 and -5 act as 1 and leave the
    // single letter N. The limit reaches both the index name and the name taken on loading.
    const Row rows[] = {
        {"40", "NAME BLANK FROM COLUMN", "NAME BLANK FROM COLUMN"},
        {"22", "NAME BLANK FROM COLUMN", "NAME BLANK FROM COLUMN"},
        {"8", "NAME BLA", "NAME BLA"},
        {"0", "N", "N"},
        {"-5", "N", "N"},
    };
    for (const Row &r : rows) {
        open("magnitude.tle", r.length);
        load(r.index_name);
        EXPECT_STREQ(name, r.name) << "LENGTH " << r.length;
    }
}

TEST_F(ElementFile, MagnitudeFromColumn32OfTheNameLine)
{
    open("magnitude.tle");
    next();
    EXPECT_EQ(abmag, 3.5);
    EXPECT_EQ(mflag, 1);
    EXPECT_STREQ(name, "MIR                   ");
    next();                       // 24 characters: no magnitude
    EXPECT_EQ(abmag, 0);
    EXPECT_EQ(mflag, 0);
    // Old values are planted by hand, so a blank magnitude column has to clear them and not just
    // leave them.
    abmag = 4;
    mflag = 1;
    next();                       // 36 characters, blank from column 32 on
    EXPECT_EQ(abmag, 0);
    EXPECT_EQ(mflag, 0);
}

TEST_F(ElementFile, WrongCheckDigitsWarnOnceAndLoad)
{
    open("checksum.tle");
    const char caution[] = "CAUTION:  FAILED CHECKSUM\n";
    struct Row { const char *sat; bool warns; };
    const Row rows[] = {{"GOOD", false}, {"BAD1", true}, {"BAD2", true}, {"BOTH", true}};
    for (const Row &r : rows) {
        // Zeroing the mean motion shows that a set with wrong check digits is really loaded and
        // not skipped after the warning.
        xno = 0;
        std::string out = load(r.sat);
        size_t at = out.find(caution);
        EXPECT_EQ(at != std::string::npos, r.warns) << r.sat << ": " << out;
        if (at != std::string::npos) {
            // The caution must end the output, so it comes after the echoed lines, and a set with
            // two bad lines gets one caution.
            EXPECT_EQ(at + strlen(caution), out.size()) << "once, after the echo";
            EXPECT_EQ(out.find(caution, at + 1), std::string::npos);
        }
        EXPECT_NEAR(xno, 15.58998373 * twopi / xmnpda, 1e-15) << r.sat;
    }
}

TEST_F(ElementFile, LineLengths)
{
    open("length.tle");
    next();                                       // line 2 of 70 characters
    EXPECT_NEAR(xno, 15.58998373 * twopi / xmnpda, 1e-15);
    // The sentinel shows that the refused set below changes no element, although its name is taken
    // over.
    xno = 1;
    EXPECT_EQ(next(true), "SIXTYEIGHT\nEND OF ELEMENTS\n");
    EXPECT_EQ(xno, 1);
    EXPECT_STREQ(name, "SIXTYEIGHT");
    EXPECT_EQ(next().substr(0, 6), "AFTER\n");     // goes on after the lines consumed
    // LOAD names the set and reports the bad format, where NEXT goes on looking and says END OF
    // ELEMENTS.
    EXPECT_EQ(load("SIXTYEIGHT", true), "SIXTYEIGHT\nABORTED LOAD:  INCORRECT FORMAT\n");
}

TEST_F(ElementFile, DerivativeBstarAndMeanMotionFields)
{
    open("fields.tle");
    next();
    EXPECT_EQ(xndt2o, 0);
    // The field gives rev/day^3, so it is divided by xmnpda once more than f_rev does.
    EXPECT_NEAR(xndd6o, 0.12345e-3 * f_rev / xmnpda, 1e-25);
    EXPECT_EQ(bstar, 0);
    next();                       // blank through column 36: 0, not the digits after
    EXPECT_EQ(xndt2o, 0);
    EXPECT_NEAR(xno, 15.58998373 * twopi / xmnpda, 1e-15);   // revolution number follows at once
}

// A blank required field makes the set malformed before anything changes.
TEST_F(ElementFile, BlankFieldsRefuseTheSet)
{
    open("blank.tle");
    for (const char *sat : {"NO INCL", "NO NODE", "NO ECC", "NO AOP", "NO MA", "NO MM",
                            "NO EPOCH DAY", "NO EPOCH YEAR"}) {
        // Each round starts from 7 again, since the check is that a refusal leaves all eleven
        // values as they were, not that they are zero.
        epoch = xmo = xnodeo = omegao = eo = xincl = xno = xndt2o = xndd6o = bstar = 7;
        toffs = 7;
        iflag = 0;
        EXPECT_EQ(load(sat, true), std::string(sat) + "\nABORTED LOAD:  INCORRECT FORMAT\n");
        EXPECT_STREQ(name, sat);
        for (double v : {epoch, xmo, xnodeo, omegao, eo, xincl, xno, xndt2o, xndd6o, bstar, toffs})
            EXPECT_EQ(v, 7) << sat;
        EXPECT_EQ(iflag, 0) << sat;
    }
    load("NO MA", true);
    // A refused LOAD still leaves the place in the file after its set, so NEXT comes to the one
    // that follows.
    EXPECT_EQ(next(true), "NO MM\nEND OF ELEMENTS\n");
    load("SOUND");
    EXPECT_NEAR(xno, 15.58998373 * twopi / xmnpda, 1e-15);
}

TEST_F(ElementFile, TruncatedLastSet)
{
    // The cut set counts as found, since OPEN indexes it; the missing part is noticed when the set
    // is read.
    EXPECT_EQ(open("truncated.tle"), "complete; 2 satellites found\n");
    load("WHOLE");
    EXPECT_EQ(next(true), "CUT\nEND OF ELEMENTS\n");
    EXPECT_EQ(next(true), "END OF ELEMENTS\n");
    EXPECT_EQ(load("CUT", true), "CUT\nABORTED LOAD:  INCORRECT FORMAT\n");
}

TEST_F(ElementFile, FailedOpenKeepsTheOldIndexAndFile)
{
    open("checksum.tle");
    load("GOOD");
    // A missing file, and a folder, which gives no text though it opens here.
    for (const std::string &bad : {fixture("missing.tle"), fixture("")})
        EXPECT_EQ(run(opn, {bad}, true), "CAN'T OPEN " + bad + "\n");
    // GOOD was the last set loaded, so BAD1 shows that the failed opens kept the reading position
    // as well as the file.
    EXPECT_EQ(next().substr(0, 5), "BAD1\n");
    load("BOTH");
    EXPECT_EQ(run(opn, {}, true), "CMD: MISSING ARGUMENT\n");
    EXPECT_EQ(run(::load, {}, true), "CMD: MISSING ARGUMENT\n");
}

// What a server may send in place of a catalog, and what it sends as one.
TEST(ElementFileTest, TellsCatalogsFromOtherDocuments)
{
    const std::string set = "NOAA 9\n1 00001U 84123A   91032.78295309  .00012345  00000-0  34123-3 0  9998\n"
                            "2 00001  98.7654 123.4567 0012345 234.5678 345.6789 15.58998373123455\n";
    const std::string omm = R"([{"OBJECT_NAME": "SAT", "NORAD_CAT_ID": 5, "EPOCH": "2026-12-21T12:00:00",
        "MEAN_MOTION": 15.5, "ECCENTRICITY": 0.0005, "INCLINATION": 51.6, "RA_OF_ASC_NODE": 125.4,
        "ARG_OF_PERICENTER": 90, "MEAN_ANOMALY": 270, "BSTAR": 0.0003, "MEAN_MOTION_DOT": 0.0001,
        "MEAN_MOTION_DDOT": 0}])";
    // Leaving out the first 7 characters drops the name line and keeps the pair. The JPEG row
    // gives its length because the bytes hold a NUL, which would otherwise end the string. One
    // good set is enough, even after a bad one, but an empty list is not.
    const struct {
        const char *what;
        std::string bytes;
        bool element_file;
    } rows[] = {
        {"a two-line set", set, true},
        {"a set after a bad one", "BAD\n1 short\n2 short\n" + set, true},
        {"bare line pairs", set.substr(7), true},
        {"an OMM JSON set", omm, true},
        {"an empty JSON list", "[]", false},
        {"an HTML page", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", false},
        {"a server's words", "No GP data found", false},
        {"nothing", "", false},
        {"a JPEG's start", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01", 14), false},
        {"a set cut short", set.substr(0, set.size() - 20), false},
    };
    for (const auto &r : rows) {
        FILE *f = tmpfile();
        ASSERT_TRUE(f);
        fwrite(r.bytes.data(), 1, r.bytes.size(), f);
        EXPECT_EQ(is_element_file(f), r.element_file) << r.what;
        // Writing left the stream at its end, so is_element_file has to go to the start by itself
        // and return there, ready for the caller to read.
        EXPECT_EQ(ftell(f), 0) << r.what;
        fclose(f);
    }
}

// A file with NUL bytes that holds no set is not indexed; the open file stays.
TEST_F(ElementFile, NulBytesMakeNoElementFile)
{
    open("checksum.tle");
    std::string path = testing::TempDir() + "photo.jpg";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // Eleven bytes with NULs and newlines, 300 times over, give many short lines but no element
    // set.
    for (int i = 0; i < 300; i++)
        fwrite("\xFF\xD8\0\nJFIF\0\n\n", 1, 11, f);
    fclose(f);
    EXPECT_EQ(run(opn, {path}, true), "CAN'T READ " + path + ": not an element file\n");
    load("GOOD");
    EXPECT_EQ(next().substr(0, 5), "BAD1\n");
    remove(path.c_str());
}

TEST_F(ElementFile, IndexListsThreeNamesALine)
{
    open("basic.tle");
    // Names are padded to 25 columns, 22 for the longest name and 3 between. The third name of a
    // row ends it without padding, while a shorter last row keeps its blanks.
    EXPECT_EQ(run(indx, {}), "NOAA 9                   COSMOS 1234              \n");
    open("checksum.tle");
    EXPECT_EQ(run(indx, {}), "GOOD                     BAD1                     BAD2\nBOTH                     \n");
    open("length.tle");
    EXPECT_EQ(run(indx, {}), "SEVENTY                  SIXTYEIGHT               AFTER\n");
}

TEST_F(ElementFile, ReleasedIndexIsEmpty)
{
    open("checksum.tle");
    hfree();
    EXPECT_EQ(run(indx, {}), "");
    EXPECT_EQ(load("GOOD", true), "NO SUCH SATELLITE\n");
    // A second release finds nothing left to free and has to work all the same.
    hfree();
}

TEST_F(ElementFile, ManyBlocksOfTheIndex)
{
    EXPECT_EQ(open("many.tle"), "complete; 70 satellites found\n");
    // The last, a middle and the first set are loaded in turn, so the search must reach across the
    // whole list and back.
    load("SAT 70");
    EXPECT_STREQ(name, "SAT 70");
    load("SAT 51");
    EXPECT_EQ(next().substr(0, 7), "SAT 52\n");
    load("SAT 01");
    EXPECT_STREQ(name, "SAT 01");
}

} // namespace
