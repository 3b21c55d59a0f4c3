// The two costs of a RUN step: a step below the horizon (propagation,
// sidereal angle and horizon test), also as a ratio to a bare propagation
// measured in the same run, and one printed row.
#include "astro/astro.h"
#include "driver/driver.h"
#include "sgp4/sgp4.h"
#include "platform/console.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "command.h"

#include <chrono>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// A low orbit over a mid-latitude site.
void setup()
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    command("LAT 40 LON -75 HEIGHT 0");
    command("I 51.6 RAAN 200 E .0005 AOP 90 MA 270");
    command("MM 15.5 MMDOT .0001 B .0002");
    command("EPOCH 92004.0");
    aflag = 0;
}

// The first moment below the horizon, minutes since epoch.
double below_horizon()
{
    setup();
    double tsince = 0;
    for (;; tsince += 1.0) {
        sgp4(tsince);
        if (!xyztop(tsince + epoch))
            return tsince;
    }
}

double bare_ns = 0;   // one bare propagation at that moment, measured first

// The yardstick of the step: the propagation alone, at the same moment.
void BM_BarePropagation(benchmark::State &state)
{
    double tsince = below_horizon();
    long n = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sgp4(tsince);
        benchmark::DoNotOptimize(sat);
        n++;
    }
    bare_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}
BENCHMARK(BM_BarePropagation);

void BM_StepBelowHorizon(benchmark::State &state)
{
    double tsince = below_horizon();
    long n = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sgp4(tsince);
        benchmark::DoNotOptimize(xyztop(tsince + epoch));
        n++;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
    if (bare_ns > 0)
        state.counters["per_propagation"] = ns / bare_ns;
}
BENCHMARK(BM_StepBelowHorizon);

void BM_PrintedRow(benchmark::State &state)
{
    azel[0] = 2.15;
    azel[1] = 0.78;
    radec[0] = 3.16;
    radec[1] = -0.217;
    radec[2] = 0.1936;
    elsusa = 10;
    phase = 45;
    apmag = 3.5;
    latlon[0] = -2.09;
    latlon[1] = 0.785;
    latlon[2] = 0.0542;
    fflush(stdout);
    int saved = dup(fileno(stdout));
    if (!freopen("/dev/null", "w", stdout)) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    con_fast_stdout();   // as the program sets it up
    for (auto _ : state)
        ephlin(1110.0);
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
}
BENCHMARK(BM_PrintedRow);

// A whole RUN of two days at a STEP of one second across the March change
// of America/Denver, ALL off: with the offset form, and with the named zone,
// whose extra work falls only on printed rows, midnights and the change.
void BM_RunTwoDays(benchmark::State &state)
{
    setup();
    command("EPOCH 26060.0");
    command(state.range(0) ? "ZONE AMERICA/DENVER" : "ZONE -0700");
    fflush(stdout);
    int saved = dup(fileno(stdout));
    if (!freopen("/dev/null", "w", stdout)) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    con_fast_stdout();
    for (auto _ : state) {
        try {
            command("STEP 0000:01 SPAN 4800 START 2026 MAR 7 0000");
        } catch (const Reset &) {
            state.SkipWithError("RUN failed");
            break;
        }
    }
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    command("ZONE 0");
    state.SetItemsProcessed(state.iterations() * 172801);
}
BENCHMARK(BM_RunTwoDays)->ArgName("named")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
