#!/bin/bash
# Times a whole process that OPENs the generated catalog of 30,000 sets
# (tools/mkcatalog.py) and SEARCHes it over 24 hours, through a pipe, at
# the default THREADS and FORMAT TEXT unless told otherwise, and gives its
# greatest resident set. Builds nothing.
# Usage: bash bench/run_search.sh path/to/velmor [catalog] [threads] [format] [days]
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
threads=${3:+THREADS $3}
format=${4:-TEXT}
days=${5:-1}
cat > "$work/search.cmd" <<CMD
LAT 40 LON -75 HEIGHT 0
$threads
OPEN $catalog
FORMAT $format
START 2026 DEC 21 0000 STOP DEC $((21 + days)) 0000 SEARCH
EXIT
CMD
/usr/bin/time -f "%e %M" -o "$work/time" "$velmor" -n < "$work/search.cmd" 2>&1 | cat > "$work/out"
read -r secs kb < "$work/time"
echo "SEARCH of $(grep -c "^1 " "$catalog") sets over $((24 * days)) h, ${3:+THREADS $3, }$format, through a pipe: $secs s, $((kb / 1024)) MB resident ($(grep "sets searched" "$work/out"))"
