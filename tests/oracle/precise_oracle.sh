#!/usr/bin/env bash
# The built program's SUN and MOON under PRECISE against the oracle
# (ephem_oracle.py), end to end: 40 moments from 1972 to 2059 and sites
# drawn with a fixed seed, DUT1 across its range, each typed as a user
# types it (LAT, LON, HEIGHT, DUT1, the date); the JSON records' azimuth
# and elevation within 0.1" of the oracle's. Usage: precise_oracle.sh VELMOR
set -u
VELMOR=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
cd "$WORK"
/usr/bin/python3 - > cases.txt <<'PY'
import random
r = random.Random(31)
for _ in range(40):
    print(r.randint(1972, 2059), r.randint(1, 12), r.randint(1, 28), r.randint(0, 23), r.randint(0, 59),
          r.randint(0, 59), '%.3f' % r.uniform(-0.9, 0.9), '%.4f' % r.uniform(-89, 89),
          '%.4f' % r.uniform(-180, 180), '%.3f' % r.uniform(0, 4))
PY
/usr/bin/python3 "$HERE/ephem_oracle.py" < cases.txt > oracle.txt || { echo "FAIL: the oracle did not run"; exit 1; }
months=(JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC)
{
    echo "FORMAT JSON"
    echo "PRECISE ON"
    while read -r y mo d h mi s dut1 lat lon ht; do
        printf 'LAT %s\nLON %s\nHEIGHT %s\nDUT1 %s\n' "$lat" "$lon" "$ht" "$dut1"
        printf 'MOON %d %s %d %02d%02d:%02d\nSUN %d %s %d %02d%02d:%02d\n' \
            "$y" "${months[mo-1]}" "$d" "$h" "$mi" "$s" "$y" "${months[mo-1]}" "$d" "$h" "$mi" "$s"
    done < cases.txt
} > script.cmd
"$VELMOR" -q -n < script.cmd > records.json 2> stderr.txt
/usr/bin/python3 - oracle.txt records.json <<'PY'
import json, math, sys
oracle = [l.split() for l in open(sys.argv[1])]
records = [json.loads(l) for l in open(sys.argv[2]) if l.startswith('{')]
if len(records) != 2 * len(oracle):
    sys.exit('FAIL: %d records for %d moments' % (len(records), len(oracle)))
def unit(az, el):
    az, el = math.radians(az), math.radians(el)
    return (math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), math.sin(el))
worst = 0
for i, row in enumerate(oracle):
    for k, body in enumerate(('MOON', 'SUN')):
        rec = records[2 * i + k]
        want = unit(float(row[19 + 2 * k]), float(row[20 + 2 * k]))
        got = unit(rec['az'], rec['el'])
        sep = math.degrees(math.acos(min(1, sum(a * b for a, b in zip(want, got))))) * 3600
        worst = max(worst, sep)
        if rec['body'] != body or sep > 0.1:
            sys.exit('FAIL: %s %s: %.4f" from the oracle' % (body, ' '.join(row[:10]), sep))
print('worst %.4f" over %d places' % (worst, len(records)))
PY
