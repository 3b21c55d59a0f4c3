#!/usr/bin/env bash
# RUN after MAGNITUDES prints, whole, the table it prints after MAG of the
# same value, in each table layout; an RCS estimate differs only by the ~
# in front of each magnitude.
# Usage: bash tests/magnitudes_run.sh path/to/velmor
set -eu
velmor=$(realpath "${1:?usage: magnitudes_run.sh path/to/velmor}")
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_CACHE_HOME="$work/.cache"   # no user's start-up file
fail() { echo "FAIL: $*"; exit 1; }
table() {   # the RUN table after the given command line
    printf '%s\n' "LAT 40 LON -105.25 HEIGHT 1.6 ZONE -0700" "OPEN $fixtures/search.tle" \
        "$1" 'LOAD "WEATHERSAT 7"' "$2" "ALL START 2026 DEC 23 0000 STOP DEC 24 0000 RUN" EXIT |
        "$velmor" -q 2>&1 | sed -n '/WEATHERSAT 7   2026/,$p' | sed '1s/^>*//'
}
while read -r file mag; do
    table "MAGNITUDES $fixtures/$file" "" > table.out
    table "" "MAG $mag" > typed.out
    [ "$(grep -c . typed.out)" -gt 1400 ] || fail "RUN printed too few rows after MAG $mag"
    if [ "$file" = mags_satcat.csv ]; then
        [ "$(grep -c '~' table.out)" -eq "$(grep -c '^[0-9]\{4\}:' table.out)" ] ||
            fail "not every row has a ~ before its RCS estimate"
        sed -i 's/~/ /' table.out
    fi
    cmp -s table.out typed.out || fail "$file differs from MAG $mag: $(diff table.out typed.out | head -4)"
done <<'TABLES'
mags_halfphase.txt 4.2
mags_fullphase.txt 4.2
mags_satcat.csv 6.4999922834306485
TABLES
echo PASS
