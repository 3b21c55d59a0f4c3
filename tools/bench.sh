#!/usr/bin/env bash
# Builds a Release version and runs every benchmark: the Google Benchmark
# suites, the whole-process timing of a 30-day window at one-second steps,
# and that of a SEARCH of a generated 30,000-set catalog over a day.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
velmor_deps cmake g++ make libbenchmark-dev time tzdata libedit-dev libpugixml-dev libsimdjson-dev libcurl4-openssl-dev xplanet librsvg2-dev libcairo2-dev pkg-config liberfa-dev casacore-dev casacore-data-jpl-de405
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON -DVELMOR_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
for b in build-bench/bench_*; do
    [ -x "$b" ] && "$b" 2>&1 | grep -v '^\*\*\*WARNING'
done
for i in 1 2 3; do
    bash bench/run_window.sh build-bench/velmor
done
for i in 1 2 3; do
    bash bench/run_search.sh build-bench/velmor
done
