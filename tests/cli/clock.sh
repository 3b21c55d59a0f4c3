#!/usr/bin/env bash
# NOW and TONIGHT under a clock set from outside with faketime: a
# mid-latitude site by day and before dawn, the polar night and the
# midnight Sun. Usage: clock.sh VELMOR
set -u
VELMOR=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
export TZ=UTC0   # faketime reads its moment in this zone
# The clock stands still at the moment given (faketime -f without @), so
# that a slow start moves no second; monotonic clocks run as they do.
export FAKETIME_DONT_FAKE_MONOTONIC=1
# The sanitizers' runtime wants to come first; faketime's library must.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
command -v faketime > /dev/null || { echo "FAIL: faketime is not installed"; exit 1; }
failures=0

# at NAME MOMENT STATUS EXPECTED LINES...: the lines piped into velmor -q -n -b
# with the clock at MOMENT (UT); the whole output and the status compared.
at() {
    local name=$1 moment=$2 status=$3 want=$4; shift 4
    local got
    got=$(printf '%s\n' "$@" | faketime -f "$moment" "$VELMOR" -q -n -b 2>&1; echo "status $?")
    if [ "$got" != "${want}status $status" ]; then
        echo "FAIL: $name"; echo "--- got:"; echo "$got"; echo "--- expected:"; echo "${want}status $status"
        failures=$((failures + 1))
    fi
}

denver='LAT 40 LON -105 ZONE -0700'
# NOW is the clock's moment to the second, and today becomes the remembered date.
at now '2018-01-21 19:00:00' 0 $'>>az=177 el=30\n>az=177 el=30\n>az=118 el=22\n19% illuminated\n>az=118 el=22\n19% illuminated\n>' \
    "$denver" 'SUN NOW' 'SUN 2018 JAN 21 1200' 'MOON NOW' 'MOON 1200'
sat1='NAME "TYPED" EPOCH 18021.5 I 51.64 RAAN 125.4' sat2='E .0005 AOP 90 MA 270 MM 15.5'
rows=$'TYPED   2018 JAN 21\n  time   az el   R.A.    dec    range sun  phs    mag    alt  lat    lon\n'
rows+=$'1200:30 168-21  22h12m -68  0\'   5467  97   51  * 4.7    426  8.3S  95.6W\n'
rows+=$'1201:00 167-22  22h27m -68 20\'   5641  98   52  * 4.8    426  9.9S  94.5W\n'
at now-seconds '2018-01-21 19:00:30' 0 ">>>>>$rows>" \
    "$denver" "$sat1" "$sat2" 'ALL ON' 'STEP 0:30 START NOW SPAN 0:30 RUN'
# TONIGHT by day, then before dawn (the night is already running), and with
# a named zone across its change of offset.
at tonight '2018-01-21 19:00:00' 0 $'>>tonight: 2018 JAN 21 1735 to JAN 22 0647 (Sun below -6.0)\n>' "$denver" TONIGHT
at tonight-dark '2018-01-22 11:00:00' 0 $'>>tonight: 2018 JAN 22 0400 to JAN 22 0647 (Sun below -6.0)\n>' "$denver" TONIGHT
at tonight-twilight '2018-01-21 19:00:00' 0 $'>>>tonight: 2018 JAN 21 1808 to JAN 22 0614 (Sun below -12.0)\n>' \
    "$denver" 'TWILIGHT -12' TONIGHT
at tonight-named '2018-03-10 18:00:00' 0 $'>>tonight: 2018 MAR 10 1828 to MAR 11 0650 (Sun below -6.0)\n>' \
    'LAT 40 LON -105 ZONE America/Denver' TONIGHT
# The window is the one START and STOP would set: no RUN starts, the next
# RUN takes it, and the remembered date is STOP's.
at tonight-window '2018-01-21 19:00:00' 0 $'>>tonight: 2018 JAN 21 1735 to JAN 22 0647 (Sun below -6.0)\n>az=111 el=-5\n>' \
    "$denver" 'TONIGHT' 'SUN 0650'
# Polar night: no sunrise within 24 hours, the window is the next 24 hours.
at polar-night '2018-12-21 12:00:00' 0 $'>>CAUTION:  NO SUNRISE WITHIN 24 HOURS\ntonight: 2018 DEC 21 1300 to DEC 22 1300 (Sun below -6.0)\n>' \
    'LAT 78.2N LON 15.6E ZONE 0100' TONIGHT
# Midnight Sun: no night, a failure.
at midnight-sun '2018-06-21 12:00:00' 1 $'>>NO NIGHT AT THIS SITE WITHIN 24 HOURS\n' \
    'LAT 78.2N LON 15.6E ZONE 0200' TONIGHT 'SUN NOW'

[ "$failures" -eq 0 ] || exit 1
echo PASS
