// The JPL ephemeris DE405 as Debian's casacore-data-jpl-de405 ships it: a
// casacore table with one row per 32-day block, a column MJD (the block's
// start, TDB) and a column x of the block's Chebyshev coefficients (the JPL
// record without its two date words), read through casacore's table
// library. Built as a module of its own; the only file that knows casacore.
#include "astro/de405_module.h"

#include <casacore/casa/Arrays/Array.h>
#include <casacore/casa/Exceptions/Error.h>
#include <casacore/tables/Tables/ArrayColumn.h>
#include <casacore/tables/Tables/ScalarColumn.h>
#include <casacore/tables/Tables/Table.h>
#include <casacore/tables/Tables/TableLock.h>
#include <casacore/tables/Tables/TableRecord.h>

#include <cmath>

namespace {

constexpr size_t de405_ncoef = 1018;   // the column's length, 2 of them padding
constexpr double de405_days = 32.0;

} // namespace

extern "C" int velmor_de405_read(const char *dir, VelmorDe405 *head, double *(*room)(void *, size_t),
                                 void *ctx)
{
    try {
        casacore::Table t(dir, casacore::TableLock(casacore::TableLock::NoLocking), casacore::Table::Old);
        casacore::ScalarColumn<casacore::Double> mjd(t, "MJD");
        casacore::ArrayColumn<casacore::Double> x(t, "x");
        const casacore::TableRecord &kw = t.keywordSet();
        head->emrat = kw.asDouble("EMRAT");
        head->days = kw.asDouble("dMJD");
        head->blocks = t.nrow();
        head->ncoef = de405_ncoef;
        if (head->blocks == 0 || head->days != de405_days || !(head->emrat > 1 && head->emrat < 1000))
            return velmor_de405_foreign;
        head->mjd0 = mjd(0);
        double *out = room(ctx, head->blocks * head->ncoef);
        for (size_t r = 0; r < head->blocks; r++) {
            casacore::Array<casacore::Double> row = x(r);
            if (row.nelements() != head->ncoef || mjd(r) != head->mjd0 + (double)r * head->days)
                return velmor_de405_foreign;
            bool copied;
            const double *p = row.getStorage(copied);
            bool finite = true;
            for (size_t i = 0; i < head->ncoef; i++) {
                finite = finite && std::isfinite(p[i]);
                out[r * head->ncoef + i] = p[i];
            }
            row.freeStorage(p, copied);
            if (!finite)
                return velmor_de405_foreign;
        }
    } catch (const std::exception &) {
        return velmor_de405_unreadable;
    }
    return velmor_de405_ok;
}
