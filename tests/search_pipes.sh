#!/usr/bin/env bash
# SEARCH through pipes: its CSV records are exactly the PASSES records of
# each set, merged in time order; its output is the same for THREADS 1 and
# THREADS 8; a search long enough for the progress line shows none; and a
# file changed since OPEN is indexed again first.
# Usage: bash tests/search_pipes.sh path/to/velmor
set -eu
velmor=$(realpath "${1:?usage: search_pipes.sh path/to/velmor}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_CACHE_HOME="$work/.cache"   # no user's start-up file
fail() { echo "FAIL: $*"; exit 1; }
run() { "$velmor" < "$1" 2> /dev/null | cat > "$2"; }
site="LAT 40 LON -105.25 HEIGHT 1.6 ZONE -0700"
window="START 2026 DEC 23 0000 STOP DEC 25 0000"

# Each readable set's PASSES, against one SEARCH of the file.
cp "$here/fixtures/search.tle" .
{
    echo "$site"
    echo "OPEN search.tle"
    echo "FORMAT CSV"
    for n in "ORBITAL LAB" "WEATHERSAT 7" "RB-71 ROCKET BODY" "DECAYING 1" "SUNSYNC 2"; do
        echo "LOAD \"$n\" $window PASSES"
    done
    echo "EXIT"
} > passes.cmd
printf '%s\n' "$site" "OPEN search.tle" "FORMAT CSV" "$window SEARCH" EXIT > search.cmd
# What FORMAT CSV puts on standard output: the records, after the banner,
# the lines before FORMAT and their prompts.
run passes.cmd passes.out
run search.cmd search.out
records() { sed -n '/name,catalog,/,$p' "$1" | sed '1s/^>*//'; }
records passes.out > passes.csv
records search.out > search.csv
head -1 search.csv | grep -q '^name,catalog,aos,' || fail "SEARCH printed no CSV header first"
[ "$(grep -c . search.csv)" -gt 20 ] || fail "SEARCH found too few passes to compare"
# Merged by AOS (ISO times sort as text), then by name.
grep -v '^name,' passes.csv | sort -s -t, -k3,3 -k1,1 > merged.csv
tail -n +2 search.csv | cmp -s - merged.csv ||
    fail "SEARCH differs from the merged PASSES records: $(tail -n +2 search.csv | diff - merged.csv | head -5)"

# A generated catalog: two days on one thread and on eight, in both forms.
python3 "$here/../tools/mkcatalog.py" --count 1000 catalog.tle
for n in 1 8; do
    printf '%s\n' "$site" "OPEN catalog.tle" "THREADS $n" "$window SEARCH" "FORMAT CSV SEARCH" EXIT > t$n.cmd
    run t$n.cmd t$n.out
done
# The deep-space sets are left out while DEEP is off, and not searched.
closing=$(grep '^[0-9]* sets searched; [0-9]* passes found; 0 refused; [0-9]* ended early; [0-9]* deep-space sets left out (DEEP is off)$' t1.out) ||
    fail "no closing line for the generated catalog"
searched=${closing%% *}
deep=${closing##*early; }
[ $((searched + ${deep%% *})) -eq 1000 ] && [ "${deep%% *}" -gt 0 ] ||
    fail "the sets searched and left out are not the catalog's 1000: $closing"
cmp -s t1.out t8.out || fail "THREADS 1 and THREADS 8 differ: $(diff t1.out t8.out | head -5)"
grep -q $'searching\|\033' t1.out && fail "a progress line went through the pipe"
# The file shrinks to ten sets between OPEN and SEARCH. velmor flushes its
# output before it reads each line, so the OPEN's closing line shows when
# the file may change.
cp catalog.tle changing.tle
coproc V { "$velmor" 2> /dev/null; }
echo "OPEN changing.tle" >&"${V[1]}"
until IFS= read -r -t 20 line <&"${V[0]}" || fail "OPEN never closed its index"
      [[ $line == *"complete; 1000 satellites found" ]]; do :; done
head -n 30 catalog.tle > changing.tle
printf '%s\n' "$site" "$window SEARCH" EXIT >&"${V[1]}"
cat <&"${V[0]}" > changed.out
grep -q 'FILE CHANGED; 10 satellites found$' changed.out || fail "SEARCH did not index the changed file again"
grep -q '^10 sets searched;' changed.out || fail "SEARCH did not search the changed file"
echo PASS
