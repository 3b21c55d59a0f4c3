#!/usr/bin/env bash
# Without the JPL ephemeris (VELMOR_DE405 pointing at nothing, or at a
# directory that holds no table), SUN and MOON under PRECISE print the
# usual lines and one caution line, and nothing else changes; a chart draws
# the short theories' Sun and Moon and its caption says so, where with the
# ephemeris it names DE405.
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
chart='LAT 40
LON -105.25
ZONE -0700
NAME "ORBITAL LAB"
EPOCH 26355.5
I 51.64
RAAN 125.4
E .0005
AOP 90
MA 270
MM 15.50123456
START 2026 DEC 23 0500 STOP DEC 23 0530 PASSES
CHART c.svg
CHART s.svg 1
'
for dir in "" "$WORK/nothing"; do
    rm -f c.svg s.svg
    printf '%s' "$chart" | VELMOR_DE405=$dir "$VELMOR" -q -n >/dev/null 2>.err
    if [ -z "$dir" ]; then
        pass_note="seen from the site, from JPL" sky_note="stands seen from the site, from JPL"
    else
        pass_note="from short theories (the Moon to about 2°): the JPL ephemeris could not be read."
        sky_note="stands, from a short theory good to about 2°."
    fi
    if ! grep -qF "$pass_note" c.svg || ! grep -qF "$sky_note" s.svg; then
        echo "FAIL: the charts' captions with VELMOR_DE405='$dir'"
        grep -h "Moon" c.svg s.svg | sed 's/<[^>]*>//g'
        failures=$((failures + 1))
    fi
done
exit $((failures > 0))
