// The pass finder's cost per satellite-day, in units of the RUN step below
// the horizon (propagation, sidereal angle, horizon test) measured in the
// same run: the station-like and the sun-synchronous example sets over 30
// days for the example site.
#include "astro/astro.h"
#include "passes/passes.h"
#include "sgp4/sgp4.h"
#include "typed_elements.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

struct Set {
    double i, raan, e, aop, ma, mm, ndot2, bstar;
    const char *epoch;
};
const Set station{51.64, 125.4, .0005, 90, 270, 15.50123456, .00016, .00029, "26355.5"};
const Set sunsync{98.71, 310.2, .0012, 45.3, 314.8, 14.12345678, .0000012, .000085, "26355.25"};

Sgp4Model model(const Set &s)
{
    return *Sgp4Model::make(typed_elements(s.i, s.raan, s.e, s.aop, s.ma, s.mm, s.bstar,
                                           norad_epoch(s.epoch), s.ndot2));
}

Site example_site()
{
    return site_at(40, -105.25, 1.6);
}

// A moment at which the station-like set is below the example site's
// horizon.
double below_horizon(const Sgp4Model &m, const Site &o)
{
    double t = m.elements().epoch;
    double r[3];
    for (;; t += 1) {
        m.propagate(t - m.elements().epoch, r);
        if (horizon(o, thetag(t) + o.obslon, r).sez[2] < 0)
            return t;
    }
}

// What RUN does at a step below the horizon, on the same values.
bool run_step(const Sgp4Model &m, const Site &o, double t)
{
    double r[3];
    m.propagate(t - m.elements().epoch, r);
    return horizon(o, thetag(t) + o.obslon, r).sez[2] < 0;
}

void BM_RunStepBelowHorizon(benchmark::State &state)
{
    Sgp4Model m = model(station);
    Site o = example_site();
    double t = below_horizon(m, o);
    for (auto _ : state)
        benchmark::DoNotOptimize(run_step(m, o, t));
}
BENCHMARK(BM_RunStepBelowHorizon);

// 30 days of passes of each set. Each iteration also times a batch of RUN
// steps (outside the benchmark's own clock), so that both see the same
// machine; the counter is the fastest finder run per satellite-day over the
// fastest RUN step, the two least disturbed by other work.
void BM_Passes30Days(benchmark::State &state)
{
    Sgp4Model sets[2] = {model(station), model(sunsync)};
    Site o = example_site();
    PassRules rules;
    const double t_step = below_horizon(sets[0], o);
    constexpr int steps = 10000;
    double best_pass = HUGE_VAL, best_step = HUGE_VAL;   // ns per satellite-day, per step
    size_t found = 0;
    long props = 0, days = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long d = 0;
        for (const Sgp4Model &m : sets) {
            PassTarget tg{&m, 0, 0, true};
            double t0 = m.elements().epoch;
            PassResult r = find_passes(tg, o, t0, t0 + 30 * xmnpda, rules);
            found += r.passes.size();
            props += r.propagations;
            d += 30;
        }
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best_pass = std::min(best_pass, ns / d);
        days += d;
        state.PauseTiming();
        start = Clock::now();
        for (int k = 0; k < steps; k++)
            benchmark::DoNotOptimize(run_step(sets[0], o, t_step));
        ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best_step = std::min(best_step, ns / steps);
        state.ResumeTiming();
    }
    state.counters["passes"] = (double)found / (double)state.iterations();
    state.counters["propagations_per_sat_day"] = (double)props / (double)days;
    state.counters["run_step_ns"] = best_step;
    state.counters["run_steps_per_sat_day"] = best_pass / best_step;
}
BENCHMARK(BM_Passes30Days)->Unit(benchmark::kMillisecond);

} // namespace
