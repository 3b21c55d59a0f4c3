#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all at once for
# SECONDS (default 30): the interpreter on the cores left over (at least
# one worker), every other target on one.
#
#   tools/fuzz.sh [SECONDS]
#
# VELMOR_FUZZ_CORES   cores to use (default: all)
# VELMOR_FUZZ_WORKERS the interpreter's workers (default: the cores less one a
#                     reader, at least 1)
# VELMOR_FUZZ_HOME    where corpora and findings are kept (default
#                     ~/.cache/velmor-fuzz): corpus/NAME/ grows from run to
#                     run; findings/STAMP/NAME/ holds each finding's input,
#                     with the log that tells what was found.
#
# The dictionaries and the generated seeds come from tools/fuzz_inputs.py,
# the interpreter's from its own command table, so that every command has
# them. A worker that finds something starts again until the time is up;
# the report at the end gives each target's executions, coverage, corpus
# and findings, and the status is 1 when anything was found.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
secs=${1:-30}
. tools/deps.sh
velmor_deps cmake make clang libclang-rt-14-dev tzdata libedit-dev libpugixml-dev libsimdjson-dev libcurl4-openssl-dev librsvg2-dev libcairo2-dev pkg-config liberfa-dev casacore-dev python3
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

root=$(pwd)
home=${VELMOR_FUZZ_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/velmor-fuzz}
stamp=$(date -u +%Y%m%dT%H%M%SZ)
run=$home/runs/$stamp
mkdir -p "$home/corpus" "$run"
gen=$run/inputs
VELMOR_FUZZ_KEYWORDS=$run/keywords build-fuzz/fuzz_interp >/dev/null 2>&1 || true
[ -s "$run/keywords" ] || { echo "fuzz.sh: fuzz_interp gave no keywords" >&2; exit 2; }
python3 tools/fuzz_inputs.py "$run/keywords" "$gen"

targets=()
for src in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
done
cores=${VELMOR_FUZZ_CORES:-$(nproc)}
others=$(( ${#targets[@]} - 1 ))
workers=${VELMOR_FUZZ_WORKERS:-$(( cores - others > 1 ? cores - others : 1 ))}
echo "== ${#targets[@]} targets for ${secs}s: interp on $workers workers, the others on 1; logs in $run"

end=$(( $(date +%s) + secs ))
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
# Without allocation stacks each execution is about a tenth cheaper (each
# one recorded writes to pages a forked child must copy); a finding run
# again alone (build-fuzz/fuzz_NAME FILE) shows them whole. Every library
# is bound at load, before the interpreter's fork server starts, so that
# no child resolves a symbol again.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=0}
export LD_BIND_NOW=1

# One worker: runs the target until the time is up, again after each finding.
worker() {
    local name=$1 k=$2 logdir=$run/$1
    local corpus=$home/corpus/$name art=$home/findings/$stamp/$name
    mkdir -p "$corpus" "$art" "$logdir"
    local args=(-print_final_stats=1 -artifact_prefix="$art/" -dict="$gen/$name.dict")
    if [ "$name" = interp ]; then
        args+=(-max_len=4096 -timeout=40)
    else
        args+=(-max_len=65536 -timeout=10)
    fi
    local seeds=("$gen/seeds_$name")
    [ -d "tests/fuzz/corpus_$name" ] && seeds+=("$root/tests/fuzz/corpus_$name")
    local round=0
    while :; do
        local left=$(( end - $(date +%s) ))
        [ "$left" -ge 3 ] || break
        mkdir -p "$logdir/w$k"
        (cd "$logdir/w$k" && VELMOR_FUZZ_DIR="$logdir/w$k" "$root/build-fuzz/fuzz_$name" "${args[@]}" \
            -max_total_time="$left" "$corpus" "${seeds[@]}" >"$logdir/w$k.$round.log" 2>&1) || true
        rm -rf "$logdir/w$k"
        round=$(( round + 1 ))
    done
}

pids=()
for name in "${targets[@]}"; do
    n=1
    [ "$name" = interp ] && n=$workers
    for k in $(seq 1 "$n"); do
        worker "$name" "$k" &
        pids+=($!)
    done
done
for p in "${pids[@]}"; do
    wait "$p" || true
done

# The report.
last() { grep -aoE "$1" "$2" | tail -n 1 | grep -oE '[0-9]+$' || true; }
found=0
printf '\n%-10s %8s %14s %8s %8s %8s %9s\n' target workers executions cov ft corpus findings
for name in "${targets[@]}"; do
    execs=0 cov=0 ft=0
    for log in "$run/$name"/w*.log; do
        e=$(last '^stat::number_of_executed_units: [0-9]+' "$log")
        [ -n "$e" ] || e=$(last '^#[0-9]+' "$log")   # ended by a finding: its last progress line
        execs=$(( execs + ${e:-0} ))
        c=$(last 'cov: [0-9]+' "$log")
        f=$(last 'ft: [0-9]+' "$log")
        [ "${c:-0}" -gt "$cov" ] && cov=$c
        [ "${f:-0}" -gt "$ft" ] && ft=$f
    done
    logs0=("$run/$name"/w*.0.log)
    arts=("$home/findings/$stamp/$name"/*)
    corpus=("$home/corpus/$name"/*)
    printf '%-10s %8s %14s %8s %8s %8s %9s\n' "$name" "${#logs0[@]}" "$execs" "$cov" "$ft" "${#corpus[@]}" "${#arts[@]}"
    if [ "${#arts[@]}" -gt 0 ]; then
        found=1
        # Each finding with the log that reported it.
        for a in "${arts[@]}"; do
            log=$(grep -la "$(basename "$a")" "$run/$name"/w*.log | head -n 1 || true)
            [ -z "$log" ] || cp "$log" "$a.log"
        done
    fi
done
echo "corpora: $home/corpus   logs: $run"
if [ "$found" -ne 0 ]; then
    echo "findings: $home/findings/$stamp"
    exit 1
fi
rm -rf "$home/findings/$stamp"
