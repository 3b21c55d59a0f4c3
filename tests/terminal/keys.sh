#!/usr/bin/env bash
# At a terminal a key, or Ctrl-C, stops the running commands and brings a
# fresh prompt without a message; Ctrl-C at the prompt abandons the typed
# line; Ctrl-D on an empty line ends velmor with the terminal as it was.
. "$(dirname "$0")/lib/pane.bash" "$1"

start
wait_prompt_after 0

# REPEAT alone runs for ever, with the terminal out of line mode.
n=$(prompts)
type_line REPEAT
wait_run_mode
sleep 0.3
[ "$(prompts)" -eq "$n" ] || fail "REPEAT stopped by itself"
keys Up                 # three bytes, one key
wait_prompt_after "$n"
type_line FOO1
wait_for "^FOO1: BAD COMMAND$"
[ "$(line_after '>REPEAT')" = ">FOO1" ] || fail "the key left more than a fresh prompt, or became part of the next line"

# Ctrl-C stops it in the same way and does not end the program.
n=$(prompts)
type_line REPEAT
wait_run_mode
keys C-c
wait_prompt_after "$n"
type_line FOO2
wait_for "^FOO2: BAD COMMAND$"
[ "$(line_after '>REPEAT')" = ">FOO2" ] || fail "Ctrl-C while running left more than a fresh prompt"

# Ctrl-C at the prompt drops what was typed: MERIDIAN never runs.
keys -l MERIDIAN
wait_for '^>MERIDIAN'
n=$(prompts)
keys C-c
wait_prompt_after "$n"
type_line FOO3
wait_for "^FOO3: BAD COMMAND$"
on_screen "meridian$" && fail "the abandoned line ran"
on_screen '^FOO3: BAD COMMAND$' || fail "the abandoned text joined the next line"

# Ctrl-D on an empty line ends the program as EXIT does.
keys C-d
expect_clean_exit 0

# With standard input not a terminal, SIGINT ends velmor as usual. The
# input is a FIFO that this script holds open, so velmor waits at its
# prompt; job control gives it a process group of its own in which SIGINT
# is not ignored.
mkfifo "$WORK/.in"
status=$(
    set -m
    "$VELMOR" < "$WORK/.in" > "$WORK/.out" &
    pid=$!
    exec 3> "$WORK/.in"
    wait_until "velmor never started through the FIFO" grep -q '^Type HELP' "$WORK/.out"
    kill -INT "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null && echo "still running after SIGINT" && exit
    wait "$pid"
    echo $?
) 2>/dev/null
[ "$status" = 130 ] || fail "SIGINT through a pipe gave exit status '$status', not 130"
echo PASS
