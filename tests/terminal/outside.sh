#!/usr/bin/env bash
# Bytes from a file reach the terminal with their control characters shown
# as "?": a name line cannot retitle the window or move the cursor. Through
# a pipe they stay as they are.
. "$(dirname "$0")/lib/pane.bash" "$1"

# A name line with a window title sequence, a cursor move, a C1 control
# (CSI, U+009B in UTF-8) and a backspace; an honest "é" beside them.
name=$'EVIL\e]2;HACKED\a\e[1;1H\xc2\x9b2J\bcaf\xc3\xa9'
{
    printf '%s\n' "$name"
    printf '1 00001U 84123A   91032.78295309  .00012345  00000-0  34123-3 0  9998\n'
    printf '2 00001  98.7654 123.4567 0012345 234.5678 345.6789 15.58998373123455\n'
} > "$WORK/evil.tle"

start
title=$(tm display -p '#{pane_title}')
type_line "OPEN evil.tle"
type_line "NEXT"
type_line "INDEX"
wait_until "velmor never came to its prompt" at_prompt
[ "$(tm display -p '#{pane_title}')" = "$title" ] || fail "the window was retitled"
shown='EVIL?]2;HACKED??[1;1H?2J?café'
[ "$(screen | grep -cxF "$shown")" = 1 ] || fail "the name line is not shown as '$shown'"
# INDEX keeps the first 22 characters, ending in the first byte of the CSI.
[ "$(screen | grep -cF "${shown:0:21}")" = 2 ] || fail "INDEX does not show the name as '${shown:0:21}'"
type_line EXIT
expect_clean_exit 0

# Through a pipe the name line is written byte for byte.
printf 'OPEN evil.tle\nNEXT\n' | (cd "$WORK" && "$VELMOR" -q) | grep -qaF "$name" ||
    fail "the name line is not raw through a pipe"
echo PASS
