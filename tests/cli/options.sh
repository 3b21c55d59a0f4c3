#!/usr/bin/env bash
# The command line: --help, --version, -q, -c LINE, a start-up batch file,
# wrong uses; and ZONE LOCAL, which follows TZ. Usage: options.sh VELMOR
set -u
VELMOR=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
printf 'MERIDIAN\n' > VELMOR.BAT
printf 'ALL ALL\n' > other.bat
failures=0

# check NAME STATUS STDOUT STDERR-PREFIX [ENV=VALUE...] -- ARGS...: runs
# velmor with standard input empty and compares.
check() {
    local name=$1 status=$2 out=$3 err=$4; shift 4
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local got_out got_err got_status
    got_out=$(env "${env[@]}" "$VELMOR" "$@" < /dev/null 2> .err; echo "status $?")
    got_status=${got_out##*status }
    got_out=${got_out%status *}
    got_err=$(cat .err)
    if [ "$got_status" != "$status" ] || [ "$got_out" != "$out" ] || [ "${got_err:0:${#err}}" != "$err" ] ||
       { [ -z "$err" ] && [ -n "$got_err" ]; }; then
        echo "FAIL: $name: status $got_status (expected $status)"
        echo "--- stdout:"; printf '%s' "$got_out"
        echo "--- expected:"; printf '%s' "$out"
        echo "--- stderr:"; printf '%s\n' "$got_err"
        failures=$((failures + 1))
    fi
}
usage='usage: velmor [-q] [-c LINE]... [FILE]'
batch=$'>MERIDIAN\nlocal meridian\nend of batch file\n'

[ "$("$VELMOR" --help 2>&1 | head -1; echo "status ${PIPESTATUS[0]}")" = "$usage"$'\nstatus 0' ] ||
    { echo "FAIL: --help prints no usage, or ends with a failure"; failures=$((failures + 1)); }
check version 0 $'VELMOR (SGP4) Version 4.0 1992 Jan 4\n' "" -- --version
check unknown 2 "" "$usage" -- -x
check c-without-line 2 "" "$usage" -- -q -c
check two-files 2 "" "$usage" -- a.bat b.bat

# -c lines run after the start-up batch file, unechoed, and end the
# program: status 1 when one failed with a message, the later ones still run.
check c-lines 0 "${batch}Greenwich meridian"$'\n' "" -- -q -c MERIDIAN
check c-failed 1 "${batch}FOO: BAD COMMAND"$'\nGreenwich meridian\n' "" -- -q -c FOO -c MERIDIAN
check c-exit 1 "${batch}BAD ZONE"$'\n' "" -- -q -c "ZONE NOWHERE" -c EXIT -c MERIDIAN
check c-too-long 1 "${batch}LINE TOO LONG"$'\n' "" -- -q -c "MERIDIAN $(printf 'X%.0s' $(seq 80))"
# FILE replaces VELMOR.BAT; one that cannot be opened says so and the prompt follows.
check file 0 $'>ALL ALL\nend of batch file\n>' "" -- -q other.bat
check no-file 0 $'CAN\'T OPEN Missing.bat\n>' "" -- -q Missing.bat
check no-banner 0 "$batch>" "" -- -q
[ "$("$VELMOR" < /dev/null | head -3 | tail -1)" = "VELMOR (SGP4) Version 4.0 1992 Jan 4   by the VELMOR developers" ] ||
    { echo "FAIL: no banner without -q"; failures=$((failures + 1)); }

# ZONE LOCAL is the zone of TZ, or the machine's without it.
sat=(-c 'I 51.6 RAAN 200 E .0005 AOP 90 MA 270' -c 'MM 15.5 EPOCH 26060.0 NAME X ALL')
window='STEP 0030 START 2026 MAR 8 0130 STOP 0300'
table=$'X   2026 MAR 8 MST\n  time   az el   R.A.    dec    range sun  phs    mag    alt  lat    lon\n'
table+=$'0130:00 290-56   9h44m  11 10\'  11031 -53  156  * 4.5    422 18.1N 115.0W\n'
table+=$'MDT -0600\n0300:00  23-11   3h44m  64 10\'   3801  63   84  * 3.0    416 30.3N  14.7E\n'
check zone-local 0 "${batch}${table}" "" TZ=America/Denver -- -q "${sat[@]}" -c "ZONE LOCAL $window"
check zone-local-posix 0 "${batch}${table}" "" TZ=MST7MDT,M3.2.0,M11.1.0 -- -q "${sat[@]}" -c "ZONE LOCAL $window"
check zone-named 0 "${batch}${table}" "" TZ=UTC0 -- -q "${sat[@]}" -c "ZONE AMERICA/DENVER $window"

[ "$failures" -eq 0 ] || exit 1
echo PASS
