// Feeds arbitrary bytes to the standard-magnitude table reader and checks
// what it makes of them: either a reason and nothing read, or lists ordered
// by catalog number, one entry a number, every magnitude within -30 to 30;
// then merges them into what is known and looks each number up again.
#include "readel/magtable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check_list(const std::vector<MagEntry> &v)
{
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i].catalog < 0 || !(v[i].mag >= -30 && v[i].mag <= 30))
            abort();
        if (i > 0 && v[i - 1].catalog >= v[i].catalog)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MagFile f = read_magnitude_table(std::string_view((const char *)data, size));
    if (!f.error.empty() && (!f.standard.empty() || !f.rcs.empty() || f.passed_over))
        abort();
    check_list(f.standard);
    check_list(f.rcs);
    Magnitudes known;
    known.add(f);
    known.add(f);
    for (const MagEntry &e : f.standard)
        if (!known.find(e.catalog) || known.find(e.catalog)->source != MagSource::table)
            abort();
    for (const MagEntry &e : f.rcs)
        if (!known.find(e.catalog))
            abort();
    return 0;
}
