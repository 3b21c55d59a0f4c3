#!/usr/bin/env bash
# Without the JPL ephemeris (VELMOR_DE405 pointing at nothing, or at a
# directory that holds no table), SUN and MOON under PRECISE print the
# usual lines and one caution line, and nothing else changes.
# Usage: ephem_missing.sh VELMOR
set -u
VELMOR=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
mkdir empty
printf 'not a table\n' > empty/table.dat
failures=0
script='LAT 40
LON -105
PRECISE
SUN 2026 JAN 1 1800
MOON 2026 JAN 1 1800
PRECISE OFF
MOON 2026 JAN 1 1800
'
for dir in "$WORK/nothing" "$WORK/empty"; do
    expected=">>>>az=164 el=25
CAUTION:  NO PRECISE POSITION:  CAN'T READ $dir
>az=8 el=-21
96% illuminated
CAUTION:  NO PRECISE POSITION:  CAN'T READ $dir
>>az=8 el=-21
96% illuminated
>"
    got=$(printf '%s' "$script" | VELMOR_DE405=$dir "$VELMOR" -q -n 2>.err)
    if [ "$got" != "$expected" ] || [ -s .err ]; then
        echo "FAIL: $dir"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got")
        cat .err
        failures=$((failures + 1))
    fi
done
exit $((failures > 0))
