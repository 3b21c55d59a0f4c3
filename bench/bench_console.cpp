// The cost of the key poll that RUN makes at every step, with standard
// input a pipe and a terminal (a pseudo-terminal opened here), beside the
// system call that a poll without throttling would make each time.
#include "platform/console.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Standard input redirected for the length of one benchmark.
class Stdin {
public:
    explicit Stdin(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~Stdin()
    {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// A pseudo-terminal pair; the program side is the slave.
struct Pty {
    int master = -1, slave = -1;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        close(slave);
        close(master);
    }
};

void BM_KeyhitPipe(benchmark::State &state)
{
    int p[2];
    if (pipe(p) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    {
        Stdin in(p[0]);
        con_init();
        for (auto _ : state)
            benchmark::DoNotOptimize(con_keyhit());
    }
    close(p[0]);
    close(p[1]);
}
BENCHMARK(BM_KeyhitPipe);

void BM_KeyhitTerminal(benchmark::State &state)
{
    Pty pty;
    if (pty.slave < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Stdin in(pty.slave);
    con_init();
    for (auto _ : state)
        if (con_keyhit())
            state.SkipWithError("a key where none was typed");
    con_restore();
}
BENCHMARK(BM_KeyhitTerminal);

// What each step would pay if it asked the terminal itself.
void BM_ReadTerminalEveryStep(benchmark::State &state)
{
    Pty pty;
    if (pty.slave < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios t;
    tcgetattr(pty.slave, &t);
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(pty.slave, TCSANOW, &t);
    char c;
    for (auto _ : state)
        benchmark::DoNotOptimize(read(pty.slave, &c, 1));
}
BENCHMARK(BM_ReadTerminalEveryStep);

} // namespace
