// One SGP4 propagation of an initialised element set (Example A).
#include <benchmark/benchmark.h>

#include "sgp4/sgp4.h"
#include "velmor.h"

namespace {

void BM_sgp4_propagate(benchmark::State &state)
{
    xj3 = -2.53881e-06;
    xj4 = -1.65597e-06;
    xincl = 51.6 * de2ra;
    xnodeo = 200 * de2ra;
    eo = .0005;
    omegao = 90 * de2ra;
    xmo = 270 * de2ra;
    xno = 15.5 * twopi / xmnpda;
    xndt2o = .0001 * twopi / (xmnpda * xmnpda);
    bstar = .0002;
    iflag = 1;
    sgp4(0);    // initialises outside the timed loop

    double tsince = 0;  // minutes since epoch, one step a call over ten days
    for (auto _ : state) {
        sgp4(tsince);
        benchmark::DoNotOptimize(sat);
        tsince += 1.37;
        if (tsince > 14400)
            tsince = -14400;
    }
}
BENCHMARK(BM_sgp4_propagate);

} // namespace
