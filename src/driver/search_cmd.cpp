// SEARCH: the passes of every set of the open element file in the run
// window, found by worker threads and printed as one list in time order;
// THREADS: how many workers it uses.
#include "driver/driver.h"
#include "driver/internal.h"
#include "astro/astro.h"
#include "chart/chart.h"
#include "output/output.h"
#include "passes/passes.h"
#include "passes/search.h"
#include "platform/console.h"
#include "readel/catalog.h"
#include "readel/magtable.h"
#include "readel/record.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr unsigned max_threads = 1024;

unsigned default_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_threads);
}

unsigned nthreads = default_threads();   // THREADS

using Clock = std::chrono::steady_clock;
constexpr auto progress_after = std::chrono::milliseconds(500);   // quiet before this
constexpr auto progress_every = std::chrono::milliseconds(100);   // between two updates

// The poll of a running search: a key or Ctrl-C aborts it, and after half
// a second a progress line shows at the terminal.
class Progress {
public:
    bool operator()(const SearchProgress &p)
    {
        if (con_keyhit())
            return true;
        Clock::time_point now = Clock::now();
        if (now - start_ >= progress_after && now - last_ >= progress_every) {
            char line[80];
            snprintf(line, sizeof line, "searching: %zu of %zu sets, %zu passes", p.done, p.total,
                     p.passes);
            con_status(line);
            shown_ = true;
            last_ = now;
        }
        return false;
    }
    // Erases the line, when it was shown.
    void erase()
    {
        if (shown_)
            con_status(nullptr);
        shown_ = false;
    }

private:
    Clock::time_point start_ = Clock::now(), last_;
    bool shown_ = false;
};

// Hands the chart its snapshot of the list: the first passes, each with the
// model of its set, read again by its place in the file when a CHART first
// asks. The reader is opened now, for the file as it was searched.
void keep_for_chart(const std::shared_ptr<const Catalog> &cat, SearchResult &res, SearchRequest &req)
{
    std::vector<ChartPassHead> heads;
    for (size_t i = 0; i < res.hits.size() && i < chart_max_passes; i++)
        heads.push_back({res.hits[i].pass, res.hits[i].name});
    struct Source {
        std::shared_ptr<const Catalog> cat;
        Catalog::Reader reader;
        std::vector<SearchHit> hits;
        Magnitudes mags;
        bool deep;
    };
    auto src = std::make_shared<Source>(Source{cat, cat->reader(), std::move(res.hits), std::move(req.mags), req.deep});
    auto make = [src](size_t i) -> std::optional<ChartPassInput> {
        const SearchHit &h = src->hits[i];
        SatRecord rec;
        // The set must still be the one searched.
        if (!src->cat->read(h.index, src->reader, rec) || rec.name != h.name || rec.catalog != h.catalog)
            return std::nullopt;
        src->mags.apply(rec);
        std::optional<Sgp4Model> m = Sgp4Model::make(rec.el, src->deep);
        if (!m)
            return std::nullopt;
        return ChartPassInput{h.pass, *m, 0, rec.abmag, rec.mag_source, h.name};
    };
    chart_keep_passes_later(heads, make, res.passes, req.site, req.t0, req.t1, req.rules);
}

// The closing line: the counts, then each further count that is not zero,
// in this order.
std::string closing_line(const SearchResult &res)
{
    char counts[160];
    snprintf(counts, sizeof counts, "%zu sets searched; %zu passes found; %zu refused; %zu ended early",
             res.searched, res.passes, res.refused + res.unreadable, res.ended_early);
    struct Suffix {
        size_t n;
        const char *what;
    };
    const Suffix suffixes[] = {
        {res.deep_left_out, "deep-space sets left out (DEEP is off)"},
        {res.stale, "sets over 14 days from epoch"},
    };
    std::string line = counts;
    for (const Suffix &s : suffixes)
        if (s.n != 0)
            line.append("; ").append(std::to_string(s.n)).append(" ").append(s.what);
    return line + "\n";
}

} // namespace

unsigned search_threads()
{
    return nthreads;
}

void setthr()
{
    // A whole number written in digits alone, 1 to max_threads.
    const char *arg = needarg();
    unsigned long n = 0;
    const char *p = arg;
    for (; is_digit(*p) && n <= max_threads; p++)
        n = n * 10 + (unsigned long)(*p - '0');
    if (p == arg || *p || n < 1 || n > max_threads)
        fail("BAD THREAD COUNT\n");
    nthreads = (unsigned)n;
}

void search()
{
    pflag = false;
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    if (!cat)
        fail("NO ELEMENTS\n");
    RunWindow w = take_window();
    if (!(w.len >= 0 && w.len < 1e300))
        fail("BAD RUN WINDOW\n");
    check_window_days(w, w.min + w.len);

    SearchRequest req;
    req.site = site();
    req.t0 = w.t;
    req.t1 = w.t + w.len;
    req.rules = current_rules();
    req.threads = nthreads;
    req.deep = deep_model();
    req.order = pass_order();
    req.mags = known_magnitudes();
    const PassLineWriter lines(pass_line_form(true, req.t0, req.t1));
    req.lines = &lines;
    req.keep_hits = chart_max_passes;
    req.merge_lines = true;
    Progress progress;
    // The list goes out stretch by stretch while the later ones are still
    // being merged; its heading first, once the search is known to be whole.
    const int32_t day = w.day + (int32_t)std::floor(w.min / xmnpda);
    bool begun = false;
    auto begin = [&] {
        if (begun)
            return;
        begun = true;
        progress.erase();
        pass_list_begin(std::string("catalog search   ") + jdstr(day) + "\n", true, NAN,
                        req.order == PassOrder::aos);
    };
    // The first stretch, the shortest, goes out at once rather than when the
    // buffer fills, so that the reader starts while the next ones are copied.
    req.write_chunk = [&](const SearchChunk &c) {
        const bool first = !begun;
        begin();
        pass_list_write_chunk(c, first);
    };
    SearchResult res = search_catalog(*cat, req, std::ref(progress));
    progress.erase();
    if (res.aborted) {
        chart_keep_passes({}, 0, req.site, req.t0, req.t1, req.rules);
        fail(nullptr);
    }
    if (res.no_reader)
        fail("CAN'T READ THE ELEMENT FILE\n");

    begin();
    for (const SearchChunk &c : res.chunks)
        pass_list_write_chunk(c);
    pass_list_end();
    // Under records, on the stream of messages.
    printf("%s", closing_line(res).c_str());
    keep_for_chart(cat, res, req);
    pflag = res.passes != 0;
    tokp--;
}
