#!/usr/bin/env bash
# Installs what is missing, builds from scratch under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh

velmor_deps cmake g++ make python3 libgtest-dev libbenchmark-dev tmux tzdata libedit-dev librsvg2-bin libpng-dev libxml2-utils libpugixml-dev libsimdjson-dev man-db libcurl4-openssl-dev openssl xplanet librsvg2-dev libcairo2-dev pkg-config python3-skyfield liberfa-dev casacore-dev casacore-data-jpl-de405 python3-casacore faketime python3-sgp4 libhamlib-utils
rm -rf build-test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_BENCH=ON >/dev/null
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
