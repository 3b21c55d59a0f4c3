#!/usr/bin/env bash
# Builds velmor and runs it in examples/, where VELMOR.BAT predicts passes.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
velmor_deps cmake g++ make tzdata libedit-dev libpugixml-dev libsimdjson-dev libcurl4-openssl-dev xplanet librsvg2-dev libcairo2-dev pkg-config liberfa-dev casacore-dev casacore-data-jpl-de405
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target velmor >/dev/null
cd examples
exec ../build/velmor
