# Helpers for the terminal tests: velmor runs in a pane of a private tmux
# server, inside a bash that notes the terminal modes before and after it
# and its exit status. Sourced by the scripts with the velmor binary as $1.
set -u

VELMOR=$(realpath "$1")
# Each start has a server of its own: a new session on the socket of a
# server that is still shutting down fails with "server exited unexpectedly".
STARTS=0
SOCK=velmor-$$-0
WORK=$(mktemp -d)
# velmor, in the pane and outside it, finds no start-up file of the user's.
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/.config" XDG_CACHE_HOME="$WORK/.cache"
TTY=
LIMIT=20        # seconds any one wait may take (sanitized builds start slowly)

# Prompts are counted over the whole history, which must therefore keep
# every line of a RUN stopped by a key.
printf 'set -g history-limit 1000000\n' > "$WORK/.tmux.conf"
tm() { tmux -L "$SOCK" -f "$WORK/.tmux.conf" "$@"; }

cleanup() {
    local sock_path
    sock_path=$(tm display -p '#{socket_path}' 2>/dev/null)
    tm kill-server 2>/dev/null
    [ -n "$sock_path" ] && rm -f "$sock_path"
    kill "$WATCHDOG" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "FAIL: time limit reached"; exit 1' TERM
# Nothing may hang a test run: give up after two minutes in all.
( sleep 120; kill -TERM $$ ) >/dev/null 2>&1 &
WATCHDOG=$!

# The whole pane, history included.
screen() { tm capture-pane -p -J -S -; }

fail() {
    echo "FAIL: $*"
    echo "--- screen, last lines:"
    screen 2>/dev/null | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | tail -40
    exit 1
}

# Starts velmor in $WORK, after the shell commands $1 if given, with $WORK
# as its home, where the line editor keeps its history, and waits for its
# banner (START_BANNER, empty: no wait, for a start-up file that draws over
# the screen before a look may catch the banner). The bash
# around it survives Ctrl-C (a trap that does nothing is reset to the
# default action in velmor itself) and notes velmor's process id.
start() {
    cat > "$WORK/.pane" <<PANE
trap : INT
stty -g > .before
export HOME="$WORK"
${1:-}
bash -c 'echo \$\$ > .pid; exec "\$0"' "$VELMOR" 2> .stderr
echo \$? > .status
stty -g > .after
exec sleep 600
PANE
    [ -n "$TTY" ] && tm kill-server 2>/dev/null
    local tries
    for tries in 1 2 3; do
        STARTS=$((STARTS + 1))
        SOCK=velmor-$$-$STARTS
        tm new-session -d -x 120 -y 50 -c "$WORK" "bash --norc --noprofile .pane" && break
        [ "$tries" = 3 ] && fail "tmux could not start a session"
        sleep 0.2
    done
    TTY=$(tm display -p '#{pane_tty}')
    local banner=${START_BANNER-Type HELP for a list of commands.}
    [ -z "$banner" ] || wait_for "$banner"
}

keys() { tm send-keys "$@"; }

# Waits until cond (a command) succeeds, or fails the test with the message.
wait_until() {
    local msg=$1; shift
    local end=$((SECONDS + LIMIT))
    until "$@"; do
        [ $SECONDS -lt $end ] || fail "$msg"
        sleep 0.05
    done
}

on_screen() { screen | grep -q -- "$1"; }
wait_for() { wait_until "'$1' never appeared" on_screen "$1"; }

# The terminal reads a line (velmor at its prompt) or runs commands.
in_line_mode() { stty -F "$TTY" -a 2>/dev/null | grep -qw icanon; }
in_run_mode() { stty -F "$TTY" -a 2>/dev/null | grep -qw -- -icanon; }
wait_line_mode() { wait_until "velmor never came to its prompt" in_line_mode; }
wait_run_mode() { wait_until "velmor never ran the commands" in_run_mode; }

# Lines that begin with the prompt. A new one shows that velmor has put
# the terminal back into line mode and waits for a line.
prompts() { screen | grep -c '^>'; }
wait_prompt_after() { wait_until "no new prompt" more_prompts "$1"; }
more_prompts() { [ "$(prompts)" -gt "$1" ]; }

# Velmor waits at a fresh prompt: the terminal is in line mode and the
# cursor stands right after a ">" alone on its line.
cursor_line() { tm capture-pane -p -S "$(tm display -p '#{cursor_y}')" -E "$(tm display -p '#{cursor_y}')"; }
at_prompt() { in_line_mode && [ "$(tm display -p '#{cursor_x}')" = 1 ] && [ "$(cursor_line)" = ">" ]; }
echoes() { screen | grep -cxF -- ">$1"; }
more_echoes() { [ "$(echoes "$1")" -gt "$2" ]; }

# Types a line at the prompt. Anything typed while commands run is a key
# that stops them, so it first waits for the prompt, and afterwards for the
# terminal's echo of the line, so that the next wait sees a later prompt.
type_line() {
    local n
    wait_until "velmor never came to its prompt" at_prompt
    n=$(echoes "$1")
    keys -l "$1"
    keys Enter
    wait_until "the line '$1' was never echoed" more_echoes "$1" "$n"
}

exited() { [ -s "$WORK/.after" ]; }
# Waits for velmor to end; checks its exit status, that standard error is
# empty and that the terminal's modes are as velmor found them.
expect_clean_exit() {
    wait_until "velmor did not end" exited
    [ "$(cat "$WORK/.status")" = "${1:-0}" ] || fail "exit status $(cat "$WORK/.status"), expected ${1:-0}"
    [ ! -s "$WORK/.stderr" ] || fail "standard error: $(cat "$WORK/.stderr")"
    cmp -s "$WORK/.before" "$WORK/.after" ||
        fail "terminal modes not restored: $(cat "$WORK/.before") became $(cat "$WORK/.after")"
}

# The screen line after the last one equal to $1.
line_after() { screen | awk -v l="$1" '$0 == l { getline n; r = n } END { print r }'; }
