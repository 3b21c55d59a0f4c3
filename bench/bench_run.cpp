// The costs of a RUN step, each as a ratio to a bare propagation of the
// model's propagate at the same moments, measured in the same iteration: a
// step below the horizon (ALL off, the key poll included) and a step that
// prints a row (ALL on: propagation, reduction, formatting, the copy into
// the output buffer), both through RUN itself over a window of one-second
// steps. Then the row's formatting alone, and a whole RUN of two days.
#include "astro/astro.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "sgp4/sgp4.h"
#include "platform/console.h"
#include "util/util.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include "command.h"

#include <chrono>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A low orbit over a mid-latitude site.
void setup()
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    command("LAT 40 LON -75 HEIGHT 0 ZONE 0");
    command("I 51.6 RAAN 200 E .0005 AOP 90 MA 270");
    command("MM 15.5 MMDOT .0001 B .0002");
    command("EPOCH 92004.0");
    aflag = 0;
}

// The window's steps, seconds, and its length as SPAN takes it (30 minutes).
constexpr int window_steps = 1801;
const char window_span[] = "0030";

// The first whole minute after the epoch from which the satellite stays
// below the horizon for the whole window, minutes since Julian date 0, UT.
double window_below()
{
    setup();
    for (double t0 = std::ceil(epoch);; t0 += 1.0) {
        bool below = true;
        for (int k = 0; k < window_steps && below; k++) {
            sgp4(t0 + k / 60.0 - epoch);
            below = !xyztop(t0 + k / 60.0);
        }
        if (below)
            return t0;
    }
}

// Standard output to /dev/null while it lives, as the program sets it up.
struct DevNull {
    int saved = -1;
    DevNull()
    {
        fflush(stdout);
        saved = dup(fileno(stdout));
        if (freopen("/dev/null", "w", stdout))
            con_fast_stdout();
    }
    ~DevNull()
    {
        fflush(stdout);
        dup2(saved, fileno(stdout));
        close(saved);
    }
};

// RUN's window of window_steps one-second steps from moment t0 (ZONE 0).
std::string window_command(double t0)
{
    int32_t day = (int32_t)std::floor((t0 + 720.0) / xmnpda);
    double min = t0 + 720.0 - day * xmnpda;
    return std::string("STEP 0000:01 SPAN ") + window_span + " START " + jdstr(day) + " " + timstr(min);
}

// Each iteration runs the window through RUN and then propagates the same
// moments bare; the counter is their ratio over the repetition.
void run_per_propagation(benchmark::State &state, bool all)
{
    const double t0 = window_below();
    const std::string cmd = window_command(t0);
    aflag = all;
    const Sgp4Model &m = current_model();
    double run_ns = 0, bare_ns = 0;
    {
        DevNull quiet;
        for (auto _ : state) {
            auto start = Clock::now();
            command(cmd.c_str());
            run_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            state.PauseTiming();
            start = Clock::now();
            double r[3];
            for (int k = 0; k < window_steps; k++) {
                m.propagate(t0 + k / 60.0 - epoch, r);
                benchmark::DoNotOptimize(r);
            }
            bare_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            state.ResumeTiming();
        }
    }
    aflag = 0;
    if (pflag != all)
        state.SkipWithError(all ? "RUN printed no row" : "RUN printed a row");
    state.counters["per_propagation"] = run_ns / bare_ns;
    state.counters["step_ns"] = run_ns / ((double)state.iterations() * window_steps);
    state.counters["bare_ns"] = bare_ns / ((double)state.iterations() * window_steps);
}

void BM_RunStepBelowHorizon(benchmark::State &state)
{
    run_per_propagation(state, false);
}
BENCHMARK(BM_RunStepBelowHorizon)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_RunStepPrintedRow(benchmark::State &state)
{
    run_per_propagation(state, true);
}
BENCHMARK(BM_RunStepPrintedRow)->Repetitions(5)->DisplayAggregatesOnly(true);

// The row's formatting and its copy into the output buffer alone.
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
    DevNull quiet;
    for (auto _ : state)
        ephlin(1110.0);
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
    {
        DevNull quiet;
        for (auto _ : state) {
            try {
                command("STEP 0000:01 SPAN 4800 START 2026 MAR 7 0000");
            } catch (const Reset &) {
                state.SkipWithError("RUN failed");
                break;
            }
        }
    }
    command("ZONE 0");
    state.SetItemsProcessed(state.iterations() * 172801);
}
BENCHMARK(BM_RunTwoDays)->ArgName("named")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
