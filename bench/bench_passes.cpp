// The pass finder's cost per satellite-day, in units of the RUN step below
// the horizon (propagation, sidereal angle, horizon test) measured in the
// same run: the station-like and the sun-synchronous example sets over 30
// days for the example site.
#include "astro/astro.h"
#include "passes/passes.h"
#include "readel/readel.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double step_ns = 0;   // one RUN step below the horizon, measured first

struct Set {
    double i, raan, e, aop, ma, mm, ndot2, bstar;
    const char *epoch;
};
const Set station{51.64, 125.4, .0005, 90, 270, 15.50123456, .00016, .00029, "26355.5"};
const Set sunsync{98.71, 310.2, .0012, 45.3, 314.8, 14.12345678, .0000012, .000085, "26355.25"};

Sgp4Model model(const Set &s)
{
    ElementSet el;
    el.xincl = s.i * de2ra;
    el.xnodeo = s.raan * de2ra;
    el.eo = s.e;
    el.omegao = s.aop * de2ra;
    el.xmo = s.ma * de2ra;
    el.xno = s.mm * twopi / xmnpda;
    el.xndt2o = s.ndot2 * twopi / (xmnpda * xmnpda);
    el.bstar = s.bstar;
    std::string ep = s.epoch;
    el.epoch = epmin(ep.data());
    return *Sgp4Model::make(el);
}

Site example_site()
{
    constexpr double flat = 0.00335278;
    Site o;
    o.obslon = -105.25 * de2ra;
    o.sinlat = std::sin(40 * de2ra);
    o.coslat = std::cos(40 * de2ra);
    o.obsht = 1.6 / xkmper;
    double e2 = 2 * flat - flat * flat;
    double k = 1 / std::sqrt(1 - e2 * o.sinlat * o.sinlat);
    o.obsrho = (k + o.obsht) * o.coslat;
    o.obsmz = -((k * (1 - flat) * (1 - flat) + o.obsht) * o.sinlat);
    return o;
}

// What RUN does at a step below the horizon, on the same values.
void BM_RunStepBelowHorizon(benchmark::State &state)
{
    Sgp4Model m = model(station);
    Site o = example_site();
    double t = m.elements().epoch;
    double r[3];
    // Start below the horizon.
    for (;; t += 1) {
        m.propagate(t - m.elements().epoch, r);
        if (horizon(o, thetag(t) + o.obslon, r).sez[2] < 0)
            break;
    }
    long n = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        m.propagate(t - m.elements().epoch, r);
        benchmark::DoNotOptimize(horizon(o, thetag(t) + o.obslon, r).sez[2] < 0);
        n++;
    }
    step_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}
BENCHMARK(BM_RunStepBelowHorizon);

// 30 days of passes of each set; the counter is the cost per satellite-day
// in RUN steps.
void BM_Passes30Days(benchmark::State &state)
{
    Sgp4Model sets[2] = {model(station), model(sunsync)};
    Site o = example_site();
    PassRules rules;
    long days = 0;
    size_t found = 0;
    long props = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        for (const Sgp4Model &m : sets) {
            PassTarget tg{&m, 0, 0, true};
            double t0 = m.elements().epoch;
            PassResult r = find_passes(tg, o, t0, t0 + 30 * xmnpda, rules);
            found += r.passes.size();
            props += r.propagations;
            days += 30;
        }
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    state.counters["passes"] = (double)found / (double)state.iterations();
    state.counters["propagations_per_sat_day"] = (double)props / (double)days;
    if (step_ns > 0)
        state.counters["run_steps_per_sat_day"] = ns / days / step_ns;
}
BENCHMARK(BM_Passes30Days)->Unit(benchmark::kMillisecond);

} // namespace
