#!/usr/bin/env bash
# The command line: --help, --version, -q, -c LINE, -f FORMAT, a start-up
# batch file, the user's start-up file and -n, wrong uses; and ZONE LOCAL,
# which follows TZ. Usage: options.sh VELMOR
set -u
VELMOR=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# No start-up file of whoever runs the tests.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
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
usage='usage: velmor [-q] [-n] [-b] [-f FORMAT] [-c LINE]... [FILE]'
batch=$'>MERIDIAN\nlocal meridian\nend of batch file\n'

[ "$("$VELMOR" --help 2>&1 | head -1; echo "status ${PIPESTATUS[0]}")" = "$usage"$'\nstatus 0' ] ||
    { echo "FAIL: --help prints no usage, or ends with a failure"; failures=$((failures + 1)); }
check version 0 $'VELMOR (SGP4) Version 4.0 1992 Jan 4\n' "" -- --version
# A wrong use names its mistake, then the usage.
check unknown 2 "" "velmor: unknown option --bogus"$'\n'"$usage" -- --bogus
check c-without-line 2 "" "velmor: -c needs a LINE"$'\n'"$usage" -- -q -c
check two-files 2 "" "velmor: only one FILE"$'\n'"$usage" -- a.bat b.bat
check f-without-format 2 "" "velmor: --format needs a FORMAT"$'\n'"$usage" -- -q --format
check f-bad-format 2 "" "velmor: FORMAT is text, csv or json"$'\n'"$usage" -- -f xml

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

# -f sets FORMAT before anything runs: standard output carries only the
# records, the banner and the start-up batch file go to standard error.
records=$'name,catalog,utc,local_date,local_time,az,el,ra_h,dec,range_km,sun_limb,phase,sunlit,mag,mag_known,height_km,lat,lon,mag_source,range_rate_km_s,downlink_hz,uplink_hz,path_loss_db,delay_ms\n'
records+=$'X,,2026-12-23T00:00:00.0Z,2026-12-23,00:00:00,84.176745,-50.049206,15.427164,3.828933,10311.250567,30.196563,47.450636,true,6.287,false,423.824,5.673921,103.047094,,2.492515,,,,34.3946\n'
sat1=(-c 'I 51.6 RAAN 200 E .0005 AOP 90 MA 270' -c 'MM 15.5 EPOCH 26355.0 NAME X')
check format-csv 0 "$records" ">MERIDIAN" -- -q -f csv "${sat1[@]}" -c 'ALL START 2026 DEC 23 0000 STOP 0000'
got=$("$VELMOR" -f CSV -c 'SUN 2026 DEC 23 1700' < /dev/null 2> .err)
[ -z "$got" ] && grep -q '^Type HELP' .err && grep -q '^az=' .err ||
    { echo "FAIL: -f CSV left something on standard output: $got"; failures=$((failures + 1)); }

# ZONE LOCAL is the zone of TZ, or the machine's without it.
sat=(-c 'I 51.6 RAAN 200 E .0005 AOP 90 MA 270' -c 'MM 15.5 EPOCH 26060.0 NAME X ALL')
window='STEP 0030 START 2026 MAR 8 0130 STOP 0300'
table=$'X   2026 MAR 8 MST\n  time   az el   R.A.    dec    range sun  phs    mag    alt  lat    lon\n'
table+=$'0130:00 290-56   9h44m  11 10\'  11031 -53  156  * 4.5    422 18.1N 115.0W\n'
table+=$'MDT -0600\n0300:00  23-11   3h44m  64 10\'   3801  63   84  * 3.0    416 30.3N  14.7E\n'
check zone-local 0 "${batch}${table}" "" TZ=America/Denver -- -q "${sat[@]}" -c "ZONE LOCAL $window"
check zone-local-posix 0 "${batch}${table}" "" TZ=MST7MDT,M3.2.0,M11.1.0 -- -q "${sat[@]}" -c "ZONE LOCAL $window"
check zone-named 0 "${batch}${table}" "" TZ=UTC0 -- -q "${sat[@]}" -c "ZONE AMERICA/DENVER $window"

# The user's start-up file runs first, quietly: a failing line names its
# place on standard error (a failure, as in any start-up file), ends the
# file, and the start goes on; EX replaces it, RET is ignored there. A
# missing or unreadable one changes no exit status.
mkdir -p home/.config/velmor xdg/velmor folder/velmor/startup.bat
printf 'SUN 2026 DEC 23 1700\n\nZONE NOWHERE\nMERIDIAN\n' > home/.config/velmor/startup.bat
check user-file 1 $'az=246 el=14\n'"${batch}Greenwich meridian"$'\n' \
    "$HOME/.config/velmor/startup.bat:3: BAD ZONE" -- -q -c MERIDIAN
check user-file-unset 1 $'az=246 el=14\n'"${batch}" "$HOME/.config/velmor/startup.bat:3: BAD ZONE" \
    -u XDG_CONFIG_HOME -- -q -c ''
check user-file-relative 1 $'az=246 el=14\n'"${batch}" "$HOME/.config/velmor/startup.bat:3: BAD ZONE" \
    XDG_CONFIG_HOME=xdg -- -q -c ''
check user-file-n 0 "${batch}" "" -- -q -n -c ''
printf 'RET MERIDIAN\nEX second.bat\nMERIDIAN\n' > xdg/velmor/startup.bat
printf 'SUN 2026 DEC 23 1700 RET\n\nMOON DEC 23 1700 EX\nMERIDIAN\n' > second.bat
replies=$'local meridian\naz=246 el=14\naz=62 el=-8\n99% illuminated\n'
check user-file-xdg 1 "${replies}"$'>MERIDIAN\nGreenwich meridian\nend of batch file\n' \
    "second.bat:3: EX: MISSING ARGUMENT" XDG_CONFIG_HOME="$WORK/xdg" -- -q -c ''
check user-file-csv 1 "" "${replies}second.bat:3: EX" XDG_CONFIG_HOME="$WORK/xdg" -- -q -f json -c EXIT
check user-file-folder 0 "${batch}Greenwich meridian"$'\n' "CAN'T OPEN $WORK/folder/velmor/startup.bat" \
    XDG_CONFIG_HOME="$WORK/folder" -- -q -c MERIDIAN
check user-file-missing 0 "${batch}" "" XDG_CONFIG_HOME="$WORK/none" -- -q -c ''
check no-home 0 "${batch}" "" -u HOME -u XDG_CONFIG_HOME -- -q -c ''

# libcurl, librsvg and cairo are loaded at the first FETCH or PNG chart:
# the program is not linked to them, and a run without either never maps them.
if ldd "$VELMOR" | grep -E 'libcurl|librsvg|libcairo'; then
    echo "FAIL: lean-start: linked to a library loaded at first use"
    failures=$((failures + 1))
fi
# -b ends the program at the first command that fails with a message, from
# -c, a batch file or piped input, with status 1; the end of a batch file
# and a caution are no failures. Without it, piped input ends with status 0.
check bail-c 1 "${batch}FOO: BAD COMMAND"$'\n' "" -- -q -n -b -c FOO -c MERIDIAN
printf 'ZONE -7\nMERIDIAN\nZONE NOWHERE\nMERIDIAN\n' > failing.bat
check bail-batch 1 $'>ZONE -7\nCAUTION:  ZONE -7 IS 7 MINUTES; -0700 IS 7 HOURS\n>MERIDIAN\nlocal meridian\n>ZONE NOWHERE\nBAD ZONE\n' \
    "" -- -q -n --bail failing.bat
check bail-end-of-batch 0 "${batch}Greenwich meridian"$'\n' "" -- -q -n -b -c MERIDIAN
piped() {   # piped NAME STATUS STDOUT ARGS...: the lines FOO and MERIDIAN piped in
    local name=$1 status=$2 out=$3; shift 3
    local got
    got=$(printf 'FOO\nMERIDIAN\n' | "$VELMOR" "$@"; echo "status $?")
    [ "$got" = "${out}status $status" ] ||
        { echo "FAIL: $name: $got"; failures=$((failures + 1)); }
}
piped piped-bail 1 "${batch}>FOO: BAD COMMAND"$'\n' -q -n -b
piped piped-no-bail 0 "${batch}>FOO: BAD COMMAND"$'\n>Greenwich meridian\n>' -q -n

# Output that cannot be written is a failure, said on standard error: a
# full disk, in TEXT and on the records stream of FORMAT CSV.
for script in 'MERIDIAN\n' 'FORMAT CSV\nRUN\nFORMAT TEXT\n'; do
    got=$(printf "$script" | "$VELMOR" -q -n 2>&1 >/dev/full; echo "status $?")
    [ "${got##*$'\n'}" = "status 1" ] && [[ "$got" == *"CAN'T WRITE THE OUTPUT: No space left on device"* ]] ||
        { echo "FAIL: a full disk ($script): $got"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo PASS
