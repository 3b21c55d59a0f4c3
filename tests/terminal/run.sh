#!/usr/bin/env bash
# A key ends a long RUN: the rows printed so far stay on the screen, no
# message follows them, and PRINT? then tells whether any row was printed.
. "$(dirname "$0")/lib/pane.bash" "$1"

start
wait_prompt_after 0
type_line "LAT 40 LON -75 HEIGHT 0"
type_line "I 51.6 RAAN 200 E .0005 AOP 90 MA 270"
type_line "MM 15.5 MMDOT .0001 B .0002 EPOCH 92004.0"
type_line "STEP 0000:01 START 1992 JAN 4 0000 STOP 1992 FEB 3 0000 ALL"
type_line RUN
wait_run_mode
row='^[0-9][0-9][0-9][0-9]:[0-9][0-9] [ 0-9][ 0-9][0-9]-\?[0-9]'
wait_for "$row"
n=$(prompts)
keys q
wait_prompt_after "$n"
type_line "PRINT? MERIDIAN"
wait_for '^local meridian$'
before=$(screen | grep -B1 '^>PRINT? MERIDIAN$' | head -1)
echo "$before" | grep -q "$row" || fail "the line before the prompt is '$before', not a row"

# An equatorial orbit never rises for a site at latitude 80: the RUN prints
# nothing until the key stops it, and PRINT? passes over MERIDIAN.
type_line "ALL I 0 LAT 80"
type_line RUN
wait_run_mode
sleep 0.3
n=$(prompts)
keys q
wait_prompt_after "$n"
type_line "PRINT? MERIDIAN FOO4"
wait_for '^FOO4: BAD COMMAND$'
[ "$(screen | grep -c '^local meridian$')" -eq 1 ] || fail "PRINT? ran MERIDIAN after a RUN that printed nothing"
type_line EXIT
expect_clean_exit 0
echo PASS
