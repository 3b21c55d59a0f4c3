#!/usr/bin/env bash
# A key pressed during a RUN ends the table at once without a message; the
# rows printed so far stay on the screen and PRINT? sees them.
. "$(dirname "$0")/lib/pane.bash" "$1"

start
wait_prompt_after 0
type_line "LAT 40 LON -75 HEIGHT 0"
type_line "I 51.6 RAAN 200 E .0005 AOP 90 MA 270"
type_line "MM 15.5 MMDOT .0001 B .0002 EPOCH 92004.0"
n=$(prompts)
# A millisecond step over 30 days: far more steps than the test waits for.
type_line "STEP 0000:0.001 START 1992 JAN 4 1230 STOP 1992 FEB 3 0000"
wait_for '^1230:'
keys x
wait_prompt_after "$n"
on_screen 'RUN WINDOW\|ELEMENTS' && fail "the abort printed a message"
type_line "PRINT? FOO"
wait_for "^FOO: BAD COMMAND$"
on_screen '^1230:00 180  2 ' || fail "the first row is gone"
type_line EXIT
expect_clean_exit 0
echo PASS
