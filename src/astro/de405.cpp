// The JPL ephemeris DE405 as Debian's casacore-data-jpl-de405 ships it: a
// casacore table with one row per 32-day block, a column MJD (the block's
// start, TDB) and a column x of the block's Chebyshev coefficients (the JPL
// record without its two date words), read through casacore's table
// library. The only file that knows casacore.
#include "astro/ephem_detail.h"

#include <casacore/casa/Arrays/Array.h>
#include <casacore/casa/Exceptions/Error.h>
#include <casacore/tables/Tables/ArrayColumn.h>
#include <casacore/tables/Tables/ScalarColumn.h>
#include <casacore/tables/Tables/Table.h>
#include <casacore/tables/Tables/TableLock.h>
#include <casacore/tables/Tables/TableRecord.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

const std::string package_dir = "/usr/share/casacore/data/ephemerides/DE405";

// Where a body's coefficients sit in a block: the first (0-based, after the
// JPL record's two date words), the count per component, the sub-intervals.
struct Series {
    size_t first, n, sub;
};
// DE405's layout (its header's pointer table, less 3 for the 1-based
// record with its two dates).
constexpr Series moon_series = {441 - 3, 13, 8};   // geocentric Moon
constexpr Series emb_series = {231 - 3, 13, 2};    // Earth-Moon barycentre
constexpr Series sun_series = {753 - 3, 11, 2};    // the Sun, from the barycentre
constexpr size_t de405_ncoef = 1018;               // the column's length, 2 of them padding
constexpr double de405_days = 32.0;

// One Chebyshev series of n terms at x (-1..1), Clenshaw's recurrence.
double chebyshev(const double *c, size_t n, double x)
{
    double b1 = 0, b2 = 0;
    for (size_t k = n; k-- > 1;) {
        double b0 = 2 * x * b1 - b2 + c[k];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + c[0];
}

// The series s of the block at tau (0..1 across the block), km.
void evaluate(const double *block, const Series &s, double tau, double km[3])
{
    double u = tau * (double)s.sub;
    size_t k = std::min((size_t)u, s.sub - 1);
    double x = 2 * (u - (double)k) - 1;
    const double *c = block + s.first + k * 3 * s.n;
    for (int i = 0; i < 3; i++)
        km[i] = chebyshev(c + i * s.n, s.n, x);
}

} // namespace

const std::string &de405_path()
{
    static const std::string path = [] {
        const char *env = getenv("VELMOR_DE405");
        return std::string(env && *env ? env : package_dir.c_str());
    }();
    return path;
}

std::unique_ptr<BodyTable> de405_load(const std::string &dir, std::string &why)
{
    auto tab = std::make_unique<BodyTable>();
    try {
        casacore::Table t(dir, casacore::TableLock(casacore::TableLock::NoLocking), casacore::Table::Old);
        casacore::ScalarColumn<casacore::Double> mjd(t, "MJD");
        casacore::ArrayColumn<casacore::Double> x(t, "x");
        const casacore::TableRecord &kw = t.keywordSet();
        tab->emrat = kw.asDouble("EMRAT");
        tab->days = kw.asDouble("dMJD");
        tab->blocks = t.nrow();
        tab->ncoef = de405_ncoef;
        if (tab->blocks == 0 || tab->days != de405_days || !(tab->emrat > 1 && tab->emrat < 1000)) {
            why = "NOT A DE405 TABLE: " + dir;
            return nullptr;
        }
        tab->mjd0 = mjd(0);
        tab->coef.resize(tab->blocks * tab->ncoef);
        for (size_t r = 0; r < tab->blocks; r++) {
            casacore::Array<casacore::Double> row = x(r);
            if (row.nelements() != tab->ncoef || mjd(r) != tab->mjd0 + (double)r * tab->days) {
                why = "NOT A DE405 TABLE: " + dir;
                return nullptr;
            }
            bool copied;
            const double *p = row.getStorage(copied);
            for (size_t i = 0; i < tab->ncoef; i++) {
                if (!std::isfinite(p[i])) {
                    row.freeStorage(p, copied);
                    why = "NOT A DE405 TABLE: " + dir;
                    return nullptr;
                }
                tab->coef[r * tab->ncoef + i] = p[i];
            }
            row.freeStorage(p, copied);
        }
    } catch (const std::exception &e) {
        why = "CAN'T READ " + dir;
        return nullptr;
    }
    return tab;
}

const BodyTable *de405_table(std::string &why)
{
    static std::string reason;
    static const std::unique_ptr<BodyTable> table = de405_load(de405_path(), reason);
    why = reason;
    return table.get();
}

bool de405_geocentric(const BodyTable &tab, Body b, double mjd_whole, double mjd_frac, double km[3])
{
    double d = (mjd_whole - tab.mjd0) + mjd_frac;   // days since the first block
    if (!(d >= 0 && d < tab.days * (double)tab.blocks))
        return false;
    size_t r = std::min((size_t)(d / tab.days), tab.blocks - 1);
    double tau = (d - (double)r * tab.days) / tab.days;
    const double *block = tab.coef.data() + r * tab.ncoef;
    evaluate(block, moon_series, tau, km);
    if (b == Body::moon)
        return true;
    // The Earth sits on the line from the barycentre of Earth and Moon away
    // from the Moon, at 1 / (1 + EMRAT) of the Moon's distance.
    double emb[3], sun[3];
    evaluate(block, emb_series, tau, emb);
    evaluate(block, sun_series, tau, sun);
    for (int i = 0; i < 3; i++)
        km[i] = sun[i] - (emb[i] - km[i] / (1 + tab.emrat));
    return true;
}
