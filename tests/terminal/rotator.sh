#!/usr/bin/env bash
# PASSES with a ROTATOR set: a slow satellite's long stay near the zenith
# gives its rotator plan hundreds of choices a second, for seconds of work;
# a key ends the list there, as anywhere else in PASSES, with a fresh
# prompt and nothing more of the list.
. "$(dirname "$0")/lib/pane.bash" "$1"

start
wait_prompt_after 0
type_line "OPEN $(cd "$(dirname "$0")/../fixtures" && pwd)/molniya.tle"
type_line "NEXT"
type_line "LAT 63 LON 35 HEIGHT 0"
type_line "ROTATOR 127.0.0.1:4533 0 450 180"
line="START 2026 DEC 21 0000 STOP DEC 23 0000 PASSES"
n=$(prompts)
type_line "$line"
# The first pass, low, is listed; the second climbs to 90 degrees and
# stays above 80 for an hour.
wait_for ' wrap$'
sleep 0.3
keys q
t0=$(date +%s.%N)
wait_prompt_after "$n"
t1=$(date +%s.%N)
took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
awk -v t="$took" 'BEGIN { exit !(t < 2) }' || fail "the key took ${took} s to end PASSES"
on_screen ' flip$' && fail "PASSES listed the pass whose plan the key stopped"
type_line EXIT
expect_clean_exit 0
echo PASS
