// Costs of the chart: keeping one printed RUN row (beside printing it), the
// snapshot of a pass list, writing the SVG of eight passes, and that of one
// pass among the stars.
#include "chart/chart.h"
#include "driver/driver.h"
#include "passes/passes.h"
#include "platform/zone.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The example's station-like set over two days at 40 N 105.25 W.
struct Sky {
    Sgp4Model model;
    double t0, t1;
    std::vector<ChartPassInput> first;
};

const Sky &sky()
{
    static const Sky s = [] {
        const char script[] = "lat 40\nlon -105.25\nheight 1.6\nzone -0700\nepoch 26355.5\ni 51.64\n"
                              "raan 125.4\ne .0005\naop 90\nma 270\nmm 15.50123456\nmmdot .00016\nb .00029\n";
        FILE *in = fmemopen(const_cast<char *>(script), strlen(script), "r");
        fflush(stdout);
        int saved = dup(fileno(stdout));   // the prompts go to /dev/null
        if (freopen("/dev/null", "w", stdout))
            run_script_for_test(in);
        fflush(stdout);
        dup2(saved, fileno(stdout));
        close(saved);
        fclose(in);
        double t0 = zone_local_to_ut(julday(2026, 11, 23), 0);
        Sky k{current_model(), t0, t0 + 2 * xmnpda, {}};
        PassTarget target{&k.model, 0, -1.5, true};
        for (const Pass &p : find_passes(target, site(), k.t0, k.t1, PassRules{}).passes)
            k.first.push_back({p, k.model, 0, -1.5, MagSource::line, "ORBITAL LAB"});
        return k;
    }();
    return s;
}

void BM_ChartKeepRow(benchmark::State &state)
{
    sky();
    size_t n = 0;
    for (auto _ : state) {
        if (n++ % chart_max_rows == 0)
            chart_begin_table("ORBITAL LAB", site(), 0, 1);
        chart_keep_row((double)n, 1.0, 0.5, true);
    }
}
BENCHMARK(BM_ChartKeepRow);

void BM_ChartKeepPasses(benchmark::State &state)
{
    const Sky &k = sky();
    for (auto _ : state)
        chart_keep_passes(k.first, k.first.size(), site(), k.t0, k.t1, PassRules{});
    state.counters["passes"] = (double)k.first.size();
}
BENCHMARK(BM_ChartKeepPasses)->Unit(benchmark::kMillisecond);

void BM_ChartSvg(benchmark::State &state)
{
    const Sky &k = sky();
    chart_keep_passes(k.first, k.first.size(), site(), k.t0, k.t1, PassRules{});
    ChartData d = chart_snapshot();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = chart_svg(d).size();
    state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_ChartSvg)->Unit(benchmark::kMillisecond);

// One pass among the stars, the catalogue and the figures read from their
// files each time, against the overview's SVG of 8 passes in the same run
// (BM_ChartSvg): the aim is at most 10 times its cost.
void BM_ChartSkySvg(benchmark::State &state)
{
    const Sky &k = sky();
    chart_keep_passes(k.first, k.first.size(), site(), k.t0, k.t1, PassRules{});
    size_t bytes = 0;
    for (auto _ : state) {
        auto stars = read_bright_stars(sky_mag_limit);
        auto figures = read_constellations();
        std::optional<SkyChart> c = chart_sky(1, stars, figures);
        bytes = chart_sky_svg(*c).size();
    }
    state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_ChartSkySvg)->Unit(benchmark::kMillisecond);

} // namespace
