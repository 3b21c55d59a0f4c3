// Sequential moments one minute apart over 30 days with the deep-space
// model, for a GPS-like, a geostationary and a Molniya-like set, against the
// same sequence of a near-Earth set in the same loop: the reported time is
// that of the deep-space sequence (30 days), "deep_ns" and "near_ns" the
// cost per moment of each, and "ratio" the deep-space cost over the
// near-Earth one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "velmor.h"

namespace {

constexpr int moments = 30 * 1440 + 1;

ElementSet typed(double i, double raan, double e, double aop, double ma, double mm, double b)
{
    return typed_elements(i, raan, e, aop, ma, mm, b, 2461030.5 * xmnpda);   // 2026 Jan 1 0h
}

// Propagates every minute of the 30 days; the cache is new each time, so
// the integration from the epoch is part of the cost.
double sequence(const Sgp4Model &m)
{
    DeepCache cache;
    double r[3], sum = 0;
    for (int k = 0; k < moments; k++) {
        m.propagate(k, r, nullptr, &cache);
        sum += r[0];
    }
    return sum;
}

void BM_deep_sequence(benchmark::State &state, ElementSet el)
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    std::optional<Sgp4Model> near = Sgp4Model::make(typed(51.6, 200, .0005, 90, 270, 15.5, 2e-4));
    std::optional<Sgp4Model> deep = Sgp4Model::make(el, true);
    if (!near || !deep || !deep->is_deep()) {
        state.SkipWithError("no model");
        return;
    }
    using clock = std::chrono::steady_clock;
    std::chrono::duration<double> tnear{0}, tdeep{0};
    for (auto _ : state) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(sequence(*near));
        auto t1 = clock::now();
        benchmark::DoNotOptimize(sequence(*deep));
        auto t2 = clock::now();
        tnear += t1 - t0;
        tdeep += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double n = (double)state.iterations() * moments;
    state.counters["ratio"] = tdeep.count() / tnear.count();
    state.counters["deep_ns"] = 1e9 * tdeep.count() / n;
    state.counters["near_ns"] = 1e9 * tnear.count() / n;
}

BENCHMARK_CAPTURE(BM_deep_sequence, gps, typed(55, 320, .005, 266, 93, 2.0056, 1e-4))
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_deep_sequence, geostationary, typed(0.05, 80, .0003, 310, 48, 1.0027, 1e-4))
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_deep_sequence, molniya, typed(63.4, 300, .72, 270, 10, 2.00612345, 1e-4))
    ->UseManualTime();

} // namespace
