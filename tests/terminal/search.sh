#!/usr/bin/env bash
# SEARCH at a terminal: after half a second a progress line shows, and it
# is erased before the list; a key or Ctrl-C ends the search with a fresh
# prompt and nothing of the partial list.
. "$(dirname "$0")/lib/pane.bash" "$1"

python3 "$(dirname "$0")/../../tools/mkcatalog.py" --count 3000 "$WORK/catalog.tle"
progress='^searching: [0-9]* of 3000 sets, [0-9]* passes'

start
wait_prompt_after 0
type_line "LAT 40 LON -75 HEIGHT 0"
type_line "OPEN catalog.tle"
wait_for '^complete; 3000 satellites found$'

# A year of the catalog runs far longer than any wait here.
k=0
for stop in q C-c; do
    k=$((k + 1))
    line="START 2026 DEC 21 0000 STOP 2027 DEC 21 0000 SEARCH"
    n=$(prompts)
    type_line "$line"
    wait_run_mode
    wait_for "$progress"
    keys "$stop"
    wait_prompt_after "$n"
    type_line "PRINT? MERIDIAN FOO$k"
    wait_for "^FOO$k: BAD COMMAND$"
    [ "$(line_after ">$line")" = ">PRINT? MERIDIAN FOO$k" ] ||
        fail "'$stop' left more than a fresh prompt after the search: '$(line_after ">$line")'"
    on_screen 'local meridian' && fail "PRINT? ran MERIDIAN after an aborted search"
done
on_screen 'sets searched' && fail "an aborted search printed its closing line"

# Ten days on one thread, with a magnitude limit no pass meets: long enough
# for the progress line on any build, which the list then replaces.
type_line "THREADS 1 BRIGHTER -9"
line="START 2026 DEC 21 0000 STOP DEC 31 0000 SEARCH"
type_line "$line"
wait_for "$progress"
wait_for '^[0-9]* sets searched; 0 passes found; 0 refused; [0-9]* ended early; [0-9]* deep-space sets left out (DEEP is off)\(; [0-9]* sets over 14 days from epoch\)\{0,1\}$'
on_screen 'searching:' && fail "the progress line was not erased"
[ "$(line_after ">$line")" = "catalog search   2026 DEC 21" ] ||
    fail "the list does not start right after the command: '$(line_after ">$line")'"
type_line EXIT
expect_clean_exit 0
echo PASS
