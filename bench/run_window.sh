#!/bin/bash
# Times a whole RUN of 30 days at a STEP of one second (2,592,000 steps),
# ALL off, table to /dev/null. Builds nothing.
# Usage: bash bench/run_window.sh path/to/velmor
set -eu
velmor=${1:?usage: run_window.sh path/to/velmor}
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat > "$script" <<'CMD'
LAT 40 LON -75 HEIGHT 0
I 51.6 RAAN 200 E .0005 AOP 90 MA 270
MM 15.5 MMDOT .0001 B .0002
EPOCH 92004.0
STEP 0000:01 START 1992 JAN 4 0000 STOP 1992 FEB 3 0000
EXIT
CMD
TIMEFORMAT=%R
secs=$( { time "$velmor" < "$script" > /dev/null; } 2>&1 )
echo "30-day window, 2592001 steps: $secs s"
