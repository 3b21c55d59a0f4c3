// Position and velocity against position alone, for one near-Earth and one
// deep-space set, so that their ratio shows in one run.
#include <benchmark/benchmark.h>

#include <optional>

#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "velmor.h"

namespace {

const double ep = norad_epoch("26001.50000000");
const ElementSet near_set = typed_elements(51.6, 200, .0005, 90, 270, 15.5, .0002, ep, .0001);
const ElementSet deep_set = typed_elements(55, 320, .005, 266, 93, 2.0056, 1e-4, ep);

template <bool WithVelocity>
void BM_propagate(benchmark::State &state, const ElementSet &el)
{
    std::optional<Sgp4Model> m = Sgp4Model::make(el, true);
    if (!m) {
        state.SkipWithError("no model");
        return;
    }
    DeepCache cache;
    double r[3], v[3];
    double tsince = 0;   // minutes since the epoch, one step a call over ten days
    for (auto _ : state) {
        if constexpr (WithVelocity)
            m->propagate_rv(tsince, r, v, &cache);
        else
            m->propagate(tsince, r, nullptr, &cache);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(v);
        tsince += 1.37;
        if (tsince > 14400)
            tsince = -14400;
    }
}
void BM_position(benchmark::State &state, const ElementSet &el)
{
    BM_propagate<false>(state, el);
}
void BM_velocity(benchmark::State &state, const ElementSet &el)
{
    BM_propagate<true>(state, el);
}
BENCHMARK_CAPTURE(BM_position, near, near_set);
BENCHMARK_CAPTURE(BM_velocity, near, near_set);
BENCHMARK_CAPTURE(BM_position, deep, deep_set);
BENCHMARK_CAPTURE(BM_velocity, deep, deep_set);

} // namespace
