// The per-step costs of RUN in the astronomy module: the Sun's direction
// from its cache, and xyztop with the satellite below the horizon (ALL off,
// ends after the horizon test) and above it (the full reduction).
#include "astro/astro.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double t0 = 3526021830.0;   // 1992 Jan 4 18h30m UT, minutes since JD 0

// Puts sat at height factor times the site's zenith direction at t0 (the
// site is the start-up one: latitude 0, longitude 0): above the horizon for
// a positive factor, opposite the site for a negative one.
void place(double factor)
{
    double theta = thetag(t0);
    sat[0] = factor * std::cos(theta) + 0.05;
    sat[1] = factor * std::sin(theta);
    sat[2] = 0.2;
    epoch = t0;
    inpre();
    aflag = 0;
}

void BM_sunvec_cached(benchmark::State &state)
{
    double v[3];
    sunvec(v, t0);   // fills the cache around t0
    double t = t0;
    for (auto _ : state) {
        sunvec(v, t);
        benchmark::DoNotOptimize(v);
        t = t < t0 + 4000 ? t + 1 : t0;
    }
}
BENCHMARK(BM_sunvec_cached);

// xyztop at moments around t0, with the satellite placed where xyztop
// returns `expect` (0 below the horizon, 1 above).
void time_xyztop(benchmark::State &state, double where, int expect)
{
    place(where);
    if (xyztop(t0) != expect)
        state.SkipWithError("the satellite is not where the benchmark needs it");
    double t = t0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(xyztop(t));
        t = t < t0 + 10 ? t + 1 : t0;
    }
}

void BM_xyztop_below_horizon(benchmark::State &state)
{
    time_xyztop(state, -1.1, 0);
}
BENCHMARK(BM_xyztop_below_horizon);

void BM_xyztop_above_horizon(benchmark::State &state)
{
    time_xyztop(state, 1.1, 1);
}
BENCHMARK(BM_xyztop_above_horizon);

} // namespace
