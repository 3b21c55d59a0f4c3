#!/usr/bin/env bash
# A night's script of several lists in CSV, read back with Python's csv
# module: one header per list kind, written again only when the kind
# changes, and every record as wide as its header. Usage: csv_lists.sh VELMOR
set -u
VELMOR=$(realpath "$1")
FIXTURES=$(cd "$(dirname "$0")/../fixtures" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
cat > night.bat <<END
lat 40 lon 105.25w height 1.6 zone -0700
open $FIXTURES/search.tle
load "ORBITAL LAB"
start 2026 dec 23 0300 stop dec 23 1200 passes
start 2026 dec 23 1700 stop dec 24 0700 passes
search
all on step 0100 start 2026 dec 23 0300 stop dec 23 0400 run
all off start 2026 dec 23 0300 stop dec 23 1200 passes
END
"$VELMOR" -q -n -f csv < night.bat > out.csv 2> err.txt || { echo "FAIL: status $?"; cat err.txt; exit 1; }
python3 - out.csv <<'END' || exit 1
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='')))
headers = [(i, r) for i, r in enumerate(rows) if r and r[0] == 'name']
kinds = [r[2] for i, r in headers]   # the third column tells pass lists (aos) from RUN tables (utc)
assert kinds == ['aos', 'utc', 'aos'], f"headers {kinds} at rows {[i for i, r in headers]}"
assert headers[0][0] == 0, "the file does not begin with a header"
width = None
counts = []
for r in rows:
    if r and r[0] == 'name':
        width = len(r)
        counts.append(0)
        continue
    assert len(r) == width, f"record of {len(r)} fields under a header of {width}: {r}"
    counts[-1] += 1
# Two PASSES and a SEARCH under the first header, the RUN's rows, the last PASSES.
assert counts[0] >= 3 and counts[1] == 2 and counts[2] >= 1, f"records per header {counts}"
print(f"PASS: {len(rows)} rows, headers {kinds}, records {counts}")
END
