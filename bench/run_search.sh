#!/bin/bash
# Times a whole process that OPENs the generated catalog of 30,000 sets
# (tools/mkcatalog.py) and SEARCHes it over 24 hours, through a pipe, at
# the default THREADS. Builds nothing.
# Usage: bash bench/run_search.sh path/to/velmor [catalog]
set -eu
velmor=${1:?usage: run_search.sh path/to/velmor [catalog]}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
catalog=${2:-}
if [ -z "$catalog" ]; then
    catalog=$work/catalog.tle
    python3 "$here/../tools/mkcatalog.py" "$catalog"
fi
cat > "$work/search.cmd" <<CMD
LAT 40 LON -75 HEIGHT 0
OPEN $catalog
START 2026 DEC 21 0000 STOP DEC 22 0000 SEARCH
EXIT
CMD
TIMEFORMAT=%R
secs=$( { time "$velmor" -n < "$work/search.cmd" | cat > "$work/out"; } 2>&1 )
echo "SEARCH of $(grep -c "^1 " "$catalog") sets over 24 h, through a pipe: $secs s ($(grep "sets searched" "$work/out"))"
