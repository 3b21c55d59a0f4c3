// The interface of the module that reads DE405 through casacore's table
// library (de405_table.cpp, built as libvelmor_de405.so and opened on first
// use, so that the program starts without casacore): plain C, one call.
#pragma once

#include <cstddef>

extern "C" {

struct VelmorDe405 {
    double mjd0;     // start of the first block, modified Julian date, TDB
    double days;     // length of a block, days
    double emrat;    // Earth-Moon mass ratio
    size_t blocks;   // rows of the table
    size_t ncoef;    // coefficients of a row
};

// The outcomes of velmor_de405_read.
enum { velmor_de405_ok = 0, velmor_de405_unreadable = 1, velmor_de405_foreign = 2 };

// Reads the table in dir: fills head, then asks room for blocks * ncoef
// doubles and fills them, row after row. Returns one of the outcomes.
int velmor_de405_read(const char *dir, VelmorDe405 *head, double *(*room)(void *ctx, size_t n), void *ctx);
typedef int velmor_de405_read_fn(const char *, VelmorDe405 *, double *(*)(void *, size_t), void *);
}
