#!/usr/bin/env bash
# TRANSITS and TRANSIT at a terminal: a key or Ctrl-C ends a long search
# with a fresh prompt and nothing of the partial list; TRANSITS' progress
# line shows after half a second.
. "$(dirname "$0")/lib/pane.bash" "$1"

python3 "$(dirname "$0")/../../tools/mkcatalog.py" --count 3000 "$WORK/catalog.tle"
progress='^searching: [0-9]* of 3000 sets$'

start
wait_prompt_after 0
type_line "LAT 40 LON -75 HEIGHT 0 RADIUS 100"
type_line "OPEN catalog.tle"
wait_for '^complete; 3000 satellites found$'

# A year of the catalog runs far longer than any wait here.
k=0
for stop in q C-c; do
    k=$((k + 1))
    line="START 2026 DEC 21 0000 STOP 2027 DEC 21 0000 TRANSITS"
    n=$(prompts)
    type_line "$line"
    wait_run_mode
    wait_for "$progress"
    keys "$stop"
    wait_prompt_after "$n"
    type_line "PRINT? MERIDIAN FOO$k"
    wait_for "^FOO$k: BAD COMMAND$"
    [ "$(line_after ">$line")" = ">PRINT? MERIDIAN FOO$k" ] ||
        fail "'$stop' left more than a fresh prompt after TRANSITS: '$(line_after ">$line")'"
done
on_screen 'transits found' && fail "an aborted TRANSITS printed its closing line"

# Forty years of one set, far from its epoch: the caution, then nothing.
type_line "NEXT"
line="START 2026 DEC 21 0000 STOP 2066 DEC 21 0000 TRANSIT"
n=$(prompts)
type_line "$line"
wait_run_mode
sleep 0.5
keys q
wait_prompt_after "$n"
type_line "PRINT? MERIDIAN FOO3"
wait_for "^FOO3: BAD COMMAND$"
caution=$(line_after ">$line")
[[ $caution == "CAUTION:  ELEMENTS "*" DAYS FROM EPOCH" ]] || fail "TRANSIT's caution is missing: '$caution'"
[ "$(line_after "$caution")" = ">PRINT? MERIDIAN FOO3" ] ||
    fail "a key left more than a fresh prompt after TRANSIT: '$(line_after "$caution")'"
type_line EXIT
expect_clean_exit 0
echo PASS
