#!/usr/bin/env bash
# TRACK at a terminal, under faketime just before an ISS-like pass: one
# screen a second drawn over the last, with the times, the position, the
# rotator's commanded and reported position, the radio values, the
# countdown to AOS and then to LOS, and each link's state; a key ends it
# with a fresh prompt below the screen.
. "$(dirname "$0")/lib/pane.bash" "$1"
HERE=$(cd "$(dirname "$0")" && pwd)
TLE=$(realpath "$HERE/../../examples/velmor.tle")
for tool in faketime python3; do
    command -v $tool >/dev/null || fail "$tool is missing (tools/test.sh installs it)"
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# Velmor starts with the system clock at 13:44:26 UTC, 13 seconds before
# AOS, and runs the settings from a start-up file. The offset carries its
# sign, since faketime ignores "+-N": the moment may lie in the past.
REAL=$VELMOR
VELMOR="$WORK/velmor-at"
cat > "$VELMOR" <<SH
#!/bin/sh
exec faketime -f "\$(printf '%+d' \$(( \$(date -u -d "2027-01-02 13:44:26 UTC" +%s) - \$(date -u +%s) )))s" "$REAL" setup.bat
SH
chmod +x "$VELMOR"

# A stand-in rotator that moves at its slew and reports where it is.
python3 "$HERE/../radio/standin.py" "$WORK/rot.port" "$WORK/rot.log" &
STANDIN=$!
trap 'kill $STANDIN 2>/dev/null; cleanup' EXIT
for i in $(seq 100); do [ -s "$WORK/rot.port" ] && break; sleep 0.05; done
nobody=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

cat > "$WORK/setup.bat" <<BAT
OPEN $TLE
LOAD "ORBITAL LAB"
LAT 40 LON -105.25 HEIGHT 1.6 ZONE America/Denver
FREQ 437.8 145.99
ROTATOR 127.0.0.1:$(cat "$WORK/rot.port") 0 360 180
RIG 127.0.0.1:$nobody
TRACK
BAT
# TRACK's first screen clears the banner, maybe before a look at the pane.
START_BANNER= start
wait_run_mode
wait_for '^TRACK  ORBITAL LAB$'
# (The pane keeps the blanks of erased cells at the lines' ends.)
wait_for '^AOS in 00:00:[0-2][0-9] *$'
on_screen '^UTC    2027 JAN 2  13:44:[1-3][0-9] *$' || fail "no UTC line"
on_screen '^local  2027 JAN 2  06:44:[1-3][0-9] MST *$' || fail "no local time"
on_screen '^rotator  commanded  306\.8   0\.0   reported ' || fail "the rotator is not pre-positioned"
on_screen '^plan     flip *$' || fail "no plan"
on_screen '^downlink   43781[0-9]\{4\}\.[0-9] Hz   uplink   14598[0-9]\{4\}\.[0-9] Hz *$' || fail "no frequencies"
wait_for '^rotator: ok   rig: no answer *$'
wait_for '^LOS in 00:10:4[0-9] *$'
on_screen '^range   *[0-9]*\.[0-9] km   rate  -[67]\.[0-9]* km/s *$' || fail "no range line"
# One screen: each line once, however many seconds were drawn.
[ "$(screen | grep -c '^TRACK  ORBITAL LAB$')" = 1 ] || fail "the screens were not drawn over each other"
grep -q '^[0-9.]* P 306\.8[0-9] 0\.[0-9]*$' "$WORK/rot.log" || fail "the rotator never got the first position"
grep -q '^[0-9.]* p$' "$WORK/rot.log" || fail "the rotator was never asked where it is"
n=$(prompts)
keys q
wait_prompt_after "$n"
type_line EXIT
expect_clean_exit 0
echo PASS
