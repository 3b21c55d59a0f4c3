#!/usr/bin/env bash
# At a terminal, keyboard lines are edited: arrows, Home/End, Ctrl-A/E/K/U/W;
# Up recalls earlier lines, also those of an earlier run (the history file
# in the home folder); Ctrl-D inside a line deletes; INDEX's pause keeps
# its prompt; a line too long is still refused.
. "$(dirname "$0")/lib/pane.bash" "$1"

count() { screen | grep -c -- "$1"; }
# Sends the keys of one line (tmux key names, text with -l), then Enter,
# and waits for the line's output.
edit_line() {
    local expect=$1; shift
    wait_until "velmor never came to its prompt" at_prompt
    local n
    n=$(count "$expect")
    for k in "$@"; do
        case $k in
            -l*) keys -l "${k#-l}" ;;
            *) keys "$k" ;;
        esac
    done
    keys Enter
    wait_until "'$expect' never appeared after editing" more_count "$expect" "$n"
}
more_count() { [ "$(count "$1")" -gt "$2" ]; }

start
wait_prompt_after 0

# Each line is edited into a command line whose output shows what ran.
edit_line '^FOO1: BAD COMMAND$' -lF1 Left -lOO
edit_line '^FOO2: BAD COMMAND$' -lOO2 Home -lF End -l' '
edit_line '^FOO3: BAD COMMAND$' -lO3 C-a -lFO C-e
edit_line '^FOO4: BAD COMMAND$' -l'FOO4 MERIDIAN' Left Left Left Left Left Left Left Left Left C-k
edit_line '^FOO5: BAD COMMAND$' -l'MERIDIAN' C-u -lFOO5
edit_line '^FOO6: BAD COMMAND$' -l'FOO6 MERIDIAN' C-w
edit_line '^FOO8: BAD COMMAND$' -lFOOX8 Left Left C-d
on_screen 'meridian$' && fail "a deleted MERIDIAN ran"
on_screen '^>FOO6 *$' || fail "Ctrl-W left more than 'FOO6 '"

# Up recalls the lines before, Down goes back; Enter runs the recalled line.
edit_line '^FOO5: BAD COMMAND$' Up Up Up Up Down
[ "$(count '^FOO5: BAD COMMAND$')" -eq 2 ] || fail "Up Up Up Up Down did not recall FOO5"

# INDEX's pause: the editor shows "more" as part of its prompt.
cp "$(dirname "$0")/../fixtures/many.tle" "$WORK/"
type_line "OPEN many.tle"
type_line INDEX
wait_for '^more>$'
keys -l MERIDAN
keys Left Left
keys -l I
keys Enter
wait_for '^local meridian$'
on_screen '^more>MERIDIAN *$' || fail "the line after more> is not shown as edited"

# Still refused past 84 characters.
edit_line '^LINE TOO LONG$' -l"$(printf 'X%.0s' $(seq 85))"
edit_line '^FOO7: BAD COMMAND$' -l"FOO7 $(printf 'X%.0s' $(seq 79))"

type_line EXIT
expect_clean_exit 0
[ -s "$WORK/.velmor_history" ] || fail "no history file in the home folder"

# The next run recalls the lines of this one.
tm kill-server
rm -f "$WORK"/.before "$WORK"/.after "$WORK"/.status "$WORK"/.pid "$WORK"/.stderr
start
wait_prompt_after 0
edit_line '^FOO7: BAD COMMAND$' Up Up
keys C-d
expect_clean_exit 0

# A home without a history file that can be written: silent, and the
# history still serves the run.
tm kill-server
rm -f "$WORK"/.before "$WORK"/.after "$WORK"/.status "$WORK"/.pid "$WORK"/.stderr
start "export HOME=$WORK/none"
wait_prompt_after 0
type_line FOO9
edit_line '^FOO9: BAD COMMAND$' Up
[ "$(count '^FOO9: BAD COMMAND$')" -eq 2 ] || fail "Up did not recall FOO9"
keys C-d
expect_clean_exit 0
echo PASS
