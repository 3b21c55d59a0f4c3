// Catalog search: the passes of every set of an element file for one site
// and window, found by worker threads and merged once in a total order, so
// that the list is the same for any thread count. No I/O beyond the
// catalog's own reads, no printing, no program-wide state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "passes/passes.h"
#include "readel/catalog.h"
#include "readel/magtable.h"
#include "readel/record.h"

struct SearchHit;
struct SearchChunk;

// How the workers write each pass's line, when the search is to give lines.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    // The bytes a line may take at most, for a name of name_len bytes.
    virtual size_t room(size_t name_len) const = 0;
    // Writes the line of h at out and returns its end; offset receives the
    // zone's offset in force at AOS (minutes). Called on the workers' threads.
    virtual char *put(char *out, const SearchHit &h, double &offset) const = 0;
};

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
    // When set, the workers write every pass's line: the result holds the
    // lines, and of the hits only the first keep_hits.
    const LineWriter *lines = nullptr;
    size_t keep_hits = 0;
    // With lines: the workers merge them too, each a stretch of the list
    // into a buffer of its own (the result's chunks, and no lines).
    bool merge_lines = false;
    // With merge_lines: when set, each stretch is handed to it in order, on
    // the calling thread, as soon as it and those before it are copied (the
    // later ones are copied meanwhile), and freed by its worker once it
    // returns; the result then holds no chunks. It is never called for a
    // search that is aborted.
    std::function<void(const SearchChunk &)> write_chunk;
    // When set, each set searched is handed to it in place of the pass
    // finder, on the worker's thread, with the worker's number (below
    // threads) so that what it finds goes to that worker's own store, and
    // the poll of the abort flag; it returns true when the model failed
    // inside the window. The result then holds no passes, only the counts.
    std::function<bool(unsigned worker, size_t index, const SatRecord &rec, const Sgp4Model &model,
                       const std::function<bool()> &aborted)>
        visit;
};

// One pass of one set.
struct SearchHit {
    Pass pass;
    std::string name;        // as the set's name line gives it (as LOAD sets it)
    long catalog = -1;       // catalog number of line 1; -1 when none
    MagSource mag_source = MagSource::none;   // the name line's magnitude, or a table's
    size_t index = 0;        // the set's place in the file
};

// A pass's line as a worker wrote it, with what the merge orders it by.
struct SearchLine {
    std::pair<int, double> key;   // the pass's key under the order
    double aos = 0;               // AOS moment
    double offset = 0;            // the zone's offset at AOS, minutes
    const char *bytes = nullptr;  // the line, in its worker's blocks
    uint32_t len = 0;
    uint32_t set = 0;             // its set, in its worker's sets
};

// One worker's lines and what they point into.
struct SearchLines {
    struct Set {
        std::string name;
        long catalog;
        size_t index;
    };
    std::vector<SearchLine> lines;   // in the request's order
    std::vector<Set> sets;           // the sets with passes, in the order searched
    std::vector<std::unique_ptr<char[]>> blocks;   // the lines' bytes
};

// A stretch of the merged list's lines, as one run of bytes.
struct SearchChunk {
    // A line whose zone's offset at AOS differs from the line's before it
    // in the chunk; the chunk's first line is always one.
    struct Mark {
        size_t at;            // where the line begins in bytes
        double aos, offset;   // its AOS moment and the zone's offset there, minutes
    };
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    std::vector<Mark> marks;
};

struct SearchResult {
    // In the request's order, then by AOS moment, name, catalog number and
    // place in the file. With a line writer, only the first keep_hits.
    std::vector<SearchHit> hits;
    size_t passes = 0;       // passes found
    std::vector<SearchLines> lines;   // with a line writer: each worker's
    std::vector<SearchChunk> chunks;  // with merge_lines: the list in order, chunk after chunk
    double merge_seconds = 0;         // ... and the time from the lists' cut to the last copy
    size_t searched = 0;     // sets looked at: all of them unless aborted, but the left out
    size_t deep_left_out = 0;   // deep-space sets left out while DEEP is off
    size_t unreadable = 0;   // sets whose lines do not parse
    size_t refused = 0;      // sets outside the model's domain, or whose orbit cannot be searched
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

// Calls emit with each line of a search that wrote lines, in the request's
// order (the order res was searched with), on the calling thread.
void search_lines(const SearchResult &res, PassOrder order,
                  const std::function<void(const SearchLine &)> &emit);

// The order of the merged list: the pass's key under the order, then AOS
// moment, name, catalog number, place.
bool search_order(const SearchHit &a, const SearchHit &b, PassOrder order = PassOrder::aos);
