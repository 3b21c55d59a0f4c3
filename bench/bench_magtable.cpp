// MAGNITUDES of 60,000 lines in each layout against OPEN of 30,000
// two-line sets, alternating in each iteration so that both see the same
// machine load; the ratio is that of the fastest of each.
#include "driver/driver.h"
#include "readel/readel.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int table_lines = 60000;
constexpr int element_sets = 30000;

// nlayouts is the count: it sizes the array of files and ends the benchmark's range. layout_name
// and the tables array are indexed by these values, so all three must keep the same order.
enum Layout { csv, halfphase, fullphase, nlayouts };
const char *const layout_name[] = {"csv", "halfphase", "fullphase"};

std::string temp_path(const char *ext)
{
    // mkstemp wants the X's at the very end of the template, so the extension is added afterwards
    // by renaming the empty file. The caller reopens it by path and removes it.
    char tmpl[] = "/tmp/velmor_bench_XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    std::string path = std::string(tmpl) + ext;
    rename(tmpl, path.c_str());
    return path;
}

// A table of table_lines lines in the layout: catalog numbers 1 upward,
// made-up magnitudes; the CSV as the public catalogue's, RCS only, with
// some names in quotes and some RCS fields empty or LARGE.
struct TableFile {
    std::string path;
    explicit TableFile(Layout layout) : path(temp_path(".txt"))
    {
        FILE *f = fopen(path.c_str(), "w");
        if (layout == csv)
            fprintf(f, "OBJECT_NAME,OBJECT_ID,NORAD_CAT_ID,OBJECT_TYPE,OPS_STATUS_CODE,OWNER,LAUNCH_DATE,"
                       "LAUNCH_SITE,DECAY_DATE,PERIOD,INCLINATION,APOGEE,PERIGEE,RCS,DATA_STATUS_CODE,"
                       "ORBIT_CENTER,ORBIT_TYPE\n");
        if (layout == fullphase)
            fprintf(f, "00001 d Desig...  Name.......... Mag.  ...\n");
        for (int k = 1; k <= table_lines; k++) {
            // Magnitudes run from 2.0 to 11.6 in steps of 0.1 and repeat every 97 lines.
            double mag = 2 + (k % 97) / 10.0;
            switch (layout) {
            case csv: {
                char rcs[16];
                if (k % 10 == 0)
                    snprintf(rcs, sizeof rcs, "%s", k % 20 ? "LARGE" : "");
                else
                    snprintf(rcs, sizeof rcs, "%.4f", std::pow(10.0, (8 - mag) / 2.5));
                // Names with a comma, in quotes, on one row in 25.
                fprintf(f, k % 25 ? "OBJECT %d DEB" : "\"OBJECT %d, DEB\"", k);
                // The modulus holds the launch number to three digits, so designators repeat; the
                // catalog number k stays unique.
                fprintf(f, ",1990-%03dA,%d,DEB,,XX,1990-01-01,XXSC,,97.50,98.20,800,780,%s,,EA,ORB\n",
                        k % 1000, k, rcs);
                break;
            }
            case halfphase:
                fprintf(f, "%05d %-15.15s %4.1f %4.1f %4.1f %5.1fv %6.4f\n", k, "OBJECT", 1.0, 1.0, 1.0,
                        mag, 0.5);
                break;
            case fullphase:
                fprintf(f, "%05d d %-8s  %-14.14s %5.1f  12.3  0.25\n", k, "90001A", "OBJECT", mag);
                break;
            // Not a layout; listed so that the switch names every enumerator.
            case nlayouts:
                break;
            }
        }
        fclose(f);
    }
    ~TableFile() { remove(path.c_str()); }
};

struct ElementFile {
    std::string path;
    ElementFile() : path(temp_path(".tle"))
    {
        FILE *f = fopen(path.c_str(), "w");
        char body[80];
        for (int k = 1; k <= element_sets; k++) {
            fprintf(f, "SAT %06d\n", k);
            // Both bodies are 68 columns long, leaving column 69 for the check digit. The %05d
            // keeps that width for every k up to 30000.
            snprintf(body, sizeof body, "1 %05dU 84123A   91032.78295309  .00012345  00000-0  34123-3 0  999", k);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
            snprintf(body, sizeof body, "2 %05d  98.7654 123.4567 0012345 234.5678 345.6789 15.5899837312345", k);
            fprintf(f, "%s\n", with_check_digit(body).c_str());
        }
        fclose(f);
    }
    ~ElementFile() { remove(path.c_str()); }
};

// Calls a command handler directly, with tokp at the argument as if the line had been typed. The
// tokens are writable copies made before the clock starts. They die on return, so tokp must be set
// again before its next use.
double timed(void (*handler)(), const std::string &arg)
{
    std::string word = "CMD", text = arg;
    char *toks[] = {word.data(), text.data(), nullptr};
    tokp = toks + 1;
    Clock::time_point t0 = Clock::now();
    handler();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_MagnitudesAgainstOpen(benchmark::State &state)
{
    // Static, so the files are written once, outside the timed calls, and shared by the runs for
    // all layouts.
    static TableFile tables[nlayouts] = {TableFile(csv), TableFile(halfphase), TableFile(fullphase)};
    static ElementFile elements;
    const std::string &table = tables[state.range(0)].path;
    QuietStdout quiet;
    std::string none = "NONE";
    double mags = HUGE_VAL, open = HUGE_VAL;
    for (auto _ : state) {
        // The time of this call is dropped: it puts the same NONE before every load without adding
        // to the result.
        timed(magnitudes, none);
        double t = timed(magnitudes, table);
        state.SetIterationTime(t);
        mags = std::min(mags, t);
        // Enters only the counters; the iteration time reported is that of MAGNITUDES alone.
        open = std::min(open, timed(opn, elements.path));
    }
    timed(magnitudes, none);
    state.SetLabel(layout_name[state.range(0)]);
    state.counters["open_ms"] = open * 1e3;
    state.counters["ratio_to_open"] = mags / open;
}
// DenseRange includes both ends, hence nlayouts - 1: arguments 0, 1 and 2.
BENCHMARK(BM_MagnitudesAgainstOpen)->DenseRange(0, nlayouts - 1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
