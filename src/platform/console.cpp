// The console. Standard input that is not a terminal is the script itself:
// nothing is polled and lines are read as they come.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace {
bool in_tty, out_tty;
}

void con_init()
{
    in_tty = isatty(STDIN_FILENO);
    out_tty = isatty(STDOUT_FILENO);
}

void con_restore() {}

bool con_stdin_tty()
{
    return in_tty;
}

void con_clear()
{
    if (out_tty) {
        printf("\033[H\033[2J");
        fflush(stdout);
    }
}

bool con_keyhit()
{
    return false;
}

int con_getc()
{
    return getchar();
}

void con_line_begin() {}
void con_line_end() {}
