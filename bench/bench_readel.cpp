// OPEN of a large element file and LOAD of its last set; OPEN of the same
// sets in each OMM form beside OPEN and NEXT through every set of the
// two-line file.
#include "readel/readel.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int nsets = 100000;

// A file of nsets element sets named SAT 000001 upward, made once.
struct ElementFile {
    // Owned by the object: the destructor removes the file, so an ElementFile must not be copied.
    std::string path;
    ElementFile()
    {
        char tmpl[] = "/tmp/velmor_bench_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        // The stream takes over the descriptor from mkstemp, so the fclose below closes both and
        // writes out what is still buffered before OPEN reads the file.
        FILE *f = fdopen(fd, "w");
        char body[80];
        for (int k = 1; k <= nsets; k++) {
            fprintf(f, "SAT %06d\n", k);
            // The remainder keeps the catalog number at five digits: set 100000 is written as
            // 00000, where a sixth digit would shift every later column. The names stay distinct,
            // and BM_Load finds its set by name.
            snprintf(body, sizeof body,
                     "1 %05dU 84123A   91032.78295309  .00012345  00000-0  34123-3 0  999", k % 100000);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
            snprintf(body, sizeof body,
                     "2 %05d  98.7654 123.4567 0012345 234.5678 345.6789 15.5899837312345", k % 100000);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
        }
        fclose(f);
    }
    ~ElementFile() { remove(path.c_str()); }
};

const std::string &element_file()
{
    // Built at the first call, before the timing loop of the benchmark that asks for it, then
    // shared by BM_Open and BM_Load and removed at program exit.
    static ElementFile file;
    return file.path;
}

// Runs a command handler as if its line had been typed with one argument. tokp points past the
// command word at a null-ended list. The argument is copied because the tokens are writable char
// pointers, and it stays one token even with a space inside, as in "SAT 000001".
void call(void (*handler)(), const std::string &arg)
{
    std::string word = "CMD", text = arg;
    char *toks[] = {word.data(), text.data(), nullptr};
    tokp = toks + 1;
    handler();
}

void BM_Open(benchmark::State &state)
{
    const std::string &path = element_file();
    QuietStdout quiet;
    for (auto _ : state)
        call(opn, path);

    // Heap taken by the index of the file, per set.
    hfree();
    // Bytes in use on the heap just before and just after one more OPEN, made outside the timing
    // loop. hfree comes first so that the index from the loop is not part of the starting figure.
    // A growth of 2,400,000 bytes, for instance, would show as 24 per set.
    size_t before = mallinfo2().uordblks;
    call(opn, path);
    size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_set"] = double(after - before) / nsets;
    // The library multiplies this value by the iterations and divides by the elapsed time, which
    // gives sets per second: 50 ms for one OPEN would show as 2,000,000.
    state.counters["sets"] = benchmark::Counter(nsets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// LOAD of set number state.range(0): the first shows the seek and read
// alone, the last adds the scan of the whole index.
void BM_Load(benchmark::State &state)
{
    const std::string &path = element_file();
    QuietStdout quiet;
    // One OPEN ahead of the loop serves every LOAD, so only the search and the reading are timed.
    call(opn, path);
    char sat[16];
    // The zero padding must match the names ElementFile writes, or LOAD would look for a set that
    // is not there.
    snprintf(sat, sizeof sat, "SAT %06d", int(state.range(0)));
    for (auto _ : state)
        call(load, sat);
}
BENCHMARK(BM_Load)->Arg(1)->Arg(nsets)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

constexpr int nformat_sets = 30000;

// The order is shared with form_ext, the files array in format_file and the benchmark's arguments
// 0 to 4. A new form goes before nforms, the count, and at the same place in each.
enum Form { two_line, csv, xml, json, kvn, nforms };
const char *const form_ext[] = {".tle", ".csv", ".xml", ".json", ".kvn"};

// The values of set k as OMM text, the ones the two-line file carries.
struct OmmValues {
    char name[16], epoch[40], catalog[16];
    // Kept as text so that every form carries the same digits as the two-line file: there 0012345
    // has an implied leading point, 34123-3 means 0.34123E-3, and the last field runs the mean
    // motion 15.58998373 into the revolution number 12345.
    const char *mm = "15.58998373", *ecc = "0.0012345", *incl = "98.7654", *node = "123.4567",
               *aop = "234.5678", *ma = "345.6789", *bstar = "0.34123E-3", *ndot = "0.00012345",
               *nddot = "0";
    explicit OmmValues(int k)
    {
        snprintf(name, sizeof name, "SAT %06d", k);
        // The two-line epoch 91032.78295309 in calendar form: day 32 of 1991 is February 1, and
        // 0.78295309 of 86400 s is 67647.146976 s, or 18:47:27.146976.
        snprintf(epoch, sizeof epoch, "1991-02-01T18:47:27.146976");
        // No zero padding here, unlike the two-line form, because the JSON form writes this as a
        // bare number and JSON allows no leading zeros.
        snprintf(catalog, sizeof catalog, "%d", k);
    }
};

// A file of nformat_sets sets in the given form, made once per form.
struct FormatFile {
    std::string path;
    explicit FormatFile(Form form)
    {
        char tmpl[] = "/tmp/velmor_bench_XXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        // The extension can only follow once mkstemp has filled in the X's that end its template.
        // The descriptor is closed first since the file is opened again by its new name.
        path = std::string(tmpl) + form_ext[form];
        rename(tmpl, path.c_str());
        FILE *f = fopen(path.c_str(), "w");
        char body[80];
        if (form == csv)
            fprintf(f, "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                       "ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,"
                       "ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n");
        // XML allows a single root element, so one ndm encloses all the messages; its end tag is
        // written after the loop.
        if (form == xml)
            fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ndm>\n");
        if (form == json)
            fprintf(f, "[\n");
        for (int k = 1; k <= nformat_sets; k++) {
            OmmValues v(k);
            switch (form) {
            case two_line:
                fprintf(f, "%s\n", v.name);
                snprintf(body, sizeof body,
                         "1 %05dU 84123A   91032.78295309  .00012345  00000-0  34123-3 0  999", k);
                fprintf(f, "%s\n", with_check_digit(body).c_str());
                snprintf(body, sizeof body,
                         "2 %05d  98.7654 123.4567 0012345 234.5678 345.6789 15.5899837312345", k);
                fprintf(f, "%s\n", with_check_digit(body).c_str());
                break;
            case csv:
                // The fields must keep the order of the header line above. The values that vary by
                // format specifier come in the same order in all four OMM forms, from name to
                // nddot.
                fprintf(f, "%s,1984-123A,%s,%s,%s,%s,%s,%s,%s,0,U,%s,999,12345,%s,%s,%s\n", v.name, v.epoch,
                        v.mm, v.ecc, v.incl, v.node, v.aop, v.ma, v.catalog, v.bstar, v.ndot, v.nddot);
                break;
            case xml:
                fprintf(f, "<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><header><CREATION_DATE/>"
                           "<ORIGINATOR/></header><body><segment><metadata><OBJECT_NAME>%s</OBJECT_NAME>"
                           "<OBJECT_ID>1984-123A</OBJECT_ID><CENTER_NAME>EARTH</CENTER_NAME>"
                           "<REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC</TIME_SYSTEM>"
                           "<MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY></metadata><data><meanElements>"
                           "<EPOCH>%s</EPOCH><MEAN_MOTION>%s</MEAN_MOTION><ECCENTRICITY>%s</ECCENTRICITY>"
                           "<INCLINATION>%s</INCLINATION><RA_OF_ASC_NODE>%s</RA_OF_ASC_NODE>"
                           "<ARG_OF_PERICENTER>%s</ARG_OF_PERICENTER><MEAN_ANOMALY>%s</MEAN_ANOMALY>"
                           "</meanElements><tleParameters><EPHEMERIS_TYPE>0</EPHEMERIS_TYPE>"
                           "<CLASSIFICATION_TYPE>U</CLASSIFICATION_TYPE><NORAD_CAT_ID>%s</NORAD_CAT_ID>"
                           "<ELEMENT_SET_NO>999</ELEMENT_SET_NO><REV_AT_EPOCH>12345</REV_AT_EPOCH>"
                           "<BSTAR>%s</BSTAR><MEAN_MOTION_DOT>%s</MEAN_MOTION_DOT>"
                           "<MEAN_MOTION_DDOT>%s</MEAN_MOTION_DDOT></tleParameters></data></segment></body>"
                           "</omm>\n",
                        v.name, v.epoch, v.mm, v.ecc, v.incl, v.node, v.aop, v.ma, v.catalog, v.bstar, v.ndot,
                        v.nddot);
                break;
            case json:
                // The comma is left out after the last set, as a JSON array may not end with one.
                fprintf(f, "{\"OBJECT_NAME\":\"%s\",\"OBJECT_ID\":\"1984-123A\",\"EPOCH\":\"%s\","
                           "\"MEAN_MOTION\":%s,\"ECCENTRICITY\":%s,\"INCLINATION\":%s,\"RA_OF_ASC_NODE\":%s,"
                           "\"ARG_OF_PERICENTER\":%s,\"MEAN_ANOMALY\":%s,\"EPHEMERIS_TYPE\":0,"
                           "\"CLASSIFICATION_TYPE\":\"U\",\"NORAD_CAT_ID\":%s,\"ELEMENT_SET_NO\":999,"
                           "\"REV_AT_EPOCH\":12345,\"BSTAR\":%s,\"MEAN_MOTION_DOT\":%s,\"MEAN_MOTION_DDOT\":%s}%s\n",
                        v.name, v.epoch, v.mm, v.ecc, v.incl, v.node, v.aop, v.ma, v.catalog, v.bstar, v.ndot,
                        v.nddot, k < nformat_sets ? "," : "");
                break;
            case kvn:
                // Each message starts with its own version line and ends with a blank line;
                // nothing encloses the whole file.
                fprintf(f, "CCSDS_OMM_VERS = 2.0\nCREATION_DATE = 2026-12-22T00:00:00\nORIGINATOR = BENCH\n"
                           "OBJECT_NAME = %s\nOBJECT_ID = 1984-123A\nCENTER_NAME = EARTH\nREF_FRAME = TEME\n"
                           "TIME_SYSTEM = UTC\nMEAN_ELEMENT_THEORY = SGP4\nEPOCH = %s\nMEAN_MOTION = %s\n"
                           "ECCENTRICITY = %s\nINCLINATION = %s\nRA_OF_ASC_NODE = %s\n"
                           "ARG_OF_PERICENTER = %s\nMEAN_ANOMALY = %s\nEPHEMERIS_TYPE = 0\n"
                           "CLASSIFICATION_TYPE = U\nNORAD_CAT_ID = %s\nELEMENT_SET_NO = 999\n"
                           "REV_AT_EPOCH = 12345\nBSTAR = %s\nMEAN_MOTION_DOT = %s\nMEAN_MOTION_DDOT = %s\n\n",
                        v.name, v.epoch, v.mm, v.ecc, v.incl, v.node, v.aop, v.ma, v.catalog, v.bstar, v.ndot,
                        v.nddot);
                break;
            case nforms:
                break;
            }
        }
        if (form == xml)
            fprintf(f, "</ndm>\n");
        if (form == json)
            fprintf(f, "]\n");
        fclose(f);
    }
    ~FormatFile() { remove(path.c_str()); }
};

const std::string &format_file(Form form)
{
    // The first call writes all five files, whichever form is asked for, so none is written inside
    // a timing loop. The elements are built in place, since a copied FormatFile would remove the
    // file on its destruction.
    static FormatFile files[nforms] = {FormatFile(two_line), FormatFile(csv), FormatFile(xml),
                                       FormatFile(json), FormatFile(kvn)};
    return files[form].path;
}

// As call, but tokp points straight at the ending null, so the handler finds no argument.
void call_noarg(void (*handler)())
{
    std::string word = "CMD";
    char *toks[] = {word.data(), nullptr};
    tokp = toks + 1;
    handler();
}

// OPEN of the 30,000 sets in form state.range(0): 0 two-line, 1 CSV,
// 2 XML, 3 JSON, 4 KVN.
void BM_OpenForm(benchmark::State &state)
{
    const std::string &path = format_file(Form(state.range(0)));
    QuietStdout quiet;
    for (auto _ : state)
        call(opn, path);
    // The label skips the dot of the extension: ".csv" shows as "csv".
    state.SetLabel(form_ext[state.range(0)] + 1);
    state.counters["sets"] = benchmark::Counter(nformat_sets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenForm)->DenseRange(0, nforms - 1)->Unit(benchmark::kMillisecond);

// OPEN of the two-line file, then every set read and checked as LOAD reads
// it (NEXT after NEXT to the end): the measure each OMM OPEN is held to.
void BM_OpenAndReadEverySet(benchmark::State &state)
{
    const std::string &path = format_file(two_line);
    QuietStdout quiet;
    for (auto _ : state) {
        // OPEN is repeated in each iteration so that the NEXT calls start over; there are as many
        // of them as sets in the file.
        call(opn, path);
        for (int k = 0; k < nformat_sets; k++)
            call_noarg(next);
    }
    // A set counts once for its share of OPEN and its NEXT together, so this rate compares
    // directly with that of BM_OpenForm.
    state.counters["sets"] = benchmark::Counter(nformat_sets, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenAndReadEverySet)->Unit(benchmark::kMillisecond);

} // namespace
