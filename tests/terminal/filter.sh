#!/usr/bin/env bash
# Bytes from a file reach a terminal with their control characters shown as
# "?" on whichever stream is the terminal, whatever standard input is:
# standard output with the script piped in, and standard error alone at the
# terminal (messages of the start-up file, and records mode's messages).
# What goes to a file stays raw.
. "$(dirname "$0")/lib/pane.bash" "$1"

name=$'EVIL\e]2;HACKED\a\e[1;1H\xc2\x9b2J\bcaf\xc3\xa9'
shown='EVIL?]2;HACKED??[1;1H?2J?café'
{
    printf '%s\n' "$name"
    printf '1 00001U 84123A   91032.78295309  .00012345  00000-0  34123-3 0  9998\n'
    printf '2 00001  98.7654 123.4567 0012345 234.5678 345.6789 15.58998373123455\n'
} > "$WORK/evil.tle"

# Runs the shell command line $1 in a fresh pane, in $WORK, and waits for
# it to end.
run_in_pane() {
    rm -f "$WORK/.done"
    [ -n "$TTY" ] && tm kill-server 2>/dev/null
    STARTS=$((STARTS + 1))
    SOCK=velmor-$$-$STARTS
    printf '%s\ntouch .done\nexec sleep 600\n' "$1" > "$WORK/.pane"
    tm new-session -d -x 120 -y 50 -c "$WORK" "bash --norc --noprofile .pane" ||
        fail "tmux could not start a session"
    TTY=$(tm display -p '#{pane_tty}')
    wait_until "the command never ended" test -e "$WORK/.done"
}
title_kept() { [ "$(tm display -p '#{pane_title}')" = "$TITLE" ]; }

# Standard input piped, standard output at the terminal: the name line of
# NEXT and INDEX's name are filtered.
run_in_pane 'printf "open evil.tle\nnext\nindex\n" | "'"$VELMOR"'" -q -n'
TITLE=$(tm display -p '#{pane_title}')
[ "$(screen | grep -cF ">$shown")" = 1 ] || fail "with stdin piped, the name line is not shown as '$shown'"
[ "$(screen | grep -cF "${shown:0:21}")" = 2 ] || fail "with stdin piped, INDEX does not show '${shown:0:21}'"
screen | grep -q 'HACKED' || fail "the name line is missing"
[ "$(tm display -p '#{pane_title}')" != HACKED ] || fail "with stdin piped, the window was retitled"

# Standard output to a file, standard error alone at the terminal: a failing
# line of the start-up file names the file there, and records mode turns
# the messages (NEXT's name line) there. The records file gets the CSV.
mkdir -p "$WORK/.config/velmor"
printf 'open %s.tle\n' "$name" > "$WORK/.config/velmor/startup.bat"
run_in_pane 'printf "format csv\nopen evil.tle\nnext\nstart 1991 feb 1 1800 stop 1991 feb 1 1802 run\n" | "'"$VELMOR"'" -q > out.csv'
[ "$(tm display -p '#{pane_title}')" != HACKED ] || fail "with stderr alone at the terminal, the window was retitled"
upper=$(printf '%s' "$shown" | LC_ALL=C tr a-z A-Z)
screen | grep -qF "startup.bat:1: CAN'T OPEN $upper.TLE" ||
    fail "the start-up file's message is not shown as 'CAN'T OPEN $upper.TLE'"
[ "$(screen | grep -cF "$shown")" = 1 ] || fail "in records mode, the name line is not shown as '$shown'"
grep -q '^name,' "$WORK/out.csv" || fail "the records did not go to standard output"
! grep -qaF "$name" "$WORK/out.csv" || fail "a message went to the records"

# Both streams to files: every byte as it is.
(cd "$WORK" && printf 'format csv\nopen evil.tle\nnext\n' | "$VELMOR" -q 2> err.txt > /dev/null)
grep -qaF "$name" "$WORK/err.txt" || fail "the name line is not raw in a file"
grep -qaF "CAN'T OPEN" "$WORK/err.txt" || fail "the start-up file's message is not in the file"
echo PASS
