#!/usr/bin/env bash
# FETCH at a terminal: a transfer longer than half a second shows a progress
# line, erased at the end; a key or Ctrl-C aborts it and leaves nothing.
. "$(dirname "$0")/lib/pane.bash" "$1"

unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
exec 3> >(exec python3 "$(dirname "$0")/../fetch/server.py" "$WORK/.log" > "$WORK/.port")
for _ in $(seq 100); do [ -s "$WORK/.port" ] && break; sleep 0.1; done
U=http://127.0.0.1:$(cat "$WORK/.port")
progress='^fetching: [0-9]* of 876 bytes'

start "export XDG_CACHE_HOME=$WORK/.cache"
wait_prompt_after 0
type_line "FETCH $U/slow slow.tle"
wait_for "$progress"
wait_for '^fetched 876 bytes$'
on_screen "$progress" && fail "the progress line stayed"
[ "$(line_after ">FETCH $U/slow slow.tle")" = "fetched 876 bytes" ] ||
    fail "the progress line was not erased: '$(line_after ">FETCH $U/slow slow.tle")'"

aborts() { [ "$(screen | grep -c "^CAN'T FETCH $U/slow: aborted$")" -ge "$1" ]; }
k=0
for stop in q C-c; do
    k=$((k + 1))
    type_line "FETCH $U/slow other$k.tle"
    wait_for "$progress"
    keys "$stop"
    wait_until "'$stop' did not abort the transfer" aborts $k
    [ ! -e "$WORK/other$k.tle" ] || fail "'$stop' left other$k.tle"
done
on_screen "$progress" && fail "an aborted transfer left its progress line"
[ "$(cd "$WORK" && ls)" = "slow.tle" ] || fail "files left: $(cd "$WORK" && ls)"
(cd "$WORK" && ls -A | grep -q '\.tle\.') && fail "temporary files left: $(cd "$WORK" && ls -A)"
type_line EXIT
expect_clean_exit 0
echo PASS
