// The catalog search over a generated OMM JSON catalog of 10,000 sets, a
// tenth of them with extreme values, against the same catalog without
// those sets, over one day on one thread, alternating; the ratio is that of
// the fastest of each. The extremes: values outside the model's domain
// (mean motions of 2e9 or 1e-9 revolutions a day, inclinations of 5.7e12 or
// -10 degrees, epochs in 1900 and 2100), which the search refuses at the
// door, and values inside it that make its finder work hardest or fail
// (100 revolutions a day, an eccentricity of 0.99, an epoch 69 years off,
// a decay within hours).
#include "astro/astro.h"
#include "passes/search.h"
#include "readel/catalog.h"
#include "util/util.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sets = 10000;
constexpr int extreme_every = 10;   // every tenth set is extreme

// One set's JSON object.
std::string object(int k, double mm, double e, double incl, const char *epoch, double bstar, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> angle(0, 360);
    char buf[512];
    snprintf(buf, sizeof buf,
             "{\"OBJECT_NAME\": \"SET %d\", \"NORAD_CAT_ID\": %d, \"EPOCH\": \"%s\", \"MEAN_MOTION\": %.9g, "
             "\"ECCENTRICITY\": %.7f, \"INCLINATION\": %.13g, \"RA_OF_ASC_NODE\": %.4f, "
             "\"ARG_OF_PERICENTER\": %.4f, \"MEAN_ANOMALY\": %.4f, \"BSTAR\": %.5g, "
             "\"MEAN_MOTION_DOT\": 0, \"MEAN_MOTION_DDOT\": 0}",
             k, 20000 + k, epoch, mm, e, incl, angle(rng), angle(rng), angle(rng), bstar);
    return buf;
}

// Writes the catalog, with or without its extreme sets.
bool write_catalog(const std::string &path, bool extremes)
{
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> low(14.0, 16.2), incl(0, 110), ecc(0, 0.02);
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    fputs("[\n", f);
    bool first = true;
    for (int k = 0; k < sets; k++) {
        std::string o;
        if (k % extreme_every == 0) {
            // Drawn for the extreme and the plain catalog alike, so that the
            // other sets are the same in both.
            int kind = (k / extreme_every) % 10;
            std::string x;
            switch (kind) {
            case 0: x = object(k, 2000000000, 0.0005, 5677777777770, "2026-12-21T12:00:00", 0.0003, rng); break;
            case 1: x = object(k, 1e-9, 0.1, 51.6, "2026-12-21T12:00:00", 0.0003, rng); break;
            case 2: x = object(k, 15.5, 0.001, -10, "2026-12-21T12:00:00", 0.0003, rng); break;
            case 3: x = object(k, 15.5, 0.001, 51.6, "1900-01-01T00:00:00", 0.0003, rng); break;
            case 4: x = object(k, 15.5, 0.001, 51.6, "2100-01-01T00:00:00", 0.0003, rng); break;
            case 5: x = object(k, 100, 0.0001, 51.6, "2026-12-21T12:00:00", 0.0003, rng); break;
            case 6: x = object(k, 2.0, 0.99, 63.4, "2026-12-21T12:00:00", 0.0001, rng); break;
            case 7: x = object(k, 15.5, 0.001, 97.0, "1957-10-04T19:00:00", 0.0003, rng); break;
            case 8: x = object(k, 16.4, 0.0005, 51.6, "2026-12-21T12:00:00", 0.05, rng); break;
            default: x = object(k, 99.9, 0.3, 179.9, "2026-12-21T12:00:00", 0.0003, rng); break;
            }
            if (!extremes)
                continue;
            o = x;
        } else {
            o = object(k, low(rng), ecc(rng), incl(rng), "2026-12-21T12:00:00", 0.0001, rng);
        }
        fprintf(f, "%s%s", first ? " " : ",\n ", o.c_str());
        first = false;
    }
    fputs("\n]\n", f);
    return fclose(f) == 0;
}

struct Catalogs {
    std::shared_ptr<const Catalog> plain, extreme;
    SearchRequest req;
    std::string error;
};

std::shared_ptr<const Catalog> open_catalog(bool extremes, std::string &error)
{
    char tmpl[] = "/tmp/velmor-extreme-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        error = "cannot make a temporary file";
        return nullptr;
    }
    close(fd);
    std::string path = tmpl;
    if (!write_catalog(path, extremes)) {
        error = "cannot write the catalog";
        return nullptr;
    }
    std::string open = "OPEN " + path;
    command(open.c_str());
    std::shared_ptr<const Catalog> c = catalog_snapshot();
    unlink(path.c_str());   // an OMM file is read whole at OPEN
    if (!c || c->size() == 0)
        error = "no sets in the catalog";
    return c;
}

const Catalogs &catalogs()
{
    static Catalogs c;
    if (c.plain || !c.error.empty())
        return c;
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    command("LAT 40 LON -75 HEIGHT 0");
    c.extreme = open_catalog(true, c.error);
    if (c.error.empty())
        c.plain = open_catalog(false, c.error);
    c.req.site = site();
    c.req.t0 = julday(2026, 11, 21) * xmnpda - 720.0;
    c.req.t1 = c.req.t0 + xmnpda;
    c.req.threads = 1;
    c.req.deep = true;
    return c;
}

void BM_SearchWithExtremes(benchmark::State &state)
{
    const Catalogs &c = catalogs();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double plain = HUGE_VAL, extreme = HUGE_VAL;
    SearchResult rp, rx;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        rp = search_catalog(*c.plain, c.req);
        plain = std::min(plain, std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        rx = search_catalog(*c.extreme, c.req);
        double t = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(t);
        extreme = std::min(extreme, t);
    }
    state.counters["sets"] = (double)c.extreme->size();
    state.counters["plain_sets"] = (double)c.plain->size();
    state.counters["refused"] = (double)rx.refused;
    state.counters["ended_early"] = (double)rx.ended_early;
    state.counters["plain_refused"] = (double)rp.refused;
    state.counters["ratio"] = extreme / plain;
}
BENCHMARK(BM_SearchWithExtremes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
