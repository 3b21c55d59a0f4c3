#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds, default 30) on its corpus in tests/fuzz/corpus_NAME/, with the
# dictionary tests/fuzz/NAME.dict where there is one.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
secs=${1:-30}
. tools/deps.sh
velmor_deps cmake make clang libclang-rt-14-dev tzdata libedit-dev libpugixml-dev libsimdjson-dev libcurl4-openssl-dev librsvg2-dev libcairo2-dev pkg-config liberfa-dev casacore-dev
rm -rf build-fuzz
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=tests/fuzz/corpus_${name#fuzz_}
    dict=tests/fuzz/${name#fuzz_}.dict
    args=(-max_total_time="$secs" -print_final_stats=1)
    [ -f "$dict" ] && args+=(-dict="$PWD/$dict")
    work=$(mktemp -d)
    args+=(-artifact_prefix="$work/")
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name for ${secs}s"
    (cd "$work" && LSAN_OPTIONS=suppressions="$OLDPWD/tests/lsan.supp" "$OLDPWD/build-fuzz/$name" "${args[@]}" . 2>&1 | tail -n 12)
    rm -rf "$work"
done
