// The transit finder's cost against the pass finder's, measured in the same
// run: TRANSIT over PASSES for two sets and 30 days, and TRANSITS over
// SEARCH for a generated catalog of 30,000 sets and one day (the catalog
// of tools/mkcatalog.py, or the file named by VELMOR_CATALOG). Each
// iteration runs both, so that both see the same machine; the counters are
// the ratios of the fastest runs, the least disturbed by other work.
#include "astro/astro.h"
#include "astro/ephem.h"
#include "driver/driver.h"
#include "passes/passes.h"
#include "passes/search.h"
#include "passes/transit.h"
#include "readel/catalog.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"
#include "typed_elements.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

Site example_site()
{
    command("LAT 40 LON -105.25 HEIGHT 1.6");
    return site();
}

// TRANSIT (both bodies, NEAR 1, RADIUS 50) against PASSES over the same
// 30 days of a station-like and a sun-synchronous set.
void BM_TransitOverPasses(benchmark::State &state)
{
    const double epoch = norad_epoch("26355.5");
    const ElementSet els[2] = {
        typed_elements(51.64, 125.4, .0005, 90, 270, 15.50123456, .00029, epoch, .00016),
        typed_elements(98.2, 10, .001, 30, 10, 14.2, .0001, epoch)};
    std::vector<Sgp4Model> models;
    for (const ElementSet &e : els)
        models.push_back(*Sgp4Model::make(e));
    const Site o = example_site();
    Ephemeris eph;
    if (!eph.ok()) {
        state.SkipWithError(eph.reason().c_str());
        return;
    }
    TransitRules tr;
    tr.radius_km = 50;
    double best_passes = HUGE_VAL, best_transit = HUGE_VAL, best_warm = HUGE_VAL;
    size_t events = 0;
    TransitSky warm(eph);   // its days made once: the finder's cost without the frame's
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        for (const Sgp4Model &m : models) {
            PassTarget tg{&m};
            benchmark::DoNotOptimize(find_passes(tg, o, epoch, epoch + 30 * xmnpda, PassRules{}));
        }
        best_passes = std::min(best_passes, seconds_since(t0));
        t0 = Clock::now();
        events = 0;
        TransitSky sky(eph);   // as TRANSIT makes it, afresh
        for (const Sgp4Model &m : models) {
            PassTarget tg{&m};
            events += find_transits(tg, o, epoch, epoch + 30 * xmnpda, tr, sky).events.size();
        }
        best_transit = std::min(best_transit, seconds_since(t0));
        t0 = Clock::now();
        for (const Sgp4Model &m : models) {
            PassTarget tg{&m};
            benchmark::DoNotOptimize(find_transits(tg, o, epoch, epoch + 30 * xmnpda, tr, warm));
        }
        best_warm = std::min(best_warm, seconds_since(t0));
    }
    state.counters["warm_over_passes"] = best_warm / best_passes;
    state.counters["events"] = (double)events;
    state.counters["passes_ms"] = best_passes * 1e3;
    state.counters["transit_ms"] = best_transit * 1e3;
    state.counters["transit_over_passes"] = best_transit / best_passes;
}
BENCHMARK(BM_TransitOverPasses)->Unit(benchmark::kMillisecond)->Iterations(5);

// The catalog, opened; the day after the generated epochs.
std::shared_ptr<const Catalog> open_catalog(std::string &error)
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    std::string path = catalog_path();
    if (path.empty()) {
        error = "cannot write the catalog";
        return nullptr;
    }
    std::string open = "OPEN " + path;
    command("LENGTH 22");
    command(open.c_str());
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    if (!cat || cat->size() == 0)
        error = "no sets in " + path;
    return cat;
}

// TRANSITS against SEARCH, over the same catalog and day on the same threads.
void BM_TransitsOverSearch(benchmark::State &state)
{
    std::string error;
    std::shared_ptr<const Catalog> cat = open_catalog(error);
    Ephemeris eph;
    if (!cat || !eph.ok()) {
        state.SkipWithError(cat ? eph.reason().c_str() : error.c_str());
        return;
    }
    SearchRequest req;
    req.site = example_site();
    req.t0 = julday(2026, 11, 21) * xmnpda - 720.0;
    req.t1 = req.t0 + xmnpda;
    req.threads = (unsigned)state.range(0);
    TransitRules tr;
    tr.radius_km = 50;
    std::vector<TransitSky> skies;
    std::atomic<size_t> events{0};
    SearchRequest treq = req;
    treq.visit = [&](unsigned k, size_t, const SatRecord &, const Sgp4Model &m, const std::function<bool()> &ab) {
        PassTarget tg{&m};
        TransitResult r = find_transits(tg, treq.site, treq.t0, treq.t1, tr, skies[k], ab);
        events += r.events.size();
        return r.ended_early;
    };
    double best_search = HUGE_VAL, best_transits = HUGE_VAL;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(search_catalog(*cat, req));
        best_search = std::min(best_search, seconds_since(t0));
        events = 0;
        t0 = Clock::now();
        skies.assign(treq.threads, TransitSky(eph));   // as TRANSITS makes them, afresh
        benchmark::DoNotOptimize(search_catalog(*cat, treq));
        best_transits = std::min(best_transits, seconds_since(t0));
    }
    state.counters["sets"] = (double)cat->size();
    state.counters["events"] = (double)events;
    state.counters["search_ms"] = best_search * 1e3;
    state.counters["transits_ms"] = best_transits * 1e3;
    state.counters["transits_over_search"] = best_transits / best_search;
}
BENCHMARK(BM_TransitsOverSearch)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
