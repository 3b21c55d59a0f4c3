#!/usr/bin/env bash
# TRACK through a pipe under faketime, at chosen moments of a high pass of
# the example station-like set: one line a second; the rotator driven by
# the pass's plan and pre-positioned two minutes before AOS; the rig's
# frequency, judged from the commands as a stand-in rig receives them and
# their arrival times, within 30 Hz of the ideal; a hung rotator and a rig
# nobody answers for shown as such while the lines go on; and the real
# rotctld and rigctld, started on 127.0.0.1 at free ports with -T and
# stopped by their pids.
set -u
VELMOR=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
TLE=$(realpath "$HERE/../../examples/velmor.tle")
WORK=${KEEP:-$(mktemp -d)}
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in faketime rotctld rigctld python3; do
    command -v $tool >/dev/null || fail "$tool is missing (tools/test.sh installs it)"
done
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config" XDG_CACHE_HOME="$WORK/.cache"
# libfaketime comes before the sanitizers' runtime in a sanitized build.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# One offset from the real clock, shared by velmor and the stand-ins, so
# that their clocks agree: the system clock reads $1 (UTC) now.
set_clock() {
    OFFSET=$(( $(date -u -d "$1" +%s) - $(date -u +%s) ))
    FAKE="$(printf '%+d' "$OFFSET")s"   # signed: faketime ignores "+-N"
}

wait_file() {
    local i
    for i in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
    fail "$1 never appeared"
}
# A stand-in daemon that logs by the shared clock: its port in $WORK/$1.port.
standin() {
    local name=$1; shift
    python3 "$HERE/standin.py" "$WORK/$name.port" "$WORK/$name.log" --offset "$OFFSET" "$@" &
    PIDS+=($!)
    wait_file "$WORK/$name.port"
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
run() { faketime -f "$FAKE" "$VELMOR" -q -n > "$WORK/$1.out" 2> "$WORK/$1.err"; }

# The day's highest pass at 40 N 105.25 W: AOS 13:44:39, top 13:50:04 at
# 89.6 degrees, LOS 13:55:26 UTC; on a flip rotator its plan is flip.
setup="OPEN $TLE
LOAD \"ORBITAL LAB\"
LAT 40 LON -105.25 HEIGHT 1.6
FREQ 437.8 145.99"

# --- The top of the pass, CSV, a flip rotator and a rig that log what arrives.
set_clock "2027-01-02 13:49:35 UTC"
standin rot
standin rig
printf '%s\nROTATOR 127.0.0.1:%s 0 360 180\nRIG 127.0.0.1:%s\nFORMAT CSV\nTRACK 0000:40\n' \
    "$setup" "$(cat "$WORK/rot.port")" "$(cat "$WORK/rig.port")" | run top
python3 - "$WORK/top.out" "$WORK/rot.log" "$WORK/rig.log" <<'PY' || fail "the pass's top"
import csv, sys, datetime
# The prompts before FORMAT CSV stand in front of the header.
lines = [l.lstrip(">") for l in open(sys.argv[1])]
head = [i for i, l in enumerate(lines) if l.startswith("name,")][0]
rows = list(csv.DictReader(lines[head:]))
def secs(iso):
    return datetime.datetime.strptime(iso, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()
t = [secs(r["utc"]) for r in rows]
assert len(rows) == 40, "%d lines" % len(rows)
assert all(b - a == 1 for a, b in zip(t, t[1:])), "the lines are not one a second"
assert all(r["event"] == "LOS" for r in rows)
down = [float(r["downlink_hz"]) for r in rows]
assert all(r["rotator"] == "ok" and r["rig"] == "ok" for r in rows[2:]), rows[2]
# The rotator: one position a second, within the flip rotator's range,
# over the top with the elevation past 90.
rot = [l.split() for l in open(sys.argv[2])]
pos = [(float(w[0]), float(w[2]), float(w[3])) for w in rot if w[1] == "P"]
assert len(pos) >= 38, "%d positions" % len(pos)
assert all(0 <= a <= 360 and 0 <= e <= 180 for _, a, e in pos)
assert any(e > 90 for _, _, e in pos), "never flipped"
steps = [max(abs(b[1] - a[1]), abs(b[2] - a[2])) for a, b in zip(pos, pos[1:])]
assert max(steps) <= 6.5, "a step of %.1f degrees" % max(steps)
# The rig: each downlink command holds until the next arrives; against the
# ideal between the lines' seconds (their own values, interpolated).
rig = [l.split() for l in open(sys.argv[3])]
f = [(float(w[0]), float(w[2])) for w in rig if w[1] == "F"]
assert all(0 <= v <= 300e9 for _, v in f)
for i in range(4, len(f)):
    assert f[i][0] - f[i - 4][0] >= 0.999, "five commands within a second"
def ideal(s):
    k = min(max(int(s - t[0]), 0), len(t) - 2)
    x = s - t[k]
    return down[k] + (down[k + 1] - down[k]) * x   # linear; the curve bends little in a second
worst, s = 0.0, f[0][0]
j = 0
while s < t[-1]:
    while j + 1 < len(f) and f[j + 1][0] <= s:
        j += 1
    if s >= t[0]:
        worst = max(worst, abs(f[j][1] - ideal(s)))
    s += 0.002
rate = max(abs(b - a) for a, b in zip(down, down[1:]))
print("top: %d downlink commands, worst %.1f Hz from the ideal, greatest rate %.0f Hz/s"
      % (len(f), worst, rate))
assert rate > 150, "not the steep part of the pass"
assert worst <= 30, "the rig was %.1f Hz off" % worst
ups = [w for w in rig if w[1] == "I"]
assert len(ups) > 10, "the uplink was never tuned"
PY
if grep -v '^>*$' "$WORK/top.err" | grep -q .; then fail "messages: $(cat "$WORK/top.err")"; fi
kill "${PIDS[@]}" 2>/dev/null
wait 2>/dev/null
PIDS=()

# --- Before AOS: a rotator that hangs after five commands and a rig port
# nobody listens at. The lines go on, one a second, and say so; the
# rotator's position waits at the pass's first one from two minutes before
# AOS; the rotator's connection is made again at most once a second.
set_clock "2027-01-02 13:42:30 UTC"
standin hang --hang-after 5
nobody=$(free_port)
printf '%s\nROTATOR 127.0.0.1:%s\nRIG 127.0.0.1:%s\nTRACK 0000:16\n' \
    "$setup" "$(cat "$WORK/hang.port")" "$nobody" | run before
lines=$(grep -c '^1[34]:[0-9][0-9]:[0-9][0-9] ' "$WORK/before.out")
[ "$lines" = 16 ] || fail "$lines lines before AOS, not 16: $(cat "$WORK/before.out")"
grep -q '^13:42:3[1-8] .* AOS 00:0[12]:[0-9][0-9] *rig: no answer$' "$WORK/before.out" ||
    fail "no line before the pre-positioning: $(head -5 "$WORK/before.out")"
grep -q '^13:42:4[0-9] .* AOS 00:01:5[0-9]  306\.8   0\.0' "$WORK/before.out" ||
    fail "the rotator waits nowhere near the pass's first position: $(cat "$WORK/before.out")"
grep -q 'rotator: no answer rig: no answer$' "$WORK/before.out" ||
    fail "the hung rotator never showed: $(cat "$WORK/before.out")"
connects=$(grep -c CONNECT "$WORK/hang.log")
[ "$connects" -ge 2 ] && [ "$connects" -le 8 ] || fail "$connects connections in 8 seconds of silence"
kill "${PIDS[@]}" 2>/dev/null
wait 2>/dev/null
PIDS=()

# --- The real daemons, a flip rotator, JSON.
set_clock "2027-01-02 13:49:55 UTC"
rp=$(free_port)
gp=$(free_port)
rotctld -m 1 -T 127.0.0.1 -t "$rp" -C max_el=180 & PIDS+=($!)
rigctld -m 1 -T 127.0.0.1 -t "$gp" & PIDS+=($!)
sleep 0.5
printf '%s\nROTATOR 127.0.0.1:%s 0 360 180\nRIG 127.0.0.1:%s\nFORMAT JSON\nTRACK 0000:08\n' \
    "$setup" "$rp" "$gp" | run real
n=$(grep -c '"rotator":"ok","rig":"ok"}$' "$WORK/real.out")
[ "$n" -ge 6 ] || fail "the real daemons answered $n of 8 seconds: $(cat "$WORK/real.out")"
grep -Eq '"rotator_el":(9[1-9]|1[0-7][0-9])\.' "$WORK/real.out" || fail "no flipped position: $(cat "$WORK/real.out")"
echo PASS
