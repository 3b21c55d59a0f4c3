// FIND: the open file's sets whose name holds a text, so that the user
// learns the name LOAD wants.
#include "driver/driver.h"
#include "readel/catalog.h"
#include "readel/record.h"
#include "velmor.h"

#include <algorithm>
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
    const size_t matches = hits.size();
    if (hits.size() > find_max)
        hits.resize(find_max);
    // The numbers line up after the longest name shown.
    int width = 0;
    for (size_t i : hits)
        width = std::max(width, (int)names[i].size());
    Catalog::Reader reader = cat->reader();
    for (size_t i : hits) {
        SatRecord rec;
        bool known = i < cat->size() && reader.ok() && cat->read(i, reader, rec) && rec.catalog >= 0;
        if (known)
            printf("%-*s  %ld\n", width, names[i].c_str(), rec.catalog);
        else
            printf("%s\n", names[i].c_str());
    }
    if (hits.size() < matches || matches == 0)
        printf("%zu of %zu shown\n", hits.size(), matches);
}
