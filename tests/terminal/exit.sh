#!/usr/bin/env bash
# Velmor leaves the terminal's modes as it found them however it ends:
# EXIT, or a fatal signal while commands run (the terminal is then out of
# line mode).
. "$(dirname "$0")/lib/pane.bash" "$1"

start
wait_prompt_after 0
in_line_mode || fail "no line mode at the prompt"
type_line EXIT
expect_clean_exit 0

for sig in TERM HUP SEGV; do
    tm kill-server
    rm -f "$WORK"/.before "$WORK"/.after "$WORK"/.status "$WORK"/.pid "$WORK"/.stderr
    start
    wait_prompt_after 0
    type_line REPEAT
    wait_run_mode
    stty -F "$TTY" -a | grep -qw -- -echo || fail "echo on while commands run"
    kill -"$sig" "$(cat "$WORK/.pid")"
    wait_until "velmor did not end on SIG$sig" exited
    cmp -s "$WORK/.before" "$WORK/.after" || fail "terminal modes not restored after SIG$sig"
done
echo PASS
