// The catalog search over a generated catalog of 30,000 sets and one day:
// its cost on one thread per satellite-day in RUN steps below the horizon,
// the speed-up of all logical CPUs (up to 16) over one thread, the cost
// of a loaded magnitude table, and that of writing every line in TEXT and
// CSV, each measured against the other in the same run; and the merge and
// write of those lines against a memcpy and a write of the same bytes.
//
// The catalog is tools/mkcatalog.py's (written to a temporary file), or the
// file named by VELMOR_CATALOG.
#include "astro/astro.h"
#include "driver/driver.h"
#include "output/output.h"
#include "passes/search.h"
#include "readel/catalog.h"
#include "readel/magtable.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <sched.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The RUN step below the horizon, seconds: the orbit and site of
// bench_run.cpp, stepped at a moment when the satellite is down; the
// fastest of runs of steps, the one least disturbed by other work.
double run_step(int runs, int steps)
{
    command("LAT 40 LON -75 HEIGHT 0");
    command("I 51.6 RAAN 200 E .0005 AOP 90 MA 270");
    command("MM 15.5 MMDOT .0001 B .0002");
    command("EPOCH 92004.0");
    aflag = 0;
    double tsince = 0;
    for (;; tsince += 1.0) {
        sgp4(tsince);
        if (!xyztop(tsince + epoch))
            break;
    }
    double best = HUGE_VAL;
    for (int run = 0; run < runs; run++) {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < steps; i++) {
            sgp4(tsince);
            benchmark::DoNotOptimize(xyztop(tsince + epoch));
        }
        best = std::min(best, seconds(Clock::now() - t0) / steps);
    }
    return best;
}

struct Setup {
    std::shared_ptr<const Catalog> cat;
    SearchRequest req;
    double sat_days = 0;
    std::string error;
};

// Opens the catalog and sets the site (latitude 40, longitude -75) and the
// day after the generated epochs (2026 Dec 21, UT).
const Setup &setup()
{
    static Setup s;
    if (s.cat || !s.error.empty())
        return s;
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    std::string path = catalog_path();
    if (path.empty()) {
        s.error = "cannot write the catalog";
        return s;
    }
    std::string open = "OPEN " + path;
    command("LENGTH 22");
    command(open.c_str());
    command("LAT 40 LON -75 HEIGHT 0");
    s.cat = catalog_snapshot();
    if (!s.cat || s.cat->size() == 0) {
        s.error = "no sets in " + path;
        return s;
    }
    s.req.site = site();
    s.req.t0 = julday(2026, 11, 21) * xmnpda - 720.0;
    s.req.t1 = s.req.t0 + xmnpda;
    s.sat_days = (double)s.cat->size() * (s.req.t1 - s.req.t0) / xmnpda;
    return s;
}

// Seconds of one search with the given thread count; the passes found go
// into found.
double timed_search(const Setup &s, unsigned threads, size_t &found)
{
    SearchRequest req = s.req;
    req.threads = threads;
    Clock::time_point t0 = Clock::now();
    SearchResult r = search_catalog(*s.cat, req);
    double t = seconds(Clock::now() - t0);
    found = r.hits.size();
    return t;
}

// Keeps the calling thread, and the threads it starts, on the CPU it runs
// on, for as long as it lives.
class OneCpu {
public:
    OneCpu()
    {
        int cpu = sched_getcpu();
        if (cpu < 0 || sched_getaffinity(0, sizeof old_, &old_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof old_, &old_);
    }
    OneCpu(const OneCpu &) = delete;
    OneCpu &operator=(const OneCpu &) = delete;

private:
    cpu_set_t old_;
    bool pinned_ = false;
};

// One thread: seconds per satellite-day over seconds per RUN step, each
// from its fastest run. The steps are timed after each search, and both on
// one CPU (the search's worker inherits it), so that both see the same
// machine: on a shared host two CPUs may differ by a quarter in speed.
void BM_SearchOneThread(benchmark::State &state)
{
    const Setup &s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    OneCpu pin;
    double best = HUGE_VAL, step = HUGE_VAL;
    size_t found = 0;
    for (auto _ : state) {
        double t = timed_search(s, 1, found);
        state.SetIterationTime(t);
        best = std::min(best, t);
        step = std::min(step, run_step(5, 200000));
    }
    double per_sat_day = best / s.sat_days;
    state.counters["sets"] = (double)s.cat->size();
    state.counters["passes"] = (double)found;
    state.counters["run_step_ns"] = step * 1e9;
    state.counters["run_steps_per_sat_day"] = per_sat_day / step;
}
BENCHMARK(BM_SearchOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// All logical CPUs, up to 16, against one thread, alternating in each
// iteration so that both see the same machine load; the speed-up is that of
// the fastest of each, the least disturbed by other work on the machine.
void BM_SearchAllThreads(benchmark::State &state)
{
    const Setup &s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    double one = HUGE_VAL, all = HUGE_VAL;
    size_t found_one = 0, found_all = 0;
    for (auto _ : state) {
        one = std::min(one, timed_search(s, 1, found_one));
        double t = timed_search(s, n, found_all);
        state.SetIterationTime(t);
        all = std::min(all, t);
    }
    if (found_one != found_all)
        state.SkipWithError("the thread counts found different lists");
    state.counters["threads"] = n;
    state.counters["speedup"] = one / all;
    state.counters["speedup_per_thread"] = one / all / n;
}
BENCHMARK(BM_SearchAllThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A table of 60,000 standard magnitudes loaded, as MAGNITUDES leaves it:
// the search with its copy for the workers and a look-up for every set,
// against the same search without, alternating on one thread; the ratio
// is that of the fastest of each.
void BM_SearchWithTable(benchmark::State &state)
{
    const Setup &s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    constexpr long first = 10001, entries = 60000;   // the generated catalog's numbers and more
    MagFile file;
    for (long k = 0; k < entries; k++)
        (k % 2 ? file.rcs : file.standard).push_back({first + k, 3.0 + (double)(k % 50) / 10});
    Magnitudes table;
    table.add(file);
    OneCpu pin;
    double without = HUGE_VAL, with = HUGE_VAL;
    size_t found = 0;
    for (auto _ : state) {
        without = std::min(without, timed_search(s, 1, found));
        Clock::time_point t0 = Clock::now();
        SearchRequest req = s.req;
        req.threads = 1;
        req.mags = table;
        SearchResult r = search_catalog(*s.cat, req);
        double t = seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        with = std::min(with, t);
        if (r.hits.size() != found)
            state.SkipWithError("the table changed the passes found");
    }
    state.counters["entries"] = (double)entries;
    state.counters["with_table_ratio"] = with / without;
}
BENCHMARK(BM_SearchWithTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// All logical CPUs, up to 16: the search whose workers write every line in
// TEXT or CSV and merge them into buffers of their own, as SEARCH does,
// copied into one string, against the search alone (its passes merged
// into one list), alternating; the ratio is that of the fastest of each.
// Five repetitions, of which the median counts.
void BM_SearchLines(benchmark::State &state, Format fmt)
{
    const Setup &s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    SearchRequest req = s.req;
    req.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    const PassLineWriter writer(PassLineForm{fmt, true, zone_offsets(req.t0, req.t1)});
    std::string out;
    double alone = HUGE_VAL, lines = HUGE_VAL;
    size_t found = 0, written = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        found = search_catalog(*s.cat, req).hits.size();
        alone = std::min(alone, seconds(Clock::now() - t0));

        t0 = Clock::now();
        SearchRequest with = req;
        with.lines = &writer;
        with.keep_hits = 200;
        with.merge_lines = true;
        SearchResult r = search_catalog(*s.cat, with);
        out.clear();
        for (const SearchChunk &c : r.chunks)
            out.append(c.bytes.get(), c.size);
        double t = seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        lines = std::min(lines, t);
        written = r.passes;
        benchmark::DoNotOptimize(out.data());
    }
    if (written != found)
        state.SkipWithError("the lines are not one for each pass");
    state.counters["lines"] = (double)written;
    state.counters["bytes_per_line"] = (double)out.size() / (double)std::max<size_t>(written, 1);
    state.counters["with_lines_ratio"] = lines / alone;
}
// The merge and write of every line of the search on all logical CPUs (up
// to 16): the workers' copy of their stretches of the list into buffers of
// their own, from the lists' cut to the last copy, and a write of each
// buffer to a file, against a memcpy of the same bytes from one place into
// one buffer and one write of it, alternating; the ratio is that of the
// fastest of each. Five repetitions, of which the median counts.
void BM_MergeAndWrite(benchmark::State &state, Format fmt)
{
    const Setup &s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    SearchRequest req = s.req;
    req.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    const PassLineWriter writer(PassLineForm{fmt, true, zone_offsets(req.t0, req.t1)});
    req.lines = &writer;
    req.keep_hits = 200;
    req.merge_lines = true;
    char path[] = "/tmp/velmor-bench-write-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no file to write to");
        return;
    }
    unlink(path);
    auto write_all = [&](const char *p, size_t n) {
        while (n > 0) {
            ssize_t k = write(fd, p, n);
            if (k <= 0)
                return false;
            p += k;
            n -= (size_t)k;
        }
        return true;
    };
    double merged = HUGE_VAL, copied = HUGE_VAL;
    size_t lines = 0, bytes = 0;
    bool ok = true;
    for (auto _ : state) {
        SearchResult r = search_catalog(*s.cat, req);
        lines = r.passes;
        bytes = 0;
        for (const SearchChunk &c : r.chunks)
            bytes += c.size;
        ok = ok && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
        Clock::time_point t0 = Clock::now();
        for (const SearchChunk &c : r.chunks)
            ok = ok && write_all(c.bytes.get(), c.size);
        double t = r.merge_seconds + seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        merged = std::min(merged, t);

        // The same bytes from one place, as one memcpy and one write.
        std::string from;
        from.reserve(bytes);
        for (const SearchChunk &c : r.chunks)
            from.append(c.bytes.get(), c.size);
        r = SearchResult{};
        auto to = std::make_unique_for_overwrite<char[]>(bytes);
        memset(to.get(), 0, bytes);   // its pages mapped before the copy, as the workers' buffers are not
        ok = ok && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
        t0 = Clock::now();
        memcpy(to.get(), from.data(), bytes);
        ok = ok && write_all(to.get(), bytes);
        copied = std::min(copied, seconds(Clock::now() - t0));
    }
    close(fd);
    if (!ok)
        state.SkipWithError("a write failed");
    state.counters["lines"] = (double)lines;
    state.counters["ns_per_line"] = merged / (double)std::max<size_t>(lines, 1) * 1e9;
    state.counters["memcpy_write_ns_per_line"] = copied / (double)std::max<size_t>(lines, 1) * 1e9;
    state.counters["ratio"] = merged / copied;
}
BENCHMARK_CAPTURE(BM_MergeAndWrite, text, Format::Text)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK_CAPTURE(BM_MergeAndWrite, csv, Format::Csv)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

BENCHMARK_CAPTURE(BM_SearchLines, text, Format::Text)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK_CAPTURE(BM_SearchLines, csv, Format::Csv)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace
