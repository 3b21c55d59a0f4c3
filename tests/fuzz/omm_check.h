// What every OMM fuzz target checks of a reader's result: each record has
// a finite element set and echoes as two element lines of 69 characters
// with correct check digits; each caution is one line. A broken promise
// aborts, which libFuzzer reports with the input.
#pragma once

#include "readel/formats.h"
#include "readel/readel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

inline void check_omm(const OmmSets &sets)
{
    for (const SatRecord &rec : sets.sets) {
        const ElementSet &e = rec.el;
        for (double v : {e.epoch, e.xmo, e.xnodeo, e.omegao, e.eo, e.xincl, e.xno, e.xndt2o, e.xndd6o, e.bstar})
            if (!std::isfinite(v))
                abort();
        if (e.eo < 0 || e.eo >= 1 || e.xno <= 0 || rec.name.empty())
            abort();
        TwoLines t = format_two_lines(rec);
        if (strlen(t.l1) != 69 || strlen(t.l2) != 69 || cksum(t.l1) != 0 || cksum(t.l2) != 0)
            abort();
    }
    for (const std::string &c : sets.cautions)
        if (c.empty() || c.back() != '\n' || c.find('\n') != c.size() - 1)
            abort();
    if (!sets.error.empty() && !sets.sets.empty())
        abort();
}
