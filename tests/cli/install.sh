#!/usr/bin/env bash
# cmake --install of a build into a temporary prefix: what lands where, no
# tests among it, and the installed program and manual page at work from
# another folder. Usage: install.sh BUILD_DIR
set -u
BUILD=$(realpath "$1")
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
export HOME="$PREFIX/home" XDG_CONFIG_HOME="$PREFIX/home/.config" XDG_CACHE_HOME="$PREFIX/home/.cache"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX/usr" > /dev/null || fail "cmake --install failed"
doc=$PREFIX/usr/share/doc/velmor
for f in bin/velmor share/man/man1/velmor.1 share/doc/velmor/README.md \
         share/doc/velmor/examples/VELMOR.BAT share/doc/velmor/examples/velmor.tle; do
    [ -f "$PREFIX/usr/$f" ] || fail "$f is not installed"
done
[ -x "$PREFIX/usr/bin/velmor" ] || fail "bin/velmor is not executable"
# Every image the README shows, where its link points.
for img in $(grep -o '!\[[^]]*\]([^)]*)' "$doc/README.md" | sed 's/.*(\(.*\))/\1/'); do
    [ -f "$doc/$img" ] || fail "the README's image $img is not installed"
done
tests=$(cd "$PREFIX/usr" && find . -name 'test_*' -o -name 'session_tests' -o -name '*.cmd' | head -3)
[ -z "$tests" ] || fail "tests are installed: $tests"

# The installed program, run from the installed examples and from elsewhere.
cd "$doc/examples"
out=$(printf 'EXIT\n' | "$PREFIX/usr/bin/velmor" -q -n 2>&1)
[[ $out == *"complete; 5 satellites found"* ]] || fail "the installed examples do not run: $out"
cd "$PREFIX"
[ "$("$PREFIX/usr/bin/velmor" --version)" = "VELMOR (SGP4) Version 4.0 1992 Jan 4" ] ||
    fail "the installed velmor gives no version"
# The installed program finds its ephemeris module (and the data package).
out=$(printf 'PRECISE\nMOON 2026 JAN 1 1800\n' | "$PREFIX/usr/bin/velmor" -q -n 2>&1)
[[ $out == *"precise az="* ]] || fail "the installed velmor has no precise Moon: $out"
# man finds the page by name under the prefix.
page=$(MANPATH="$PREFIX/usr/share/man" LC_ALL=C MANWIDTH=200 man -P cat velmor 2>&1)
[[ $page == *"velmor - predict the passes"* ]] || fail "man velmor does not find the page: ${page:0:200}"
echo PASS
