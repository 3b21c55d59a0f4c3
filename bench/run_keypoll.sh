#!/usr/bin/env bash
# Times a whole RUN of 30 days at a STEP of one second (2,592,000 steps),
# ALL off, table to /dev/null, once with standard input a pipe and once
# with it a terminal (a tmux pane), where every step polls the keyboard.
# The commands (window30.cmd) come from a start-up batch file in both cases.
# Usage: bash bench/run_keypoll.sh path/to/velmor [repeats]
set -eu
velmor=$(realpath "${1:?usage: run_keypoll.sh path/to/velmor [repeats]}")
repeats=${2:-5}
dir=$(mktemp -d)
sock=velmor-bench-$$
sock_path=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir" "$sock_path"' EXIT
cp "$(dirname "$0")/window30.cmd" "$dir/VELMOR.BAT"
cd "$dir"
TIMEFORMAT=%R

pipe() { { time (true | "$velmor" -n > /dev/null); } 2>&1; }

terminal() {
    rm -f .time
    tmux -L "$sock" -f /dev/null new-session -d -c "$dir" \
        "bash --norc --noprofile -c 'TIMEFORMAT=%R; { time \"$velmor\" -n > /dev/null; } 2> .time.new; mv .time.new .time; exec sleep 600'"
    until [ -s .time ]; do sleep 0.1; done
    tmux -L "$sock" kill-server
    cat .time
}

# Interleaved, so that a busy spell of the machine strikes both alike.
: > "$dir/.pipe"
: > "$dir/.terminal"
for i in $(seq "$repeats"); do
    pipe >> "$dir/.pipe"
    terminal >> "$dir/.terminal"
done
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "best %s s, median %s s", v[1], v[int((NR + 1) / 2)] }'; }
echo "30-day window, 2592001 steps, $repeats runs each:"
echo "  pipe:     $(stats "$dir/.pipe")"
echo "  terminal: $(stats "$dir/.terminal")"
awk -v p="$(sort -n "$dir/.pipe" | head -1)" -v t="$(sort -n "$dir/.terminal" | head -1)" \
    'BEGIN { printf "  terminal / pipe (best): %.3f\n", t / p }'
