// Catalog search: the passes of every set of an element file for one site
// and window, found by worker threads and merged once in a total order, so
// that the list is the same for any thread count. No I/O beyond the
// catalog's own reads, no printing, no program-wide state.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "passes/passes.h"
#include "readel/catalog.h"
#include "readel/magtable.h"

// What a search is asked.
struct SearchRequest {
    Site site{};
    double t0 = 0, t1 = 0;   // the window, minutes since Julian date 0, UT (t0 <= t1)
    PassRules rules;
    unsigned threads = 1;    // worker threads, at least 1
    bool deep = false;       // DEEP: periods of 225 minutes or more take the deep-space model;
                             // without it such sets are left out
    PassOrder order = PassOrder::aos;   // ORDER of the merged list
    Magnitudes mags;         // MAGNITUDES' tables, for sets whose name line has none
};

// One pass of one set.
struct SearchHit {
    Pass pass;
    std::string name;        // as the set's name line gives it (as LOAD sets it)
    long catalog = -1;       // catalog number of line 1; -1 when none
    MagSource mag_source = MagSource::none;   // the name line's magnitude, or a table's
    size_t index = 0;        // the set's place in the file
};

struct SearchResult {
    // In the request's order, then by AOS moment, name, catalog number and
    // place in the file.
    std::vector<SearchHit> hits;
    size_t searched = 0;     // sets looked at: all of them unless aborted, but the left out
    size_t deep_left_out = 0;   // deep-space sets left out while DEEP is off
    size_t unreadable = 0;   // sets whose lines do not parse
    size_t refused = 0;      // sets outside the model's domain
    size_t ended_early = 0;  // sets whose model failed inside the window
    size_t stale = 0;        // sets searched whose window reaches beyond trusted_days from epoch
    bool aborted = false;    // the poll asked to stop: hits is empty
    bool no_reader = false;  // the element file could not be opened again for reading
};

// What the poll sees while the workers run.
struct SearchProgress {
    size_t done = 0;         // sets finished
    size_t total = 0;        // sets in the catalog
    size_t passes = 0;       // passes found so far
};

// Searches every set of cat. poll, when given, is called on the calling
// thread about every 10 ms while the workers run; when it returns true the
// workers stop at their next look at the abort flag and the result is
// marked aborted.
SearchResult search_catalog(const Catalog &cat, const SearchRequest &req,
                            const std::function<bool(const SearchProgress &)> &poll = {});

// The order of the merged list: the pass's key under the order, then AOS
// moment, name, catalog number, place.
bool search_order(const SearchHit &a, const SearchHit &b, PassOrder order = PassOrder::aos);
