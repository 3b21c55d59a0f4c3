// Runs one command line through the command table, as the loop does, for
// the benchmarks' set-up (blanks separate the words; no quotes).
#pragma once

#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "velmor.h"

inline void command(const char *line)
{
    static char buf[256];
    static char *toks[16];
    snprintf(buf, sizeof buf, "%s", line);
    int k = 1;
    for (char *p = strtok(buf, " "); p && k < 15; p = strtok(nullptr, " "))
        toks[k++] = p;
    toks[k] = nullptr;
    tokp = toks + 1;
    while (*tokp) {
        const Command *c = cmdtab;
        while (c->keyword && strcmp(c->keyword, *tokp) != 0)
            c++;
        if (!c->keyword)
            return;
        tokp++;
        c->handler();
        tokp++;
    }
}
