#!/usr/bin/env bash
# The screen is cleared at start when standard output is a terminal, and
# only then.
. "$(dirname "$0")/lib/pane.bash" "$1"

start "printf 'EARLIER TEXT\n'"
wait_prompt_after 0
# What the terminal shows now (tmux keeps cleared text in its history).
tm capture-pane -p | grep -q "EARLIER TEXT" && fail "screen not cleared at start"
[ "$(tm capture-pane -p | sed -n 3p)" = "$(cd "$WORK" && "$VELMOR" < /dev/null | sed -n 3p)" ] ||
    fail "the banner is not at the top of the screen"

# Output to a pipe begins with the banner's two empty lines, no escape.
first=$(cd "$WORK" && "$VELMOR" < /dev/null | head -c 3 | od -An -c | tr -d ' ')
[ "$first" = '\n\nV' ] || fail "output to a pipe starts with '$first'"
type_line EXIT
expect_clean_exit 0
echo PASS
