#!/bin/bash
# Times the start and end of a process that does nothing: `velmor -q -n -c
# EXIT` against a bare program whose main returns at once, linked to the
# libraries velmor is linked to (libstdc++, pugixml, simdjson, libedit) but
# not those it loads at first use (libcurl, librsvg, cairo). Both are run
# in turn, many times; the medians and their ratio are given, with the
# dynamic loader's own time as it reports it. Builds the bare program.
# Usage: bash bench/run_start.sh path/to/velmor [runs] [other velmor to time too]
set -eu
velmor=$(realpath "${1:?usage: run_start.sh path/to/velmor [runs] [other velmor]}")
runs=${2:-200}
other=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo 'int main() { return 0; }' > bare.cpp
g++ -O2 bare.cpp -o bare -Wl,--no-as-needed -lpugixml -lsimdjson -ledit -lm
cat > timer.cpp <<'CPP'
// Runs each command line given (one an argument, words split at blanks) in
// turn, runs times, and prints the median wall time of each, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
int main(int argc, char **argv)
{
    int runs = atoi(argv[1]);
    std::vector<std::vector<std::string>> cmds;
    for (int i = 2; i < argc; i++) {
        std::istringstream in(argv[i]);
        std::vector<std::string> w;
        for (std::string s; in >> s;)
            w.push_back(s);
        cmds.push_back(w);
    }
    std::vector<std::vector<double>> times(cmds.size());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    for (int r = 0; r < runs; r++)
        for (size_t c = 0; c < cmds.size(); c++) {
            std::vector<char *> args;
            for (auto &s : cmds[c])
                args.push_back(s.data());
            args.push_back(nullptr);
            auto t0 = std::chrono::steady_clock::now();
            pid_t pid;
            if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0)
                return 1;
            int st;
            waitpid(pid, &st, 0);
            times[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    for (auto &t : times) {
        std::sort(t.begin(), t.end());
        printf("%.3f %.3f %.3f\n", t[t.size() / 10], t[t.size() / 2], t[t.size() * 9 / 10]);
    }
}
CPP
g++ -O2 timer.cpp -o timer
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cmds=("$velmor -q -n -c EXIT" "$work/bare")
[ -n "$other" ] && cmds+=("$other -q -n -c EXIT")
./timer "$runs" "${cmds[@]}" > times
loader() { LD_DEBUG=statistics "$@" 2>&1 >/dev/null | sed -n 's/.*total startup time in dynamic loader: *\([0-9]*\).*/\1/p' | head -1; }
i=0
while read -r p10 med p90; do
    echo "${cmds[$i]%% *}: median ${med} ms (10th-90th percentile ${p10}-${p90}), loader $(loader ${cmds[$i]}) cycles, $(ldd ${cmds[$i]%% *} | wc -l) shared objects"
    eval "med$i=$med"
    i=$((i + 1))
done < times
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "velmor / bare: $(ratio "$med0" "$med1")${other:+; other / bare: $(ratio "${med2:-0}" "$med1")}"
