// Element data in the forms it is published in: OMM files, Alpha-5 catalog
// numbers, two-line files as distributed, and files that change after OPEN.
#include "readel/catalog.h"
#include "readel/formats.h"
#include "readel/readel.h"
#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Binary mode keeps carriage returns and byte order marks as they are, which the byte offsets used
// below rely on. A file that can't be opened gives an empty string.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file is overwritten in place and not replaced by a new one, which is how the tests below
// change a file that is already open. The stream closes on return, so the text is complete before
// the next command reads it.
void spit(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// run_handler(), without the token protocol's check.
std::string run(void (*handler)(), std::vector<std::string> args, bool should_fail = false)
{
    return run_handler(handler, std::move(args), should_fail, false);
}

// Runs command lines through the interpreter and returns what it printed.
std::string script(const std::string &text)
{
    // fmemopen reads straight from text, which has to stay alive until fclose. The const_cast goes
    // no further than that, as mode "r" does not write.
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    run_script_for_test(in);
    fclose(in);
    return testing::internal::GetCapturedStdout();
}

std::string open(const std::string &path, bool should_fail = false)
{
    // There is no fixture class here to reset the name length, so each open does it.
    run(setlen, {"22"});
    return run(opn, {path}, should_fail);
}
std::string load(const char *sat, bool should_fail = false) { return run(::load, {sat}, should_fail); }
std::string next(bool should_fail = false) { return run(::next, {}, should_fail); }

// A scratch copy of a file, removed at the end of the test.
struct Scratch {
    // Holds the path of a file written by the constructor and deleted by the destructor, so the
    // object must live as long as the test uses the file, including its rewrites.
    std::string path;
    explicit Scratch(const std::string &text, const char *ext = ".tle")
    {
        // The counter gives each scratch file its own name, so two in one test do not overwrite
        // each other.
        path = testing::TempDir() + "velmor_formats_" + std::to_string(counter++) + ext;
        spit(path, text);
    }
    ~Scratch() { remove(path.c_str()); }
    static inline int counter = 0;
};

TEST(CatalogNumbers, Alpha5AndDigits)
{
    struct Row { const char *field; long want; };
    const Row rows[] = {
        {"A0000", 100000}, {"Z9999", 339999}, {"H9999", 179999}, {"J0000", 180000},
        {"N0001", 220001}, {"P0000", 230000}, {"25544", 25544}, {"00005", 5},
        {"  123", 123},    {"I0000", -1},     {"O1234", -1},     {"a0000", -1},
        {"A00 1", -1},     {"     ", -1},     {"1234", -1},      {"A-001", -1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(alpha5_number(r.field), r.want) << "'" << r.field << "'";

    // A typed token is looser about length than a column: "5" will do, and up to nine digits are
    // taken. Signs, blanks and a tenth digit make it no number, so it can still be a name.
    const Row tokens[] = {
        {"25544", 25544}, {"5", 5},     {"339999", 339999}, {"999999999", 999999999},
        {"A0000", 100000}, {"I0000", -1}, {"1234567890", -1}, {"12A", -1},
        {"", -1},          {"-5", -1},    {"NOAA 9", -1},
    };
    for (const Row &r : tokens)
        EXPECT_EQ(catalog_token(r.field), r.want) << "token '" << r.field << "'";
}

TEST(OmmEpoch, IsoDatesAndDaysOfTheYear)
{
    const double dec21 = 2461395.5 * 1440;   // 2026 Dec 21, 0h UT, minutes
    struct Row { const char *text; bool ok; double want; };
    // Day 355 and December 21 are the same day of 2026. Second 60 is accepted as a leap second and
    // runs on into the next day: 23:59:60.5 is half a second into 2017. Day 366 and February 29
    // are refused in 2026 but February 29 passes in 2024, and a zone other than Z is refused.
    const Row rows[] = {
        {"2026-12-21T12:00:00", true, dec21 + 720},
        {"2026-12-21T12:00:00.000000Z", true, dec21 + 720},
        {"2026-355T12:00:00", true, dec21 + 720},
        {"2026-12-21", true, dec21},
        {"2026-12-21 06:30", true, dec21 + 390},
        {"2020-10-13T04:52:48.472320", true, 2459135.5 * 1440 + 292.8078720},
        {"2024-02-29T00:00:00", true, 2460369.5 * 1440},
        {"2016-12-31T23:59:60.5", true, 2457754.5 * 1440 + 0.5 / 60},
        {"2026-02-29T00:00:00", false, 0}, {"2026-13-01T00:00:00", false, 0},
        {"2026-366T00:00:00", false, 0},   {"2026-12-21T24:00:00", false, 0},
        {"2026-12-21T12:60:00", false, 0}, {"2026-12-21T12:00:61", false, 0},
        {"2026-12-21T12:00:5", false, 0},  {"26355.5", false, 0},
        {"2026-12-21T12", false, 0},       {"", false, 0},
        {"2026-12-21T12:00:00+01:00", false, 0}, {"2026-12-21T12:00:nan", false, 0},
    };
    for (const Row &r : rows) {
        double m = -1;
        EXPECT_EQ(iso_epoch(r.text, m), r.ok) << r.text;
        // The minutes are compared for accepted texts only; what m holds after a refusal is not
        // part of the test.
        if (r.ok) {
            EXPECT_NEAR(m, r.want, 1e-6) << r.text;
        }
    }
}

TEST(Formats, DetectedFromTheContent)
{
    struct Row { const char *head; ElFormat want; };
    // Two-line is the fallback, so a bracket, a comma or an equals sign is not enough:
    // "<UNNAMED>", "A, B" and "NAME = X" are satellite names. The other formats need a tag, column
    // or key they know. A byte order mark and leading blanks are passed over, and CSV headings may
    // be quoted or in lower case.
    const Row rows[] = {
        {"NOAA 9\n1 00001U", ElFormat::two_line},
        {"0 ISS (ZARYA)\n1 25544U", ElFormat::two_line},
        {"\xEF\xBB\xBF  1 25544U 98067A", ElFormat::two_line},
        {"A, B\n", ElFormat::two_line},
        {"NAME = X\n", ElFormat::two_line},
        {"", ElFormat::two_line},
        {"<UNNAMED>\n", ElFormat::two_line},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", ElFormat::omm_xml},
        {"  <ndm>", ElFormat::omm_xml},
        {"<omm id=\"CCSDS_OMM_VERS\">", ElFormat::omm_xml},
        {"[{\"OBJECT_NAME\"", ElFormat::omm_json},
        {"\n {\"EPOCH\": 1}", ElFormat::omm_json},
        {"OBJECT_NAME,EPOCH,MEAN_MOTION\n", ElFormat::omm_csv},
        {"\"MEAN_MOTION\",\"epoch\"\r\n", ElFormat::omm_csv},
        {"CCSDS_OMM_VERS = 2.0\n", ElFormat::omm_kvn},
        {"OBJECT_NAME= ISS\n", ElFormat::omm_kvn},
    };
    for (const Row &r : rows)
        EXPECT_EQ(detect_format(r.head), r.want) << "'" << r.head << "'";
}

// The order is that of the sets in the example files. The snapshot test counts on it: entry i has
// the catalog number 71001 + i.
const char *const example_names[] = {"ORBITAL LAB", "WEATHERSAT 7", "RB-71 ROCKET BODY",
                                     "MOLNIYA-LIKE 3", "DECAYING 1"};
// These run parallel to example_names, and are text because they are pasted into the command
// script.
const char *const example_mags[] = {"-1.5", "4.5", "3.0", "5.0", "3.5"};

// The RUN table of each example set over two days from the example site.
// The two-line name lines carry blanks to column 22 and a magnitude, which
// OMM has no place for: NAME and MAG make the headers and the magnitudes alike.
// (The end of a script releases the index, as EXIT does: each script opens
// the file; what follows the bad command MARK is the table.)
std::string example_tables(const std::string &file)
{
    std::string tables;
    const char mark[] = "MARK: BAD COMMAND\n";
    for (size_t k = 0; k < 5; k++) {
        // The name goes in quotes, since it has blanks and the interpreter would take its parts as
        // separate commands or arguments.
        std::string out = script("LAT 40.0 LON -105.25 HEIGHT 1.6 ZONE -0700\nOPEN " + file + "\nLOAD \""
                                 + example_names[k] + "\"\nNAME SAT MAG " + example_mags[k]
                                 + "\nMARK\nSTART 2026 DEC 23 0000 STOP DEC 24 2400\n");
        EXPECT_NE(out.find("complete; 5 satellites found\n"), std::string::npos) << file << ": " << out;
        size_t at = out.find(mark);
        EXPECT_NE(at, std::string::npos) << out;
        // The table starts right after the mark's newline; sizeof counts the terminator too, hence
        // the 1 taken off.
        tables += out.substr(at + sizeof mark - 1);
    }
    return tables;
}

TEST(Formats, EveryFormGivesTheTwoLineTables)
{
    const std::string tle = example_tables(fixture("../../examples/velmor.tle"));
    // Without this, five empty outputs would compare equal and the test would pass with no table
    // at all.
    ASSERT_GT(std::count(tle.begin(), tle.end(), '\n'), 200) << tle;
    for (const char *file : {"example.csv", "example.xml", "example.json", "example.kvn"})
        EXPECT_EQ(example_tables(fixture(file)), tle) << file;
}

// The values of the two forms alike to the last bit, or to one in 1e-15
// where a day fraction is summed from seconds.
void expect_same_elements(const char *what)
{
    // On entry the globals must still hold the set of the first form while the file of the second
    // is already open; they are copied here because the load below overwrites them.
    const double xmo0 = xmo, xnodeo0 = xnodeo, omegao0 = omegao, eo0 = eo, xincl0 = xincl,
                 xno0 = xno, xndt2o0 = xndt2o, xndd6o0 = xndd6o, bstar0 = bstar, epoch0 = epoch;
    load(what);
    EXPECT_EQ(xmo, xmo0);
    EXPECT_EQ(xnodeo, xnodeo0);
    EXPECT_EQ(omegao, omegao0);
    EXPECT_EQ(eo, eo0);
    EXPECT_EQ(xincl, xincl0);
    EXPECT_EQ(xno, xno0);
    EXPECT_EQ(xndt2o, xndt2o0);
    EXPECT_EQ(xndd6o, xndd6o0);
    EXPECT_EQ(bstar, bstar0);
    EXPECT_NEAR(epoch, epoch0, 1e-15 * epoch0);
}

TEST(Formats, DebianSampleFilesMatchTheirTwoLineSet)
{
    for (const char *file : {"sample_omm.csv", "sample_omm.xml"}) {
        open(fixture("vanguard.tle"));
        load("VANGUARD 1");
        // Opening another file replaces the index but leaves the loaded elements alone, which the
        // comparison on the next line depends on.
        EXPECT_EQ(open(fixture(file)), "complete; 1 satellites found\n") << file;
        expect_same_elements("VANGUARD 1");
        EXPECT_EQ(current_satellite().catalog, 5) << file;
    }
}

// The echo of an OMM set: its name and the two element lines formatted from
// its values, as the two-line file has them apart from the designator, the
// set and revolution numbers and so the check digits.
TEST(Formats, LoadEchoesTwoLinesFromTheValues)
{
    std::ifstream tle(fixture("../../examples/velmor.tle"));
    std::string n, l1, l2;
    open(fixture("example.json"));
    while (std::getline(tle, n) && std::getline(tle, l1) && std::getline(tle, l2)) {
        // The name is taken from the first 22 columns, without the magnitude behind them, and then
        // loses its trailing blanks.
        std::string want = n.substr(0, 22);
        want.erase(want.find_last_not_of(' ') + 1);
        std::string out = next();
        // The echo is the name with a newline and two lines of 69 characters, each with a newline.
        ASSERT_EQ(out.size(), want.size() + 1 + 2 * 70) << out;
        EXPECT_EQ(out.substr(0, want.size() + 1), want + "\n");
        // The second element line starts 70 characters after the first, so the name's length plus
        // 1 for the first becomes plus 71 for the second.
        std::string e1 = out.substr(want.size() + 1, 69), e2 = out.substr(want.size() + 71, 69);
        // Characters 0 to 7 and 18 to 62 are compared. That steps over the designator in between,
        // and leaves out the set number and check digit at the end.
        EXPECT_EQ(e1.substr(0, 8) + e1.substr(18, 45), l1.substr(0, 8) + l1.substr(18, 45)) << want;
        // The revolution number begins at character 63, so the comparison stops just before it.
        EXPECT_EQ(e2.substr(0, 63), l2.substr(0, 63)) << want;
        EXPECT_EQ(cksum(e1.c_str()), 0) << e1;
        EXPECT_EQ(cksum(e2.c_str()), 0) << e2;
    }
    EXPECT_EQ(next(true), "END OF ELEMENTS\n");

    // Values beyond the columns are clamped into them; no number spills over.
    SatRecord rec;
    rec.catalog = 250000;
    // The values are far outside what the columns can show, so each has to be held within its
    // width. The line length of 69 is what would break first, and with it the position of all
    // later fields.
    rec.el = {5e9, -1, 100, 7, 0.99999999, 3.5, 1, -2, 1e30, -1e-40};
    TwoLines t = format_two_lines(rec);
    EXPECT_EQ(std::string(t.l1, 8), "1 R0000U");
    EXPECT_EQ(strlen(t.l1), 69u);
    EXPECT_EQ(strlen(t.l2), 69u);
    EXPECT_EQ(cksum(t.l1), 0);
    EXPECT_EQ(cksum(t.l2), 0);
    // A number as small as -1e-40 is below what the one-digit exponent can show, so the field
    // becomes zero, and without a minus sign.
    EXPECT_EQ(std::string(t.l1 + 53, 8), " 00000-0") << t.l1;
    // Alpha-5 ends at Z9999, which is 339999. One more has no five-character form, and the column
    // is left blank.
    rec.catalog = 340000;
    EXPECT_EQ(std::string(format_two_lines(rec).l2, 8), "2       ");
}

TEST(Formats, MalformedAndRefusedRecordsAreCountedOut)
{
    // Skipped records lack a value or have one that can't be read; refused ones are readable but
    // use a frame, theory or time scale that is not supported. The two are counted apart, 8 and 3
    // here. A record with no name to report is given by its place, such as RECORD 15.
    EXPECT_EQ(open(fixture("bad.csv")),
              "CAUTION:  SKIPPED NO EPOCH:  NO EPOCH\n"
              "CAUTION:  SKIPPED NOT A NUMBER:  BAD MEAN_MOTION\n"
              "CAUTION:  SKIPPED ECCENTRIC:  BAD ECCENTRICITY\n"
              "CAUTION:  SKIPPED BAD DATE:  BAD EPOCH\n"
              "CAUTION:  SKIPPED BAD CATALOG:  BAD NORAD_CAT_ID\n"
              "CAUTION:  SKIPPED HEX:  BAD BSTAR\n"
              "CAUTION:  SKIPPED INFINITE:  BAD INCLINATION\n"
              "CAUTION:  REFUSED META REF_FRAME ITRF:  REF_FRAME ITRF\n"
              "CAUTION:  REFUSED META MEAN_ELEMENT_THEORY SGP8:  MEAN_ELEMENT_THEORY SGP8\n"
              "CAUTION:  REFUSED META TIME_SYSTEM TAI:  TIME_SYSTEM TAI\n"
              "CAUTION:  SKIPPED RECORD 15:  NO OBJECT_NAME\n"
              "complete; 5 satellites found; 3 refused; 8 skipped\n");
    // The quoted name is cut to 22 characters for the list, though the load at the end of this
    // test finds it by its full text.
    EXPECT_EQ(run(indx, {}), "GOOD                     NO CATALOG               META REF_FRAME TEME\n"
                             "339999                   QUOTED \"NAME\", WITH CO   \n");
    // A set without a catalog number loads by its name and reports none.
    load("NO CATALOG");
    EXPECT_EQ(current_satellite().catalog, -1);
    load("339999");
    EXPECT_EQ(current_satellite().catalog, 339999);
    // The Alpha-5 form is turned into 339999 before the search, so it finds the set that is listed
    // under the digits.
    EXPECT_EQ(load("Z9999").substr(0, 7), "339999\n");
    EXPECT_EQ(load("QUOTED \"NAME\", WITH COMMA").substr(0, 26), "QUOTED \"NAME\", WITH COMMA\n");
}

TEST(Formats, UnreadableDocumentsKeepTheOldIndex)
{
    struct Row { const char *ext, *text, *message; };
    // Byte 34 counts from zero: the declaration and its newline take 22 bytes, the two opening
    // tags 10, and the name in the closing tag follows after "</". An empty message means that
    // only the start of the output is fixed, up to the path and colon.
    const Row rows[] = {
        {".xml", "<?xml version=\"1.0\"?>\n<ndm><omm></ndm>",
         "START-END TAGS MISMATCH AT BYTE 34"},
        {".xml", "<?xml version=\"1.0\"?>\n<ndm><other/></ndm>", "NO OMM MESSAGE"},
        {".json", "[{\"EPOCH\": 1,}]", ""},
        {".json", "[{\"EPOCH\": 1}] 2", ""},
        {".csv", "OBJECT_NAME,EPOCH,MEAN_MOTION\n\"ISS,2026-12-21,15.5\n", "UNTERMINATED QUOTE IN LINE 2"},
        {".kvn", "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = ISS\nEPOCH 2026-12-21\n", "LINE 3 IS NOT KEY = VALUE"},
    };
    for (const Row &r : rows) {
        // A good file is opened anew in each round, so the load at the end shows that this round's
        // bad file did not disturb it.
        open(fixture("basic.tle"));
        Scratch file(r.text, r.ext);
        std::string out = open(file.path, true);
        std::string want = "CAN'T READ " + file.path + ": " + r.message;
        // Only as many characters as expected are compared, since an explanation may follow.
        EXPECT_EQ(out.substr(0, want.size()), want) << out;
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(load("COSMOS 1234").substr(0, 12), "COSMOS 1234\n") << r.text;
    }
    for (const char *file : {"broken.xml", "broken.json"})
        EXPECT_EQ(open(fixture(file), true).substr(0, 11), "CAN'T READ ") << file;
}

TEST(Formats, JsonNonObjectsAndOddValues)
{
    // The first item is a bare number and the second has a list for its mean motion; both are
    // skipped, and reading goes on to the third. There 1.5e1 is an ordinary 15, and a null BSTAR
    // counts as not given and leaves 0.
    Scratch file("[3, {\"OBJECT_NAME\": \"ODD\", \"EPOCH\": \"2026-12-21T12:00:00\", \"MEAN_MOTION\": [15],"
                 " \"ECCENTRICITY\": 0, \"INCLINATION\": 0, \"RA_OF_ASC_NODE\": 0,"
                 " \"ARG_OF_PERICENTER\": 0, \"MEAN_ANOMALY\": 0},"
                 " {\"OBJECT_NAME\": \"FINE\", \"NORAD_CAT_ID\": 7, \"EPOCH\": \"2026-12-21T12:00:00\","
                 " \"MEAN_MOTION\": 1.5e1, \"ECCENTRICITY\": 0, \"INCLINATION\": 0, \"RA_OF_ASC_NODE\": 0,"
                 " \"ARG_OF_PERICENTER\": 0, \"MEAN_ANOMALY\": 0, \"BSTAR\": null}]",
                 ".json");
    EXPECT_EQ(open(file.path), "CAUTION:  SKIPPED RECORD 1:  NOT AN OBJECT\n"
                               "CAUTION:  SKIPPED ODD:  BAD MEAN_MOTION\n"
                               "complete; 1 satellites found; 2 skipped\n");
    load("7");
    EXPECT_DOUBLE_EQ(xno, 15 * twopi / xmnpda);
    EXPECT_EQ(bstar, 0);
}

// Small documents that show how each reader finds its messages.
TEST(Formats, ReadersFindEveryMessage)
{
    // Units in square brackets follow two of the values and must not make them unreadable.
    const std::string mean = "EPOCH=2026-355T12:00:00Z\nMEAN_MOTION=15.5 [rev/day]\nECCENTRICITY=0\n"
                             "INCLINATION=51.6 [deg]\nRA_OF_ASC_NODE=0\nARG_OF_PERICENTER=0\nMEAN_ANOMALY=0\n";
    std::string xml_mean;
    for (const char *k : {"EPOCH>2026-12-21T12:00:00", "MEAN_MOTION>15.5", "ECCENTRICITY>0", "INCLINATION>51.6",
                          "RA_OF_ASC_NODE>0", "ARG_OF_PERICENTER>0", "MEAN_ANOMALY>0"}) {
        // The text up to the ">" is the tag's name, needed again for the closing tag:
        // "EPOCH>2026..." becomes "<n:EPOCH>2026...</n:EPOCH>".
        std::string key(k, strchr(k, '>') - k);
        xml_mean += std::string("<n:") + k + "</n:" + key + ">";
    }
    struct Row { ElFormat form; std::string text; std::vector<std::string> names; unsigned skipped; };
    // The skipped counts come from message C, which has a name but no elements, and from row E,
    // which ends after three of eight columns. The newline inside a quoted CSV name becomes "?",
    // so a name stays on one line, and a doubled quote stands for one.
    const Row rows[] = {
        // KVN: a message from its version line, or where a key comes again.
        {ElFormat::omm_kvn, "COMMENT one\r\nCCSDS_OMM_VERS = 2.0\r\nOBJECT_NAME = A\r\n" + mean
                                + "OBJECT_NAME = B\n" + mean + "\nCCSDS_OMM_VERS = 2.0\nOBJECT_NAME = C\n",
         {"A", "B"}, 1},
        // CSV: quoted fields across a line end, blank lines, a short row.
        {ElFormat::omm_csv, "OBJECT_NAME,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                            "ARG_OF_PERICENTER,MEAN_ANOMALY\r\n\"A\nB\",2026-355T12:00:00,15.5,0,51.6,0,0,0\r\n\r\n"
                            "\"C \"\"D\"\"\",2026-355,\"15.5\",0,0,0,0,0\nE,2026-355,15.5\n",
         {"A?B", "C \"D\""}, 1},
        // XML: one <omm> alone, elements with a namespace prefix.
        {ElFormat::omm_xml, "<omm><body><segment><metadata><n:OBJECT_NAME> X </n:OBJECT_NAME></metadata>"
                            "<data>" + xml_mean + "</data></segment></body></omm>",
         {"X"}, 0},
        // JSON: one object alone.
        {ElFormat::omm_json, "{\"OBJECT_NAME\": \"J\", \"EPOCH\": \"2026-355\", \"MEAN_MOTION\": 15.5,"
                             " \"ECCENTRICITY\": \"0\", \"INCLINATION\": 0, \"RA_OF_ASC_NODE\": 0,"
                             " \"ARG_OF_PERICENTER\": 0, \"MEAN_ANOMALY\": 0}",
         {"J"}, 0},
    };
    for (const Row &r : rows) {
        // The same texts go through detection first, so the KVN row also shows that a comment line
        // ahead of the version line does not hide the format.
        EXPECT_EQ(detect_format(r.text), r.form) << r.text;
        OmmSets sets = read_omm(r.form, r.text);
        EXPECT_EQ(sets.error, "") << r.text;
        std::vector<std::string> names;
        for (const SatRecord &rec : sets.sets) {
            names.push_back(rec.name);
            // Each set that is kept has a mean motion of 15.5, whatever its format wrote it as, so
            // one check fits them all.
            EXPECT_DOUBLE_EQ(rec.el.xno, 15.5 * twopi / xmnpda) << rec.name;
        }
        EXPECT_EQ(names, r.names) << r.text;
        EXPECT_EQ(sets.skipped, r.skipped) << r.text;
    }
}

// The pass records name the set by its catalog number: Alpha-5 read as a
// number, and NORAD_CAT_ID of an OMM set.
TEST(Formats, PassRecordsReportTheCatalogNumber)
{
    const std::string site = "LAT 40 LON -105.25 HEIGHT 1.6 ZONE -0700\n";
    // FORMAT TEXT at the end sets the output form back, as the setting would otherwise carry over
    // into later scripts of the same program.
    const std::string window = "START 2026 DEC 21 1200 STOP DEC 21 2400 PASSES FORMAT TEXT\n";
    std::string csv = script(site + "OPEN " + fixture("bare.tle") + "\nLOAD Z9999\nFORMAT CSV " + window);
    // Both leading columns are 339999: a pair without a name line takes its catalog number as its
    // name, and the second is the number itself.
    EXPECT_NE(csv.find("\n339999,339999,2026-12-21T20:"), std::string::npos) << csv;
    std::string json = script(site + "OPEN " + fixture("example.json") + "\nLOAD 71001\nFORMAT JSON " + window);
    EXPECT_NE(json.find("{\"name\":\"ORBITAL LAB\",\"catalog\":71001,"), std::string::npos) << json;
}

// --- two-line files as distributed ---

TEST(Distributed, NamesIndexPlainAndLongNamesMatchOnTheKeptCharacters)
{
    EXPECT_EQ(open(fixture("distributed.tle")), "complete; 9 satellites found\n");
    // The "0 " in front of a name line is dropped for the index. The two STARLINK names differ in
    // their 23rd character only, so they look alike here.
    EXPECT_EQ(run(indx, {}),
              "ISS (ZARYA)              NBSP SAT                 TAB SAT\n"
              "COSMOS 482 DESCENT CRA   STARLINK-1234 DEBRIS A   STARLINK-1234 DEBRIS A\n"
              "MISMATCH                 SECOND 25544             25546\n");
    EXPECT_EQ(load("ISS (ZARYA)").substr(0, 14), "0 ISS (ZARYA)\n");
    EXPECT_STREQ(name, "ISS (ZARYA)");
    EXPECT_EQ(current_satellite().catalog, 25544);
    // The last two arguments are cut to the same 22 characters, "COSMOS 482 DESCENT CRA", and so
    // find the same set although one of them is not the name in the file.
    for (const char *sat : {"NBSP SAT", "TAB SAT", "COSMOS 482 DESCENT CRAFT", "COSMOS 482 DESCENT CRAX"}) {
        // Set back each time, so that the mean motion of the set before cannot pass for this
        // one's.
        xno = 0;
        load(sat);
        EXPECT_NEAR(xno, 15.50123456 * twopi / xmnpda, 1e-15) << sat;
    }
    EXPECT_EQ(current_satellite().catalog, 6073);
    // With 21 characters nothing is cut, and the start of a name is not a match.
    EXPECT_EQ(load("COSMOS 482 DESCENT CR", true), "NO SUCH SATELLITE\n");

    xno = 1;
    // Both sets match on the kept characters, and neither is picked: the load fails and the
    // elements stay.
    EXPECT_EQ(load("STARLINK-1234 DEBRIS AB", true), "AMBIGUOUS NAME\n");
    EXPECT_EQ(xno, 1);
    // By catalog number the two come apart, Alpha-5 or digits.
    EXPECT_EQ(load("A0002").substr(0, 24), "STARLINK-1234 DEBRIS AC\n");
    EXPECT_EQ(current_satellite().catalog, 100002);
    EXPECT_EQ(load("100001").substr(0, 24), "STARLINK-1234 DEBRIS AB\n");
}

TEST(Distributed, CatalogNumbersLoadTheFirstSetAndNamesWin)
{
    open(fixture("distributed.tle"));
    EXPECT_EQ(load("25544").substr(0, 14), "0 ISS (ZARYA)\n");       // not SECOND 25544
    EXPECT_EQ(load("25546").substr(0, 6), "25546\n");                // the name, not TAB SAT
    // The set named 25546 has the number 11111, which proves that the name was matched before any
    // catalog number.
    EXPECT_EQ(current_satellite().catalog, 11111);
    EXPECT_EQ(load("6073").substr(0, 27), "0 COSMOS 482 DESCENT CRAFT\n");
    EXPECT_EQ(load("99999", true), "NO SUCH SATELLITE\n");
    EXPECT_EQ(load("I0001", true), "NO SUCH SATELLITE\n");

    std::string out = load("MISMATCH");
    // The caution with its newline is 33 characters long and must be the end of the output.
    EXPECT_EQ(out.substr(out.size() - 33), "CAUTION:  CATALOG NUMBERS DIFFER\n");
    // Both lines have right check digits; differing catalog numbers are a check of their own.
    EXPECT_EQ(out.find("FAILED CHECKSUM"), std::string::npos);
}

TEST(Distributed, BareLinePairsIndexUnderTheirCatalogNumbers)
{
    EXPECT_EQ(open(fixture("bare.tle")), "complete; 3 satellites found\n");
    EXPECT_EQ(run(indx, {}), "25544                    339999                   5\n");
    std::string out = next();
    EXPECT_EQ(out.substr(0, 8), "1 25544U");
    // The echo is two lines of 69 characters and their newlines, with no line for the name made
    // from the number.
    EXPECT_EQ(out.size(), 2 * 70u);
    EXPECT_STREQ(name, "25544");
    EXPECT_EQ(next().substr(0, 8), "1 Z9999U");
    EXPECT_EQ(current_satellite().catalog, 339999);
    EXPECT_EQ(load("5").substr(0, 8), "1 00005U");
    // The column form with its zeros and the plain 5 above lead to the same set, because the
    // numbers are compared and not the text.
    EXPECT_EQ(load("00005").substr(0, 8), "1 00005U");
    EXPECT_EQ(load("Z9999").substr(0, 8), "1 Z9999U");
    EXPECT_EQ(next().substr(0, 8), "1 00005U");
    EXPECT_EQ(next(true), "END OF ELEMENTS\n");

    // LENGTH cuts name lines; a pair has none, and keeps its whole number.
    run(setlen, {"3"});
    run(opn, {fixture("bare.tle")});
    EXPECT_EQ(run(indx, {}), "25544                    339999                   5\n");
    EXPECT_EQ(load("339999").substr(0, 8), "1 Z9999U");
}

// Files joined one after the other (cat a.tle b.tle) each bring their own
// byte order mark: every set indexes and loads as it would alone.
TEST(Distributed, JoinedFilesWithByteOrderMarksIndexAsTheyLoad)
{
    const std::string bom = "\xEF\xBB\xBF";
    std::string bare = slurp(fixture("bare.tle"));   // it starts with one
    // The next line removes three bytes without looking, so it has to be certain that they are the
    // mark.
    ASSERT_EQ(bare.substr(0, 3), bom);
    bare.erase(0, 3);
    const std::string first = bare.substr(0, 2 * 70);   // a pair without a name line
    Scratch file(bare.substr(2 * 70) + bom + first + bom + "ISS (ZARYA)\n" + first);
    EXPECT_EQ(open(file.path), "complete; 4 satellites found\n");
    EXPECT_EQ(run(indx, {}),
              "339999                   5                        25544\n"
              "ISS (ZARYA)              \n");
    EXPECT_EQ(load("25544"), first);   // no FILE CHANGED: the file is as it was
    // The named set shares its catalog number with the pair just loaded, and NEXT reaches it by
    // its place in the file.
    EXPECT_EQ(next(), "ISS (ZARYA)\n" + first);
    EXPECT_EQ(load("ISS (ZARYA)"), "ISS (ZARYA)\n" + first);
}

// --- files that change after OPEN ---

std::string set_lines(const std::string &tle, const char *sat)
{
    // Returns the name line that starts with sat and the two lines after it, from the first place
    // sat occurs. The text must contain sat and three line ends from there on.
    size_t at = tle.find(sat);
    size_t end = at;
    for (int k = 0; k < 3; k++)
        end = tle.find('\n', end) + 1;
    return tle.substr(at, end - at);
}

void keep_time(const std::string &path, const struct stat &before)
{
    // utimensat takes the access time first and the modification time second. The nanoseconds are
    // restored with them, so the rewritten file shows the same time as before.
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(ChangedFile, LoadReindexesAndNeverLoadsAnotherSet)
{
    const std::string tle = slurp(fixture("../../examples/velmor.tle"));
    auto set = [&](const char *sat) { return set_lines(tle, sat); };
    Scratch file(tle);
    open(file.path);
    load("WEATHERSAT 7");
    const double weathersat = xno;

    // Rewritten in place with a set more, in another order.
    spit(file.path, set("DECAYING 1") + set("ORBITAL LAB") + set("MOLNIYA-LIKE 3") + set("RB-71")
                        + set("WEATHERSAT 7") + set("ORBITAL LAB"));
    std::string out = load("WEATHERSAT 7");
    // The notice is 33 characters with its newline, and the echo of the set starts right behind
    // it.
    EXPECT_EQ(out.substr(0, 33), "FILE CHANGED; 6 satellites found\n");
    EXPECT_EQ(out.substr(33, 13), "WEATHERSAT 7 ");
    EXPECT_EQ(xno, weathersat);
    // The new index is kept, so a second load of the unchanged file gives no notice.
    EXPECT_EQ(load("WEATHERSAT 7").substr(0, 13), "WEATHERSAT 7 ") << "indexed once";

    // The same size and modification time: the name read tells the change.
    struct stat before;
    stat(file.path.c_str(), &before);
    // The same six sets in another order make a file of exactly the same size. With the time put
    // back below, only reading the set at the stored offset can show that it is a different one.
    spit(file.path, set("WEATHERSAT 7") + set("ORBITAL LAB") + set("MOLNIYA-LIKE 3") + set("RB-71")
                        + set("DECAYING 1") + set("ORBITAL LAB"));
    keep_time(file.path, before);
    // Cleared so that the check proves a new load; the value from before would be equal.
    xno = 0;
    out = load("WEATHERSAT 7");
    EXPECT_EQ(out.substr(0, 33), "FILE CHANGED; 6 satellites found\n");
    EXPECT_EQ(xno, weathersat);

    // The set gone: no other set is loaded in its place.
    spit(file.path, set("ORBITAL LAB"));
    xno = 0;
    // The notice comes first, from indexing again, and then the search fails in the new index.
    EXPECT_EQ(load("WEATHERSAT 7", true), "FILE CHANGED; 1 satellites found\nNO SUCH SATELLITE\n");
    EXPECT_EQ(xno, 0);
}

TEST(ChangedFile, NextGoesOnAfterTheCurrentName)
{
    const std::string tle = slurp(fixture("../../examples/velmor.tle"));
    auto set = [&](const char *sat) { return set_lines(tle, sat); };
    Scratch file(tle);
    open(file.path);
    load("WEATHERSAT 7");
    // The current set moves to third place, and NEXT has to find it there by name and go on to
    // ORBITAL LAB, the last one.
    spit(file.path, set("RB-71") + set("DECAYING 1") + set("WEATHERSAT 7") + set("ORBITAL LAB"));
    std::string out = next();
    EXPECT_EQ(out.substr(0, 45), "FILE CHANGED; 4 satellites found\nORBITAL LAB ");
    EXPECT_EQ(next(true), "END OF ELEMENTS\n");

    // An OMM file the same way: re-parsed, NEXT after the current name.
    const std::string csv = slurp(fixture("example.csv"));
    Scratch omm(csv, ".csv");
    open(omm.path);
    load("RB-71 ROCKET BODY");
    size_t cut = csv.find("\"WEATHERSAT 7\"");
    // Goes back from the name to the start of its row, so that the whole row is cut out and the
    // CSV stays well formed.
    cut = csv.rfind('\n', cut) + 1;
    spit(omm.path, csv.substr(0, cut) + csv.substr(csv.find('\n', cut) + 1));
    // The row taken out stood before the current set, so the later sets moved up by one. Going on
    // by the old position would give DECAYING 1 and leave out MOLNIYA-LIKE 3.
    EXPECT_EQ(next().substr(0, 48), "FILE CHANGED; 4 satellites found\nMOLNIYA-LIKE 3\n");
}

// The snapshot the catalog search reads: every format's sets as LOAD reads
// them, and a file changed since OPEN indexed again first.
TEST(Snapshot, ReadsEveryFormatAndReindexesAChangedFile)
{
    for (const char *file : {"../../examples/velmor.tle", "example.csv", "example.xml", "example.json",
                             "example.kvn"}) {
        open(fixture(file));
        std::shared_ptr<const Catalog> cat = catalog_snapshot();
        ASSERT_TRUE(cat) << file;
        ASSERT_EQ(cat->size(), 5u) << file;
        Catalog::Reader reader = cat->reader();
        ASSERT_TRUE(reader.ok()) << file;
        for (size_t i = 0; i < 5; i++) {
            SatRecord rec;
            ASSERT_TRUE(cat->read(i, reader, rec)) << file << " " << i;
            // The load fills the globals with the same set, and the values read through the
            // snapshot are compared with them exactly.
            load(example_names[i]);
            // Only the start is compared, because the name lines of the two-line file go on with
            // blanks and a magnitude.
            EXPECT_EQ(rec.name.substr(0, strlen(example_names[i])), example_names[i]);
            EXPECT_EQ(rec.catalog, 71001 + (long)i) << file;
            EXPECT_EQ(rec.el.xno, xno) << file << " " << i;
            EXPECT_EQ(rec.el.epoch, epoch) << file << " " << i;
            EXPECT_EQ(rec.el.bstar, bstar) << file << " " << i;
        }
        SatRecord rec;
        // Index 5 is one past the last of five sets, and read has to refuse it.
        EXPECT_FALSE(cat->read(5, reader, rec));
    }

    const std::string tle = slurp(fixture("../../examples/velmor.tle"));
    Scratch file(tle);
    open(file.path);
    spit(file.path, set_lines(tle, "MOLNIYA-LIKE 3"));
    // The capture has to start before the snapshot is taken, since the notice is printed while the
    // changed file is indexed.
    testing::internal::CaptureStdout();
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FILE CHANGED; 1 satellites found\n");
    ASSERT_EQ(cat->size(), 1u);
    Catalog::Reader reader = cat->reader();
    SatRecord rec;
    ASSERT_TRUE(cat->read(0, reader, rec));
    // The one set left is the fourth of the example file, so its number is 71004 although its
    // index is now 0.
    EXPECT_EQ(rec.catalog, 71004);
}

} // namespace
