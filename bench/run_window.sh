#!/bin/bash
# Times a whole RUN of 30 days at a STEP of one second (2,592,000 steps),
# ALL off, table to /dev/null (commands in window30.cmd). Builds nothing.
# Usage: bash bench/run_window.sh path/to/velmor
set -eu
velmor=${1:?usage: run_window.sh path/to/velmor}
script=$(dirname "$0")/window30.cmd
TIMEFORMAT=%R
secs=$( { time "$velmor" -n < "$script" > /dev/null; } 2>&1 )
echo "30-day window, 2592001 steps: $secs s"
