// Catalog search. Workers take chunks of consecutive set indices from one
// atomic counter (consecutive, so that each reader's buffer serves several
// sets; long while much is left, so that each reader reads its own stretch
// of the file, and shorter towards the end, so that the workers end
// together), read and parse their sets through their own reader, make their own
// model values and keep their passes in their own vector, or, given a line
// writer, write each pass's line into their own blocks. The only shared
// writes are relaxed counters for the progress line. Each worker sorts the
// order of its own list at its end; the lists are merged once, after every
// worker has ended: hits into one list (a long result by several threads,
// each into its own stretch of it), lines as the caller walks them or, when
// asked, by the workers themselves once all have sorted: the lists are cut
// into stretches of the merged order, and each worker copies one stretch's
// lines into a buffer of its own, which the caller may be handed, in order,
// as soon as it and those before it are copied.
#include "passes/search.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "readel/record.h"
#include "sgp4/sgp4.h"

namespace {

constexpr size_t min_chunk = 8;     // sets a short file's share per worker is counted in
constexpr size_t max_chunk = 256;   // sets taken from the counter at once, at most
constexpr size_t guided_share = 8;  // a take is at most 1 / guided_share of a worker's part of what is left
constexpr auto poll_period = std::chrono::milliseconds(10);
constexpr size_t cache_line = 64;   // bytes: what one thread writes keeps off others' lines

// What the workers share: the work counter, the abort flag, the progress
// counters and the end signal. The flag, read all the time, sits apart
// from the counters, written after every set.
struct Shared {
    alignas(cache_line) std::atomic<size_t> next{0};
    alignas(cache_line) std::atomic<bool> stop{false};
    alignas(cache_line) std::atomic<size_t> done{0};
    std::atomic<size_t> passes{0};
    std::mutex m;                 // guards running, and the merge's steps below
    std::condition_variable ended;   // any of them changed
    unsigned running = 0;
    // When the caller writes the stretches as they are copied: the cut is
    // made, which stretches are copied, how many are written in order, and
    // whether the writing is over (done, refused or failed).
    bool merging = false;
    std::vector<char> ready;
    size_t written = 0;
    bool writing_over = false;
};

constexpr size_t block_size = size_t(1) << 20;   // bytes of lines, at least, in each block

// One worker's own results, on cache lines of their own.
struct alignas(cache_line) Part {
    std::vector<SearchHit> hits;   // in the order found; with lines, the first keep_hits as a heap
    std::vector<size_t> order;     // hits' places in the search's order, once the worker ends
    SearchLines out;               // with lines
    size_t lines_written = 0;      // ... their count, once the workers' merge has freed them
    char *next = nullptr, *end = nullptr;   // the free bytes of out's last block
    size_t searched = 0, unreadable = 0, refused = 0, ended_early = 0, deep_left_out = 0, stale = 0;
    unsigned worker = 0;           // its number, for a request's visitor
    std::exception_ptr error;

    const SearchHit &nth(size_t k) const { return hits[order[k]]; }
};

std::pair<int, double> hit_key(const SearchHit &h, PassOrder order)
{
    return pass_key(h.pass, h.mag_source != MagSource::none, order);
}

// The order of a worker's hits: small keys (the pass's key under the order
// and the hit's place) are sorted, not the hits, which the merge then moves
// only once.
void sort_order(Part &part, PassOrder order)
{
    const std::vector<SearchHit> &hits = part.hits;
    std::vector<std::pair<std::pair<int, double>, size_t>> keys(hits.size());
    for (size_t k = 0; k < hits.size(); k++)
        keys[k] = {hit_key(hits[k], order), k};
    std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return search_order(hits[a.second], hits[b.second], order);
    });
    part.order.resize(keys.size());
    for (size_t k = 0; k < keys.size(); k++)
        part.order[k] = keys[k].second;
}

// The order of two lines of the workers' lists a and b, as search_order.
bool line_before(const SearchLines &a, const SearchLine &x, const SearchLines &b, const SearchLine &y,
                 PassOrder order)
{
    if (order != PassOrder::aos && x.key != y.key)
        return x.key < y.key;
    const SearchLines::Set &sx = a.sets[x.set], &sy = b.sets[y.set];
    return std::tie(x.aos, sx.name, sx.catalog, sx.index) < std::tie(y.aos, sy.name, sy.catalog, sy.index);
}

// Keeps h when it is among the first keep_hits of the worker's list so far:
// hits is a heap with the latest on top.
void keep_first(std::vector<SearchHit> &hits, const SearchHit &h, const SearchRequest &req)
{
    auto before = [&](const SearchHit &a, const SearchHit &b) { return search_order(a, b, req.order); };
    if (hits.size() < req.keep_hits) {
        hits.push_back(h);
        std::push_heap(hits.begin(), hits.end(), before);
    } else if (!hits.empty() && before(h, hits.front())) {
        std::pop_heap(hits.begin(), hits.end(), before);
        hits.back() = h;
        std::push_heap(hits.begin(), hits.end(), before);
    }
}

// The passes of one set into the worker's results: the hits, or the lines
// the request's writer writes.
void add_passes(const std::vector<Pass> &passes, SearchHit hit, const SearchRequest &req, Part &part)
{
    if (!req.lines) {
        for (const Pass &p : passes) {
            hit.pass = p;
            part.hits.push_back(hit);
        }
        return;
    }
    SearchLines &out = part.out;
    const auto set = (uint32_t)out.sets.size();
    out.sets.push_back({hit.name, hit.catalog, hit.index});
    const size_t room = req.lines->room(hit.name.size());
    for (const Pass &p : passes) {
        hit.pass = p;
        if ((size_t)(part.end - part.next) < room) {
            size_t size = std::max(block_size, room);
            out.blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            part.next = out.blocks.back().get();
            part.end = part.next + size;
        }
        double offset = 0;
        char *e = req.lines->put(part.next, hit, offset);
        out.lines.push_back({hit_key(hit, req.order), p.aos.t, offset, part.next,
                             (uint32_t)(e - part.next), set});
        part.next = e;
        keep_first(part.hits, hit, req);
    }
}

// Searches set i; false when it is left out, and so not searched.
bool search_set(const Catalog &cat, size_t i, Catalog::Reader &reader, const SearchRequest &req,
                const std::function<bool()> &aborted, Part &part)
{
    SatRecord rec;
    if (!cat.read(i, reader, rec)) {
        part.unreadable++;
        return true;
    }
    // A set outside the model's domain is refused, as LOAD refuses it.
    if (!in_element_domain(rec.el)) {
        part.refused++;
        return true;
    }
    // The near-Earth model would put a deep-space set degrees off.
    if (!req.deep && DeepSpace::applies(rec.el)) {
        part.deep_left_out++;
        return false;
    }
    std::optional<Sgp4Model> model = Sgp4Model::make(rec.el, req.deep);
    if (!model) {
        part.refused++;
        return true;
    }
    // As LOAD would set it: OFFSET 0, the standard magnitude of the name
    // line or of the tables.
    req.mags.apply(rec);
    PassTarget target{&*model, 0, rec.abmag, rec.mag_known()};
    if (days_from_epoch(rec.el.epoch, req.t0, req.t1) > 0)
        part.stale++;
    if (req.visit) {
        if (req.visit(part.worker, i, rec, *model, aborted))
            part.ended_early++;
        return true;
    }
    PassResult r = find_passes(target, req.site, req.t0, req.t1, req.rules, aborted);
    // An orbit the finder cannot follow is refused, with what it found.
    if (r.unsearchable) {
        part.refused++;
        return true;
    }
    if (r.ended_early)
        part.ended_early++;
    if (!r.passes.empty())
        add_passes(r.passes, {Pass{}, rec.name, rec.catalog, rec.mag_source, i}, req, part);
    return true;
}

// A worker's list in the search's order: its hits, or its lines.
void sort_part(Part &part, const SearchRequest &req)
{
    if (!req.lines) {
        sort_order(part, req.order);
        return;
    }
    const SearchLines &out = part.out;
    std::sort(part.out.lines.begin(), part.out.lines.end(), [&](const SearchLine &x, const SearchLine &y) {
        return line_before(out, x, out, y, req.order);
    });
}

// The next sets a worker searches, from the counter: [first, first + count),
// count 0 when none are left.
std::pair<size_t, size_t> take_sets(std::atomic<size_t> &next, size_t n, size_t workers)
{
    size_t first = next.load(std::memory_order_relaxed);
    size_t count;
    do {
        if (first >= n)
            return {n, 0};
        count = std::clamp<size_t>((n - first) / (workers * guided_share), 1, max_chunk);
    } while (!next.compare_exchange_weak(first, first + count, std::memory_order_relaxed));
    return {first, count};
}

void work(const Catalog &cat, Catalog::Reader &reader, const SearchRequest &req, size_t workers,
          Shared &sh, Part &part, const std::function<void()> &after_sort)
{
    const std::function<bool()> aborted = [&sh] { return sh.stop.load(std::memory_order_relaxed); };
    auto found = [&] { return req.lines ? part.out.lines.size() : part.hits.size(); };
    const size_t n = cat.size();
    try {
        for (;;) {
            const auto [first, count] = take_sets(sh.next, n, workers);
            if (count == 0)
                break;
            const size_t last = first + count;
            for (size_t i = first; i < last && !aborted(); i++) {
                size_t before = found();
                part.searched += search_set(cat, i, reader, req, aborted, part);
                sh.done.fetch_add(1, std::memory_order_relaxed);
                sh.passes.fetch_add(found() - before, std::memory_order_relaxed);
            }
            if (aborted())
                break;
        }
        // The reader's file and buffer are let go here, on the worker's own
        // thread, not by the caller's at the end.
        { Catalog::Reader done(std::move(reader)); }
        if (!aborted())
            sort_part(part, req);
    } catch (...) {
        part.error = std::current_exception();
        sh.stop = true;
    }
    // Every worker takes this step, so that none waits there for one that failed.
    if (after_sort) {
        try {
            after_sort();
        } catch (...) {
            if (!part.error)
                part.error = std::current_exception();
            sh.stop = true;
        }
    }
    std::lock_guard<std::mutex> lock(sh.m);
    sh.running--;
    sh.ended.notify_all();
}

// Merges the stretches [from[k], to[k]) of the lists' orders into out,
// which has room for them all: a heap of the lists that have hits left, the
// earliest next hit on top.
void merge_ranges(std::vector<Part> &parts, std::vector<size_t> from, const std::vector<size_t> &to,
                  PassOrder order, SearchHit *out)
{
    auto later = [&](size_t a, size_t b) {
        return search_order(parts[b].nth(from[b]), parts[a].nth(from[a]), order);
    };
    std::vector<size_t> heap;
    for (size_t k = 0; k < parts.size(); k++)
        if (from[k] < to[k])
            heap.push_back(k);
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        size_t k = heap.back();
        *out++ = std::move(parts[k].hits[parts[k].order[from[k]++]]);
        if (from[k] < to[k])
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
    }
}

// The workers' lists as one, in the search's order. A long list is merged
// by as many threads as searched, each into its own stretch of the result:
// the hits of the longest list at even steps split every list (by binary
// search in its order) into stretches of the merged order.
std::vector<SearchHit> merge_parts(std::vector<Part> &parts, size_t threads, PassOrder order)
{
    constexpr size_t per_thread_least = 1024;   // hits: fewer are merged on one thread
    size_t total = 0, longest = 0;
    for (size_t k = 0; k < parts.size(); k++) {
        total += parts[k].hits.size();
        if (parts[k].hits.size() > parts[longest].hits.size())
            longest = k;
    }
    size_t chunks = std::clamp<size_t>(total / per_thread_least, 1, threads);
    if (parts[longest].hits.size() == total)
        chunks = 1;   // one list: only its order to follow
    // Chunk j takes, of every list's order, the places from bounds[j] to bounds[j + 1].
    std::vector<std::vector<size_t>> bounds(chunks + 1, std::vector<size_t>(parts.size(), 0));
    for (size_t k = 0; k < parts.size(); k++)
        bounds[chunks][k] = parts[k].hits.size();
    const Part &split = parts[longest];
    for (size_t j = 1; j < chunks; j++) {
        const SearchHit &at = split.nth(split.hits.size() * j / chunks);
        for (size_t k = 0; k < parts.size(); k++) {
            const Part &p = parts[k];
            auto it = std::partition_point(p.order.begin(), p.order.end(),
                                           [&](size_t i) { return search_order(p.hits[i], at, order); });
            bounds[j][k] = (size_t)(it - p.order.begin());
        }
    }
    std::vector<SearchHit> out(total);
    std::vector<size_t> start(chunks, 0);   // each chunk's place in out
    for (size_t j = 1; j < chunks; j++)
        for (size_t k = 0; k < parts.size(); k++)
            start[j] += bounds[j][k];
    {
        std::vector<std::jthread> mergers;
        for (size_t j = 1; j < chunks; j++)
            mergers.emplace_back([&, j] {
                merge_ranges(parts, bounds[j], bounds[j + 1], order, out.data() + start[j]);
            });
        merge_ranges(parts, bounds[0], bounds[1], order, out.data());
    }
    return out;
}

// The first keep_hits of the list: each worker's first hits hold them.
std::vector<SearchHit> first_hits(const std::vector<Part> &parts, const SearchRequest &req)
{
    std::vector<SearchHit> hits;
    for (const Part &p : parts)
        hits.insert(hits.end(), p.hits.begin(), p.hits.end());
    std::sort(hits.begin(), hits.end(),
              [&](const SearchHit &a, const SearchHit &b) { return search_order(a, b, req.order); });
    hits.resize(std::min(hits.size(), req.keep_hits));
    return hits;
}

// Where the workers' line lists are cut for the merge: stretch j takes,
// of every list, the lines from bounds[j][k] to bounds[j + 1][k].
struct LinePlan {
    size_t stretches = 0;
    std::vector<std::vector<size_t>> bounds;
};

// Cuts the lists at the lines of the longest list, each list by binary
// search in its order: at most one stretch a worker, none of fewer than a
// thousand lines unless there is only one. The steps are even, or, when the
// stretches are written as they are copied, rising: a short first stretch
// is written soon, and each later one, larger by a share of all before it,
// is copied while those are written.
LinePlan plan_lines(const std::vector<Part> &parts, PassOrder order, bool rising)
{
    // A stretch's copy runs at about this share of the write's speed.
    constexpr double copy_to_write = 0.2;
    constexpr size_t per_stretch_least = 1024;   // lines
    size_t total = 0, longest = 0;
    for (size_t k = 0; k < parts.size(); k++) {
        total += parts[k].out.lines.size();
        if (parts[k].out.lines.size() > parts[longest].out.lines.size())
            longest = k;
    }
    LinePlan plan;
    plan.stretches = std::clamp<size_t>(total / per_stretch_least, 1, parts.size());
    plan.bounds.assign(plan.stretches + 1, std::vector<size_t>(parts.size(), 0));
    for (size_t k = 0; k < parts.size(); k++)
        plan.bounds[plan.stretches][k] = parts[k].out.lines.size();
    // Where each stretch ends, as a share of the whole.
    std::vector<double> ends(plan.stretches);
    double sum = 0;
    for (size_t j = 0; j < plan.stretches; j++)
        ends[j] = sum += rising ? 1 + copy_to_write * sum : 1;
    const SearchLines &split = parts[longest].out;
    for (size_t j = 1; j < plan.stretches; j++) {
        const size_t cut = std::min(split.lines.size() - 1, (size_t)((double)split.lines.size() * ends[j - 1] / sum));
        const SearchLine &at = split.lines[cut];
        for (size_t k = 0; k < parts.size(); k++) {
            const SearchLines &p = parts[k].out;
            auto it = std::partition_point(p.lines.begin(), p.lines.end(), [&](const SearchLine &x) {
                return line_before(p, x, split, at, order);
            });
            plan.bounds[j][k] = (size_t)(it - p.lines.begin());
        }
    }
    return plan;
}

// Copies stretch j of the plan, in the merged order, into out: a heap of
// the lists that have lines left, the earliest next line on top. Stops
// early when the search is stopped.
void merge_stretch(const std::vector<Part> &parts, const LinePlan &plan, size_t j, PassOrder order,
                   const std::atomic<bool> &stop, SearchChunk &out)
{
    std::vector<size_t> next = plan.bounds[j];
    const std::vector<size_t> &end = plan.bounds[j + 1];
    size_t bytes = 0;
    for (size_t k = 0; k < parts.size(); k++)
        for (size_t i = next[k]; i < end[k]; i++)
            bytes += parts[k].out.lines[i].len;
    out.bytes = std::make_unique_for_overwrite<char[]>(std::max<size_t>(bytes, 1));
    out.size = 0;
    auto line = [&](size_t k) -> const SearchLine & { return parts[k].out.lines[next[k]]; };
    auto later = [&](size_t a, size_t b) {
        return line_before(parts[b].out, line(b), parts[a].out, line(a), order);
    };
    // A worker's lines lie in its blocks in the order found, not in this
    // one: each list's next line is fetched while the others are copied.
    auto fetch = [](const SearchLine &l) {
        for (uint32_t b = 0; b < l.len; b += 64)
            __builtin_prefetch(l.bytes + b);
    };
    std::vector<size_t> heap;
    for (size_t k = 0; k < parts.size(); k++)
        if (next[k] < end[k]) {
            heap.push_back(k);
            fetch(line(k));
        }
    std::make_heap(heap.begin(), heap.end(), later);
    char *o = out.bytes.get();
    double last_offset = 0;
    for (size_t n = 0; !heap.empty(); n++) {
        if (n % 4096 == 0 && stop.load(std::memory_order_relaxed))
            return;
        std::pop_heap(heap.begin(), heap.end(), later);
        size_t k = heap.back();
        const SearchLine &l = line(k);
        if (n == 0 || l.offset != last_offset)
            out.marks.push_back({out.size, l.aos, l.offset});
        last_offset = l.offset;
        memcpy(o + out.size, l.bytes, l.len);
        out.size += l.len;
        if (++next[k] < end[k]) {
            fetch(line(k));
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
}

} // namespace

void search_lines(const SearchResult &res, PassOrder order,
                  const std::function<void(const SearchLine &)> &emit)
{
    const std::vector<SearchLines> &parts = res.lines;
    std::vector<size_t> next(parts.size(), 0);
    auto later = [&](size_t a, size_t b) {
        return line_before(parts[b], parts[b].lines[next[b]], parts[a], parts[a].lines[next[a]], order);
    };
    std::vector<size_t> heap;
    for (size_t k = 0; k < parts.size(); k++)
        if (!parts[k].lines.empty())
            heap.push_back(k);
    std::make_heap(heap.begin(), heap.end(), later);
    // A worker's lines lie in its blocks in the order found, not in this
    // one: each list's next line is fetched while the others are written.
    auto fetch = [](const SearchLine &l) {
        for (uint32_t b = 0; b < l.len; b += 64)
            __builtin_prefetch(l.bytes + b);
    };
    for (size_t k : heap)
        fetch(parts[k].lines[0]);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        size_t k = heap.back();
        emit(parts[k].lines[next[k]++]);
        if (next[k] < parts[k].lines.size()) {
            fetch(parts[k].lines[next[k]]);
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
}

bool search_order(const SearchHit &a, const SearchHit &b, PassOrder order)
{
    if (order != PassOrder::aos) {
        std::pair<int, double> ka = hit_key(a, order), kb = hit_key(b, order);
        if (ka != kb)
            return ka < kb;
    }
    return std::tie(a.pass.aos.t, a.name, a.catalog, a.index)
         < std::tie(b.pass.aos.t, b.name, b.catalog, b.index);
}

SearchResult search_catalog(const Catalog &cat, const SearchRequest &req,
                            const std::function<bool(const SearchProgress &)> &poll)
{
    SearchResult res;
    const size_t n = cat.size();
    if (n == 0)
        return res;

    // Chunks small enough that every thread gets a fair share of a short
    // file; readers opened here, so that a worker never starts without one.
    const size_t threads = std::max(req.threads, 1u);
    const size_t chunk = std::clamp<size_t>(n / (threads * 16), 1, min_chunk);
    const size_t want = std::min(threads, (n + chunk - 1) / chunk);
    std::vector<Catalog::Reader> readers;
    for (size_t k = 0; k < want; k++) {
        Catalog::Reader r = cat.reader();
        if (!r.ok())
            break;
        readers.push_back(std::move(r));
    }
    if (readers.empty()) {
        res.no_reader = true;
        return res;
    }

    Shared sh;
    std::exception_ptr poll_error;   // thrown by poll: rethrown once the workers end
    std::vector<Part> parts(readers.size());
    for (size_t k = 0; k < parts.size(); k++)
        parts[k].worker = (unsigned)k;
    sh.running = (unsigned)readers.size();
    // The merge of the lines, when the workers take it: once the last has
    // sorted, the lists are cut into stretches, and worker k copies stretch k.
    const bool merge = req.lines && req.merge_lines;
    const bool streaming = merge && req.write_chunk;
    LinePlan plan;
    std::chrono::steady_clock::time_point cut;
    std::vector<std::chrono::steady_clock::time_point> copied(readers.size());
    auto on_sorted = [&]() noexcept {
        cut = std::chrono::steady_clock::now();
        try {
            if (!sh.stop)
                plan = plan_lines(parts, req.order, streaming);
        } catch (...) {
            sh.stop = true;
        }
        std::lock_guard<std::mutex> lock(sh.m);
        sh.merging = true;
        sh.ended.notify_all();
    };
    std::barrier sorted((std::ptrdiff_t)readers.size(), on_sorted);
    std::barrier merged((std::ptrdiff_t)readers.size());
    auto merge_step = [&](size_t k) {
        sorted.arrive_and_wait();
        std::exception_ptr error;
        try {
            if (!sh.stop && k < plan.stretches)
                merge_stretch(parts, plan, k, req.order, sh.stop, res.chunks[k]);
        } catch (...) {
            error = std::current_exception();
            sh.stop = true;
        }
        copied[k] = std::chrono::steady_clock::now();
        if (streaming) {
            {
                std::lock_guard<std::mutex> lock(sh.m);
                sh.ready[k] = 1;
                sh.ended.notify_all();
            }
            // While the caller writes, the first worker, whose stretch is
            // the shortest, picks the list's first hits.
            if (k == 0 && !sh.stop && !error) {
                try {
                    res.hits = first_hits(parts, req);
                } catch (...) {
                    error = std::current_exception();
                    sh.stop = true;
                }
            }
        }
        // Once every stretch is copied no one reads the lines any more: each
        // worker frees its own, so that the caller's thread need not.
        merged.arrive_and_wait();
        parts[k].lines_written = parts[k].out.lines.size();
        parts[k].out = SearchLines{};
        // So is a stretch once written.
        if (streaming) {
            {
                std::unique_lock<std::mutex> lock(sh.m);
                sh.ended.wait(lock, [&] { return sh.written > k || sh.writing_over; });
            }
            res.chunks[k] = SearchChunk{};
        }
        if (error)
            std::rethrow_exception(error);
    };
    if (merge) {
        res.chunks.resize(readers.size());
        sh.ready.assign(readers.size(), 0);
    }
    std::exception_ptr write_error;   // thrown by write_chunk: rethrown once the workers end
    // Hands the copied stretches to the caller in order, each once it is
    // ready; the workers free them behind. Called with sh.m held, returns
    // with it held, once the workers need the caller no more.
    auto write_stretches = [&](std::unique_lock<std::mutex> &lock) {
        for (size_t j = 0; !res.aborted && !poll_error && j < plan.stretches; j++) {
            sh.ended.wait(lock, [&] { return sh.ready[j] || sh.stop; });
            if (sh.stop)
                break;
            lock.unlock();
            try {
                req.write_chunk(res.chunks[j]);
            } catch (...) {
                write_error = std::current_exception();
                sh.stop = true;
            }
            lock.lock();
            if (write_error)
                break;
            sh.written = j + 1;
            sh.ended.notify_all();
        }
        sh.writing_over = true;
        sh.ended.notify_all();
        sh.ended.wait(lock, [&] { return sh.running == 0; });
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(readers.size());
        for (size_t k = 0; k < readers.size(); k++)
            workers.emplace_back([&, k] {
                std::function<void()> after;
                if (merge)
                    after = [&, k] { merge_step(k); };
                work(cat, readers[k], req, readers.size(), sh, parts[k], after);
            });

        std::unique_lock<std::mutex> lock(sh.m);
        // Once the lists are cut the search is over: no more polls, and
        // the stretches go out as they are copied.
        auto polled = [&] { return sh.running == 0 || (streaming && sh.merging); };
        while (!polled()) {
            if (sh.ended.wait_for(lock, poll_period, polled))
                break;
            if (!poll || sh.stop)
                continue;
            lock.unlock();
            SearchProgress pr{sh.done.load(std::memory_order_relaxed), n,
                              sh.passes.load(std::memory_order_relaxed)};
            try {
                if (poll(pr))
                    res.aborted = true;
            } catch (...) {
                poll_error = std::current_exception();
            }
            if (res.aborted || poll_error)
                sh.stop = true;
            lock.lock();
        }
        if (streaming)
            write_stretches(lock);
    }   // the workers are joined here

    if (poll_error)
        std::rethrow_exception(poll_error);
    if (write_error)
        std::rethrow_exception(write_error);
    for (Part &p : parts)
        if (p.error)
            std::rethrow_exception(p.error);
    if (res.aborted) {
        res.chunks.clear();
        return res;
    }
    if (merge) {
        res.chunks.resize(streaming ? 0 : plan.stretches);
        res.merge_seconds = std::chrono::duration<double>(*std::max_element(copied.begin(), copied.end()) - cut).count();
    }

    for (const Part &p : parts) {
        res.searched += p.searched;
        res.unreadable += p.unreadable;
        res.refused += p.refused;
        res.ended_early += p.ended_early;
        res.deep_left_out += p.deep_left_out;
        res.stale += p.stale;
    }
    if (!req.lines) {
        res.hits = merge_parts(parts, threads, req.order);
        res.passes = res.hits.size();
        return res;
    }
    for (Part &p : parts) {
        res.passes += merge ? p.lines_written : p.out.lines.size();
        if (!merge)
            res.lines.push_back(std::move(p.out));
    }
    if (!streaming)
        res.hits = first_hits(parts, req);
    return res;
}
