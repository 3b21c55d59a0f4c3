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
// model of its set, read again by its place in the file.
void keep_for_chart(const Catalog &cat, const SearchResult &res, const SearchRequest &req)
{
    std::vector<ChartPassInput> first;
    Catalog::Reader reader = cat.reader();
    for (size_t i = 0; i < res.hits.size() && first.size() < chart_max_passes; i++) {
        const SearchHit &h = res.hits[i];
        SatRecord rec;
        if (!cat.read(h.index, reader, rec))
            continue;
        req.mags.apply(rec);
        if (std::optional<Sgp4Model> m = Sgp4Model::make(rec.el, req.deep))
            first.push_back({h.pass, *m, 0, rec.abmag, rec.mag_source, h.name});
    }
    chart_keep_passes(first, res.passes, req.site, req.t0, req.t1, req.rules);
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
    Progress progress;
    SearchResult res = search_catalog(*cat, req, std::ref(progress));
    progress.erase();
    if (res.aborted) {
        chart_keep_passes({}, 0, req.site, req.t0, req.t1, req.rules);
        fail(nullptr);
    }
    if (res.no_reader)
        fail("CAN'T READ THE ELEMENT FILE\n");

    int32_t day = w.day + (int32_t)std::floor(w.min / xmnpda);
    pass_list_begin(std::string("catalog search   ") + jdstr(day) + "\n", true, NAN,
                    req.order == PassOrder::aos);
    search_lines(res, req.order, [](const SearchLine &l) {
        pass_list_write(std::string_view(l.bytes, l.len), l.aos, l.offset);
    });
    pass_list_end();
    // Under records, on the stream of messages.
    printf("%s", closing_line(res).c_str());
    keep_for_chart(*cat, res, req);
    pflag = res.passes != 0;
    tokp--;
}
