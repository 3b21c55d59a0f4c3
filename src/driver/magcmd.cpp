// MAGNITUDES: tables of standard magnitudes by catalog number, for the sets
// that LOAD, NEXT and SEARCH read.
#include "driver/driver.h"
#include "driver/internal.h"
#include "platform/files.h"
#include "readel/magtable.h"
#include "velmor.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

Magnitudes known;   // every table read since the last MAGNITUDES NONE

} // namespace

const Magnitudes &known_magnitudes()
{
    return known;
}

// MAGNITUDES NONE forgets every table; a file named so is given as ./none.
// A file that is no table leaves what was known as it was.
void magnitudes()
{
    const char *file = needarg();
    if (strcmp(file, "NONE") == 0) {
        known.clear();
        return;
    }
    bool ambiguous;
    FILE *f = open_caseblind(file, &ambiguous);
    if (!f)
        fail(ambiguous ? "AMBIGUOUS FILE NAME: %s\n" : "CAN'T OPEN %s\n", file);
    read_magnitudes(f, file);
}

void read_magnitudes(FILE *f, const char *shown)
{
    MagFile table;
    {
        FileBytes bytes(f);
        if (!bytes.ok()) {
            fclose(f);
            fail("CAN'T READ %s: READ ERROR\n", shown);
        }
        table = read_magnitude_table(bytes.view());
    }
    fclose(f);
    if (!table.error.empty())
        fail("CAN'T READ %s: %s\n", shown, table.error.c_str());
    printf("%zu standard magnitudes read; %zu estimated from RCS; %zu lines passed over\n",
           table.standard.size(), table.rcs.size(), table.passed_over);
    known.add(std::move(table));
}

bool is_magnitude_table(FILE *f)
{
    FileBytes bytes(f);
    return bytes.ok() && read_magnitude_table(bytes.view()).error.empty();
}
