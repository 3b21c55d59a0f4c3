// The Moon and the Sun of a transit search: Ephemeris::body at one-second
// and one-minute steps through a day (the day's frame cached) and at steps
// of a day through ten years (a frame each call), the site beside them,
// and a single body_position that builds its frame afresh; against one
// SGP4 step in bench_sgp4.
#include "astro/ephem.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double t0 = 3543899760.0;   // 2026 Jan 1 0h UTC, minutes since JD 0
constexpr double step = 1.0 / 60;     // one second, minutes
constexpr double minute = 1.0;

void time_body(benchmark::State &state, Body b, double step = 1.0 / 60)
{
    Ephemeris e(0.3);
    if (!e.ok()) {
        state.SkipWithError(e.reason().c_str());
        return;
    }
    const double last = t0 + (step < 1440 ? 1440 : 3650 * 1440.0);
    double t = t0, km[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.body(b, t, km));
        benchmark::DoNotOptimize(km);
        t = t < last ? t + step : t0;
    }
}

void BM_ephemeris_moon(benchmark::State &state)
{
    time_body(state, Body::moon);
}
BENCHMARK(BM_ephemeris_moon);

void BM_ephemeris_sun(benchmark::State &state)
{
    time_body(state, Body::sun);
}
BENCHMARK(BM_ephemeris_sun);

// Sparser calls pay more of each quarter day's frame.
void BM_ephemeris_moon_minutes(benchmark::State &state)
{
    time_body(state, Body::moon, minute);
}
BENCHMARK(BM_ephemeris_moon_minutes);

// One call a day: each pays the day's frame (three turns of the 2000B
// series, one of them the day before's end, and TDB - TT once).
void BM_ephemeris_moon_days(benchmark::State &state)
{
    time_body(state, Body::moon, 1440);
}
BENCHMARK(BM_ephemeris_moon_days);

void BM_ephemeris_site(benchmark::State &state)
{
    Ephemeris e(0.3);
    Site o = {-1.8326, 0.6428, 0.7660, 0.00025, 0.7663, -0.6406};   // near 40 N, 105 W
    double t = t0, km[3];
    for (auto _ : state) {
        e.site(o, t, km);
        benchmark::DoNotOptimize(km);
        t = t < t0 + 1440 ? t + step : t0;
    }
}
BENCHMARK(BM_ephemeris_site);

// One position with its own frame: what SUN and MOON pay under PRECISE.
void BM_body_position_single(benchmark::State &state)
{
    double t = t0, km[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(body_position(Body::moon, t, 0.3, km));
        t += 61;
    }
}
BENCHMARK(BM_body_position_single);

} // namespace
