#!/usr/bin/env bash
# A key pauses a running batch file before its next command; RET at the
# keyboard resumes it at the line after the one that was running.
. "$(dirname "$0")/lib/pane.bash" "$1"

printf 'meridian\nrepeat\nmeridian\n' > "$WORK/velmor.bat"
start
wait_for '^>repeat$'
wait_run_mode
keys x
wait_prompt_after 2
type_line RET
wait_for "end of batch file"
expected='>meridian
local meridian
>repeat
>RET
>meridian
Greenwich meridian
end of batch file
>'
[ "$(screen | sed -n '/^Type HELP/,$p' | sed '1d;/^$/d')" = "$expected" ] || fail "batch file not paused and resumed as expected"
type_line EXIT
expect_clean_exit 0
echo PASS
