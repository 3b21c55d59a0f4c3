// FIND: the open file's sets whose name holds a text, so that the user
// learns the name LOAD wants.
#include "driver/driver.h"
#include "readel/catalog.h"
#include "readel/internal.h"
#include "readel/record.h"
#include "velmor.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t find_max = 50;   // names listed at most

} // namespace

// FIND <text>: each matching name (case-blind: tokens and index names are
// both upper case) with its catalog number, then "N of M shown" when more
// match, and "0 of 0 shown" when none does. No file open prints nothing,
// as INDEX does.
void find()
{
    const std::string want = needarg();
    std::vector<std::string> names = index_names();
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    if (!cat)
        return;
    std::vector<size_t> hits;
    for (size_t i = 0; i < names.size(); i++)
        if (names[i].find(want) != std::string::npos)
            hits.push_back(i);
    Catalog::Reader reader = cat->reader();
    size_t shown = 0;
    for (; shown < hits.size() && shown < find_max; shown++) {
        SatRecord rec;
        size_t i = hits[shown];
        bool known = i < cat->size() && reader.ok() && cat->read(i, reader, rec) && rec.catalog >= 0;
        if (known)
            printf("%-*s %ld\n", name_max, names[i].c_str(), rec.catalog);
        else
            printf("%s\n", names[i].c_str());
    }
    if (shown < hits.size() || hits.empty())
        printf("%zu of %zu shown\n", shown, hits.size());
}
