#!/usr/bin/env bash
# Nothing typed or pasted is lost. A bracketed paste never stops a command:
# its lines run once the command ends, each at its own prompt and in the
# history. A typed key still stops commands and is consumed, and what is
# typed after it stands in the editor at the next prompt, its Enter kept
# as text. Lines typed in one go at the prompt all run. Bracketed paste is
# off at exit, on SIGTERM and while suspended, and on again after SIGCONT.
. "$(dirname "$0")/lib/pane.bash" "$1"

paste() { tm set-buffer -- "$1"; tm paste-buffer -p -d; }
# What velmor wrote to the terminal, control sequences included, holds the
# bracketed paste switch: h on, l off.
paste_sent() { cat -v "$WORK/.log" 2>/dev/null | grep -q "\^\[\[?2004$1"; }

start
wait_prompt_after 0
tm pipe-pane -o "cat >> '$WORK/.log'"

# Lines typed in one go at the prompt all run, in order, and each joins the history.
keys -l $'MERIDIAN\rFOO1\rFOO2\r'
wait_for '^FOO2: BAD COMMAND$'
[ "$(line_after '>MERIDIAN')" = "local meridian" ] || fail "the first of the typed lines did not run"
[ "$(line_after 'local meridian')" = ">FOO1" ] || fail "the second typed line did not follow at its own prompt"
wait_until "velmor never came to its prompt" at_prompt
keys Up
wait_until "Up did not recall the last typed line" test "$(cursor_line)" = ">FOO2"
keys C-u

# A paste at the prompt runs line by line.
paste $'FOO3\nFOO4\n'
wait_for '^FOO4: BAD COMMAND$'
[ "$(line_after 'FOO3: BAD COMMAND')" = ">FOO4" ] || fail "the pasted lines did not run one per prompt"

# A paste while commands run does not stop them; once a key stops them,
# the pasted lines run, and the key itself is gone.
type_line REPEAT
wait_run_mode
n=$(prompts)
paste $'FOO5\nFOO6\n'
sleep 0.5
[ "$(prompts)" -eq "$n" ] || fail "the paste stopped REPEAT"
keys -l x
wait_for '^FOO6: BAD COMMAND$'
[ "$(line_after '>REPEAT')" = ">FOO5" ] || fail "the pasted lines did not follow the stopped REPEAT"
[ "$(line_after 'FOO5: BAD COMMAND')" = ">FOO6" ] || fail "the second pasted line did not follow"
wait_until "velmor never came to its prompt" at_prompt
keys Up
wait_until "the pasted lines are not in the history" test "$(cursor_line)" = ">FOO6"
keys C-u

# Typed ahead while commands run: the first key stops them and is consumed;
# the rest stands at the prompt with its Enter as a blank, and runs only
# when the user sends it.
type_line REPEAT
wait_run_mode
keys -l $'xMERIDIAN\rFOO7'
wait_until "the typed-ahead keys never stood at the prompt" test "$(cursor_line)" = ">MERIDIAN FOO7"
sleep 0.3
[ "$(cursor_line)" = ">MERIDIAN FOO7" ] || fail "the typed-ahead Enter ran the line"
keys Enter
wait_for '^FOO7: BAD COMMAND$'
[ "$(line_after '>MERIDIAN FOO7')" = "Greenwich meridian" ] || fail "the edited typed-ahead line did not run as shown"

# Suspended and continued: paste off while stopped, on again after.
wait_until "velmor never came to its prompt" at_prompt
pid=$(cat "$WORK/.pid")
: > "$WORK/.log"
kill -TSTP "$pid"
wait_until "bracketed paste still on while stopped" paste_sent l
kill -CONT "$pid"
wait_until "bracketed paste not on again after SIGCONT" paste_sent h
type_line FOO8
wait_for '^FOO8: BAD COMMAND$'

# EXIT turns it off.
: > "$WORK/.log"
type_line EXIT
expect_clean_exit 0
wait_until "bracketed paste left on at exit" paste_sent l

# So does SIGTERM while commands run.
tm kill-server
rm -f "$WORK"/.before "$WORK"/.after "$WORK"/.status "$WORK"/.pid "$WORK"/.stderr "$WORK/.log"
start
wait_prompt_after 0
tm pipe-pane -o "cat >> '$WORK/.log'"
type_line REPEAT
wait_run_mode
kill -TERM "$(cat "$WORK/.pid")"
wait_until "velmor did not end on SIGTERM" exited
wait_until "bracketed paste left on after SIGTERM" paste_sent l
echo PASS
