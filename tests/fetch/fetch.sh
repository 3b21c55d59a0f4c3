#!/usr/bin/env bash
# FETCH and MAXAGE against the test server on 127.0.0.1: the replies, the
# courtesy rule counted in the server's requests, and nothing lost when a
# download fails. Usage: fetch.sh path/to/velmor
set -u
VELMOR=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$W"' EXIT
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
export XDG_CACHE_HOME=$W/cache HOME=$W/home
mkdir -p "$W/run" "$HOME"
cd "$W/run"

# The server ends when fd 3 closes.
exec 3> >(exec python3 "$HERE/server.py" "$W/log" > "$W/port")
for _ in $(seq 100); do [ -s "$W/port" ] && break; sleep 0.1; done
PORT=$(cat "$W/port")
[ -n "$PORT" ] || { echo "FAIL: no server"; exit 1; }
U=http://127.0.0.1:$PORT
errors=0
fail() { echo "FAIL: $*"; errors=$((errors + 1)); }

# Runs velmor on the lines given; prints its output with the port as PORT.
session() { printf '%s\n' "$@" | "$VELMOR" -q 2>&1 | sed "s/$PORT/PORT/g"; }
requests() { wc -l < "$W/log"; }
expect() {   # name, expected output, actual output
    [ "$2" = "$3" ] || { fail "$1"; diff <(echo "$2") <(echo "$3"); }
}

# A download, a copy young enough to keep, a conditional request with
# MAXAGE 0.
got=$(session "FETCH $U/cat.tle Sats.TLE" "fetch $U/cat.tle Sats.TLE" "maxage 0" \
      "fetch $U/cat.tle Sats.TLE" "load \"orbital lab\"")
expect "download, copy kept, not modified" ">fetched 876 bytes
complete; 5 satellites found
>copy 0 minutes old, kept
complete; 5 satellites found
>>not modified, kept
complete; 5 satellites found
>ORBITAL LAB                    -1.5
1 71001U 71001A   26355.50000000  .00016000  00000-0  29000-3 0  9995
2 71001  51.6400 125.4000 0005000  90.0000 270.0000 15.50123456123459
>" "$got"
[ "$(ls -A)" = "Sats.TLE" ] || fail "files left: $(ls -A)"
cmp -s Sats.TLE "$HERE/../fixtures/sats.tle" || fail "the file is not the catalog"
[ "$(requests)" = 2 ] || fail "$(requests) requests, expected 2"
tail -1 "$W/log" | grep -q "If-Modified-Since\|GMT$" || fail "the second request was not conditional"
grep -q "velmor/4.0" "$W/log" || fail "no User-Agent velmor/4.0"
state=$(ls "$XDG_CACHE_HOME"/velmor/fetch/)
[ "$(echo "$state" | wc -w)" = 1 ] || fail "fetch state: '$state'"
grep -qxF "url=$U/cat.tle" "$XDG_CACHE_HOME/velmor/fetch/$state" || fail "the state lacks the URL"

# MAXAGE takes STEP's <time>: a copy answered three minutes ago is kept
# under 0200 and asked for again under 2.
s=$XDG_CACHE_HOME/velmor/fetch/$state
sed -i "s/^answered=.*/answered=$(($(date +%s) - 180))/" "$s"
got=$(session "FETCH $U/cat.tle Sats.TLE" "MAXAGE 2 FETCH $U/cat.tle Sats.TLE" "MAXAGE -0001")
expect "MAXAGE" ">copy 3 minutes old, kept
complete; 5 satellites found
>not modified, kept
complete; 5 satellites found
>MAXAGE MUST BE 0 OR MORE
>" "$got"
[ "$(requests)" = 3 ] || fail "$(requests) requests after MAXAGE, expected 3"

# A record that does not match (another URL, a file changed since, a record
# that does not read) gives an unconditional request.
n=$(requests)
session "maxage 0" "fetch $U/cat.tle?v=2 Sats.TLE" > /dev/null
tail -1 "$W/log" | grep -q ' -$' || fail "a new URL was asked conditionally"
echo >> Sats.TLE
session "fetch $U/cat.tle?v=2 Sats.TLE" > /dev/null
tail -1 "$W/log" | grep -q ' -$' || fail "a changed file was asked for conditionally"
echo garbage > "$s"
session "fetch $U/cat.tle?v=2 Sats.TLE" > /dev/null
tail -1 "$W/log" | grep -q ' -$' || fail "a broken record was taken"
[ "$(requests)" = $((n + 3)) ] || fail "unmatched records: $(($(requests) - n)) requests, expected 3"

# Failures: the file on disk, the open file and its index stay; no
# temporary file is left. x.tle/y.tle runs through a regular file.
cp "$HERE/../fixtures/search.tle" keep.tle
before=$(ls -A)
got=$(session "open keep.tle" "fetch $U/missing keep.tle" "fetch $U/html keep.tle" \
      "fetch $U/empty keep.tle" "fetch $U/nogp keep.tle" "fetch $U/short keep.tle" \
      "fetch $U/hang-not keep.tle" "fetch $U/to-ftp keep.tle" "fetch ftp://127.0.0.1/x keep.tle" \
      "fetch $U/loop/5 keep.tle" "fetch $U/cat.tle keep.tle/y.tle" "fetch http://127.0.0.1:1/x keep.tle" \
      "index")
expect "failures" ">complete; 7 satellites found
>CAN'T FETCH $(echo "$U" | sed "s/$PORT/PORT/")/missing: HTTP 404
>CAN'T FETCH http://127.0.0.1:PORT/html: not an element file or magnitude table
>CAN'T FETCH http://127.0.0.1:PORT/empty: not an element file or magnitude table
>CAN'T FETCH http://127.0.0.1:PORT/nogp: not an element file or magnitude table
>CAN'T FETCH http://127.0.0.1:PORT/short: cut short
>CAN'T FETCH http://127.0.0.1:PORT/hang-not: HTTP 404
>CAN'T FETCH http://127.0.0.1:PORT/to-ftp: only http and https
>CAN'T FETCH ftp://127.0.0.1/x: only http and https
>CAN'T FETCH http://127.0.0.1:PORT/loop/5: too many redirects
>CAN'T FETCH http://127.0.0.1:PORT/cat.tle: can't write
>CAN'T FETCH http://127.0.0.1:1/x: could not connect
$(session "open keep.tle" "index" | tail -n +2 | sed '$d')
>" "$got"
cmp -s keep.tle "$HERE/../fixtures/search.tle" || fail "a failed fetch changed the file"
[ "$(ls -A)" = "$before" ] || fail "files left: $(ls -A)"

# A FETCH line may hold 1,000 characters, at the keyboard and in a batch
# file; a longer one is refused whole. Other lines keep their 84.
pad=$(printf 'x%.0s' $(seq 920))
long="fetch $U/cat.tle?$pad Sats.TLE"
toolong="fetch $U/cat.tle?${pad}${pad} Sats.TLE"
[ ${#long} -le 1000 ] && [ ${#long} -gt 900 ] || fail "the long line is ${#long} characters"
got=$(session "maxage 0" "$long" "$toolong" "HELP $pad" | grep -v '^ \|:')
expect "long lines" ">>fetched 876 bytes
complete; 5 satellites found
>LINE TOO LONG
>LINE TOO LONG
>" "$got"
printf '%s\n' "$long" "$toolong" "maxage 0" > batch.bat
got=$(session "ex batch.bat" | cut -c 1-40)
expect "long batch lines" ">>fetch http://127.0.0.1:PORT/cat.tle?xx
copy 0 minutes old, kept
complete; 5 satellites found
>fetch http://127.0.0.1:PORT/cat.tle?xxx
LINE TOO LONG
>" "$got"
rm batch.bat

# A state folder that cannot be made (under a regular file) fails nothing;
# without XDG_CACHE_HOME the state goes to ~/.cache.
got=$(XDG_CACHE_HOME=$W/run/Sats.TLE session "fetch $U/cat.tle Sats.TLE")
expect "state not written" ">fetched 876 bytes
complete; 5 satellites found
>" "$got"
(unset XDG_CACHE_HOME; session "fetch $U/cat.json omm.json" > /dev/null)
[ -n "$(ls "$HOME/.cache/velmor/fetch/" 2>/dev/null)" ] || fail "no state in ~/.cache"

# A name that differs in case is another file: Notes.txt stays as it was,
# NOTES.txt is written and opened. OPEN, EX and MAGNITUDES, whose names
# arrive upper-cased, refuse a name that two files match case-blind.
mkdir "$W/case" && cd "$W/case"
echo "my notes" > Notes.txt
printf 'open ../fixtures/sats.tle\n' > velmor.bat
cp velmor.bat Velmor.bat
got=$(session "fetch $U/cat.tle NOTES.txt" "open notes.txt" "ex velmor.bat" "magnitudes velmor.bat" \
      "open Notes.txt")
expect "names of another case" "AMBIGUOUS FILE NAME: VELMOR.BAT
>fetched 876 bytes
complete; 5 satellites found
>AMBIGUOUS FILE NAME: NOTES.TXT
>AMBIGUOUS FILE NAME: VELMOR.BAT
>AMBIGUOUS FILE NAME: VELMOR.BAT
>AMBIGUOUS FILE NAME: NOTES.TXT
>" "$got"
[ "$(cat Notes.txt)" = "my notes" ] || fail "FETCH replaced a file of another name"
cmp -s NOTES.txt "$HERE/../fixtures/sats.tle" || fail "FETCH did not write the name typed"
[ "$(ls -A | tr '\n' ' ')" = "NOTES.txt Notes.txt Velmor.bat velmor.bat " ] || fail "files left: $(ls -A)"
cd "$W/run"

# Magnitude tables: a published list and the satellite catalogue's CSV are
# kept with the same rules and read as MAGNITUDES reads them.
n=$(requests)
got=$(session "open keep.tle" "fetch $U/mags.txt mags.txt" "fetch $U/mags.txt mags.txt" \
      "fetch $U/satcat.csv satcat.csv" "maxage 0 fetch $U/satcat.csv satcat.csv")
expect "magnitude tables" ">complete; 7 satellites found
>fetched $(wc -c < "$HERE/../fixtures/mags_published.txt") bytes
2 standard magnitudes read; 0 estimated from RCS; 1 lines passed over
>copy 0 minutes old, kept
2 standard magnitudes read; 0 estimated from RCS; 1 lines passed over
>fetched $(wc -c < "$HERE/../fixtures/mags_satcat.csv") bytes
0 standard magnitudes read; 5 estimated from RCS; 2 lines passed over
>not modified, kept
0 standard magnitudes read; 5 estimated from RCS; 2 lines passed over
>" "$got"
cmp -s mags.txt "$HERE/../fixtures/mags_published.txt" || fail "the magnitude list was not kept whole"
[ "$(requests)" = $((n + 3)) ] || fail "magnitude tables: $(($(requests) - n)) requests, expected 3"
tail -1 "$W/log" | grep -q "GMT$" || fail "the catalogue's CSV was not asked for conditionally"
rm mags.txt satcat.csv

[ $errors = 0 ] && echo PASS
exit $errors
