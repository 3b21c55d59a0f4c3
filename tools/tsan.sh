#!/usr/bin/env bash
# Builds the catalog search's unit tests under ThreadSanitizer in a folder
# of their own and runs them: any data race between the workers fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
velmor_deps cmake g++ make libgtest-dev libpng-dev tzdata libedit-dev libpugixml-dev libsimdjson-dev libcurl4-openssl-dev librsvg2-dev libcairo2-dev pkg-config liberfa-dev casacore-dev casacore-data-jpl-de405
rm -rf build-tsan
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TSAN=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_search test_ephem test_transit
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/test_search
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/test_ephem --gtest_filter='*Threads*'
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/test_transit --gtest_filter='Transits.*'
