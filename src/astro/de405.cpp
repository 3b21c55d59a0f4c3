// The JPL ephemeris DE405: its table read by the casacore module
// (de405_table.cpp), opened on first use, and the Chebyshev sums over it.
#include "astro/ephem_detail.h"

#include "astro/de405_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
constexpr const char *module_name = "libvelmor_de405.so";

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

namespace {

// The folder of the running program.
std::string program_dir()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return ".";
    std::string path(exe, (size_t)n);
    return path.substr(0, path.rfind('/'));
}

// The module's reader: beside the program (a build), or in the installed
// library folder; opened once, kept open.
velmor_de405_read_fn *module_reader(std::string &where)
{
    static std::string tried;
    static velmor_de405_read_fn *const reader = [] {
        std::string dir = program_dir();
        for (const std::string &path : {dir + "/" + module_name, dir + "/../" VELMOR_MODULE_DIR "/" + module_name}) {
            if (void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                if (auto *f = (velmor_de405_read_fn *)dlsym(h, "velmor_de405_read"))
                    return f;
                dlclose(h);
            }
        }
        tried = module_name;
        return (velmor_de405_read_fn *)nullptr;
    }();
    where = tried;
    return reader;
}

double *grow(void *ctx, size_t n)
{
    auto *coef = static_cast<std::vector<double> *>(ctx);
    coef->assign(n, 0.0);
    return coef->data();
}

} // namespace

std::unique_ptr<BodyTable> de405_load(const std::string &dir, std::string &why)
{
    std::string module;
    velmor_de405_read_fn *read = module_reader(module);
    if (!read) {
        why = "CAN'T LOAD " + module;
        return nullptr;
    }
    auto tab = std::make_unique<BodyTable>();
    VelmorDe405 head{};
    int r = read(dir.c_str(), &head, grow, &tab->coef);
    if (r != velmor_de405_ok) {
        why = (r == velmor_de405_unreadable ? "CAN'T READ " : "NOT A DE405 TABLE: ") + dir;
        return nullptr;
    }
    tab->mjd0 = head.mjd0;
    tab->days = head.days;
    tab->emrat = head.emrat;
    tab->blocks = head.blocks;
    tab->ncoef = head.ncoef;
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
