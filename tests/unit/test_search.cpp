// The catalog search: the passes of every set, merged in one total order,
// the same for every thread count, with refused and unreadable sets counted.
// Also built under ThreadSanitizer (tools/tsan.sh).
#include "output/output.h"
#include "passes/search.h"
#include "platform/zone.h"
#include "readel/catalog.h"
#include "readel/readel.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs a handler on one argument token, as the command loop would.
void command(void (*handler)(), std::string arg)
{
    char word[] = "CMD";
    char *toks[] = {word, arg.data(), nullptr};
    tokp = toks + 1;
    testing::internal::CaptureStdout();
    handler();
    testing::internal::GetCapturedStdout();
}

// The file as OPEN indexes it; the snapshot stays valid until the next OPEN.
std::shared_ptr<const Catalog> open_catalog(const std::string &path)
{
    command(opn, path);
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    EXPECT_TRUE(cat);
    return cat;
}

// A temporary file holding copies of the fixture: the same sets again and
// again, so that equal passes meet and the order falls to the place in the file.
class Copies {
public:
    Copies(const char *file, int copies)
    {
        std::ifstream in(fixture(file));
        std::stringstream text;
        text << in.rdbuf();
        char tmpl[] = "/tmp/velmor-search-XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        FILE *f = fdopen(fd, "w");
        for (int k = 0; k < copies; k++)
            fputs(text.str().c_str(), f);
        fclose(f);
    }
    ~Copies() { unlink(path_.c_str()); }
    const std::string &path() const { return path_; }
private:
    std::string path_;
};

class Search : public testing::Test {
protected:
    void SetUp() override
    {
        xj3 = -2.53881e-06;
        xj4 = -1.65597e-06;
        command(setlen, "22");
        command(setlat, "40");
        command(setlon, "-105.25");
        command(seth, "1.6");
        req.site = site();
        // 2026 Dec 23 00:00 to Dec 25 00:00 UT, minutes since Julian date 0.
        req.t0 = julday(2026, 11, 23) * xmnpda - 720.0;
        req.t1 = req.t0 + 2 * xmnpda;
    }

    SearchRequest req;
};

// Every field of a hit, for whole-list comparisons.
std::string describe(const SearchHit &h)
{
    char buf[256];
    const Pass &p = h.pass;
    snprintf(buf, sizeof buf, "%zu %s %ld %d | %.17g %.17g %.17g %.17g %d%d%d %.17g %.17g %.17g\n",
             h.index, h.name.c_str(), h.catalog, (int)h.mag_source, p.aos.t, p.max.t, p.max.el, p.los.t,
             p.clipped_start, p.clipped_end, p.visible, p.vis_from, p.vis_to, p.peak_mag);
    return buf;
}

std::string describe(const std::vector<SearchHit> &hits)
{
    std::string s;
    for (const SearchHit &h : hits)
        s += describe(h);
    return s;
}

// One set after the other, as LOAD and PASSES would see them (deep-space
// sets left out while DEEP is off, the tables' magnitudes applied): the
// passes sorted in the search's order, and the counts.
SearchResult one_by_one(const Catalog &cat, const SearchRequest &req)
{
    SearchResult res;
    Catalog::Reader r = cat.reader();
    for (size_t i = 0; i < cat.size(); i++) {
        SatRecord rec;
        if (!cat.read(i, r, rec)) {
            res.searched++;
            res.unreadable++;
            continue;
        }
        if (!req.deep && DeepSpace::applies(rec.el)) {
            res.deep_left_out++;
            continue;
        }
        res.searched++;
        std::optional<Sgp4Model> m = Sgp4Model::make(rec.el, req.deep);
        if (!m) {
            res.refused++;
            continue;
        }
        req.mags.apply(rec);
        PassResult pr = find_passes({&*m, 0, rec.abmag, rec.mag_known()}, req.site, req.t0, req.t1, req.rules);
        res.ended_early += pr.ended_early;
        for (const Pass &p : pr.passes)
            res.hits.push_back({p, rec.name, rec.catalog, rec.mag_source, i});
    }
    std::sort(res.hits.begin(), res.hits.end(),
              [&](const SearchHit &a, const SearchHit &b) { return search_order(a, b, req.order); });
    return res;
}

TEST_F(Search, GivesEachSetsPassesMergedInTimeOrder)
{
    auto cat = open_catalog(fixture("search.tle"));
    ASSERT_EQ(cat->size(), 7u);
    SearchResult want = one_by_one(*cat, req);
    EXPECT_EQ(want.unreadable, 1u);    // CUT SHORT
    EXPECT_EQ(want.refused, 1u);       // INSIDE THE EARTH
    EXPECT_EQ(want.ended_early, 1u);   // DECAYING 1
    ASSERT_GT(want.hits.size(), 10u);

    for (unsigned threads : {1u, 4u}) {
        req.threads = threads;
        SearchResult res = search_catalog(*cat, req);
        EXPECT_EQ(describe(res.hits), describe(want.hits)) << threads << " threads";
        EXPECT_EQ(res.searched, 7u);
        EXPECT_EQ(res.unreadable, 1u);
        EXPECT_EQ(res.refused, 1u);
        EXPECT_EQ(res.ended_early, 1u);
        EXPECT_FALSE(res.aborted);
    }
    for (size_t k = 1; k < want.hits.size(); k++)
        EXPECT_LE(want.hits[k - 1].pass.aos.t, want.hits[k].pass.aos.t);
}

// DEEP reaches every worker's models: a twelve-hour orbit then takes the
// deep-space model; without DEEP it is left out and not counted as searched.
TEST_F(Search, TakesTheDeepSpaceModelWhenAsked)
{
    auto cat = open_catalog(fixture("example.json"));
    req.threads = 4;
    req.t1 = req.t0 + 7 * xmnpda;
    std::string lists[2];
    for (bool deep : {false, true}) {
        req.deep = deep;
        SearchResult want = one_by_one(*cat, req);
        ASSERT_FALSE(want.hits.empty());
        SearchResult res = search_catalog(*cat, req);
        lists[deep] = describe(res.hits);
        EXPECT_EQ(lists[deep], describe(want.hits)) << "deep " << deep;
        EXPECT_EQ(res.deep_left_out, deep ? 0u : 1u);
        EXPECT_EQ(res.searched, deep ? 5u : 4u);
    }
    EXPECT_NE(lists[0], lists[1]);
}

TEST_F(Search, IsTheSameForEveryThreadCount)
{
    // Enough copies that the workers' lists are merged by several threads,
    // with runs of equal passes across the stretches they take.
    Copies copies("search.tle", 120);
    auto cat = open_catalog(copies.path());
    ASSERT_EQ(cat->size(), 840u);
    req.threads = 1;
    SearchResult one = search_catalog(*cat, req);
    EXPECT_EQ(one.searched, 840u);
    EXPECT_EQ(one.unreadable, 120u);
    EXPECT_EQ(one.refused, 120u);
    EXPECT_EQ(one.ended_early, 120u);
    EXPECT_GT(one.hits.size(), 2048u);
    // Equal passes of copies follow the order of the file.
    for (size_t k = 1; k < one.hits.size(); k++) {
        const SearchHit &a = one.hits[k - 1], &b = one.hits[k];
        if (a.pass.aos.t == b.pass.aos.t && a.name == b.name) {
            EXPECT_LT(a.index, b.index);
        }
    }
    for (unsigned threads : {2u, 3u, 8u, 1024u}) {
        req.threads = threads;
        SearchResult many = search_catalog(*cat, req);
        EXPECT_EQ(describe(many.hits), describe(one.hits)) << threads << " threads";
        EXPECT_EQ(many.searched, one.searched);
        EXPECT_EQ(many.unreadable, one.unreadable);
        EXPECT_EQ(many.refused, one.refused);
        EXPECT_EQ(many.ended_early, one.ended_early);
    }
}

// ORDER MAG and EL: the list is the one-by-one list in that order, brightest
// (or highest) first on unrounded values, the passes without a known peak
// last in time order, and the same for every thread count.
TEST_F(Search, OrdersByMagnitudeOrElevationForEveryThreadCount)
{
    Copies copies("search.tle", 40);
    auto cat = open_catalog(copies.path());
    for (PassOrder order : {PassOrder::mag, PassOrder::el}) {
        req.order = order;
        SearchResult want = one_by_one(*cat, req);
        ASSERT_GT(want.hits.size(), 100u);
        for (size_t k = 1; k < want.hits.size(); k++) {
            const Pass &a = want.hits[k - 1].pass, &b = want.hits[k].pass;
            bool ka = a.visible && want.hits[k - 1].mag_source != MagSource::none;
            bool kb = b.visible && want.hits[k].mag_source != MagSource::none;
            if (order == PassOrder::el)
                EXPECT_GE(a.max.el, b.max.el);
            else if (ka && kb)
                EXPECT_LE(a.peak_mag, b.peak_mag);
            else if (!ka && !kb)
                EXPECT_LE(a.aos.t, b.aos.t);
            else
                EXPECT_TRUE(ka) << "a pass without a known peak before one with";
        }
        for (unsigned threads : {1u, 3u, 8u}) {
            req.threads = threads;
            EXPECT_EQ(describe(search_catalog(*cat, req).hits), describe(want.hits))
                << threads << " threads, order " << (int)order;
        }
    }
}

// The tables' magnitudes reach the workers for sets without their own, and
// BRIGHTER keeps a pass whose magnitude is an estimate.
TEST_F(Search, TakesTheTablesMagnitudes)
{
    auto cat = open_catalog(fixture("search.tle"));
    MagFile f;
    f.standard.push_back({41001, 9.0});   // ORBITAL LAB's own -1.5 stays
    f.rcs.push_back({41002, -3.0});       // WEATHERSAT 7
    req.mags.add(f);
    req.threads = 2;
    SearchResult res = search_catalog(*cat, req);
    EXPECT_EQ(describe(res.hits), describe(one_by_one(*cat, req).hits));
    bool weathersat = false;
    for (const SearchHit &h : res.hits) {
        if (h.catalog == 41001) {
            EXPECT_EQ(h.mag_source, MagSource::line);
        }
        if (h.catalog == 41002) {
            EXPECT_EQ(h.mag_source, MagSource::rcs);
            weathersat = true;
        }
    }
    EXPECT_TRUE(weathersat);
}

// A file parsed whole at OPEN hands every worker the same records.
TEST_F(Search, SharesRecordsParsedAtOpen)
{
    auto cat = open_catalog(fixture("example.json"));
    ASSERT_EQ(cat->size(), 5u);
    req.threads = 1;
    SearchResult one = search_catalog(*cat, req);
    ASSERT_FALSE(one.hits.empty());
    req.threads = 5;
    EXPECT_EQ(describe(search_catalog(*cat, req).hits), describe(one.hits));
}

// A line writer of each hit's description; the offset it gives is the
// AOS moment, so that the merge's pairing of line and offset shows.
class Describer : public LineWriter {
public:
    size_t room(size_t name_len) const override { return name_len + 256; }
    char *put(char *out, const SearchHit &h, double &offset) const override
    {
        std::string d = describe(h);
        offset = h.pass.aos.t;
        return std::copy(d.begin(), d.end(), out);
    }
};

// Lines written by the workers come out of the merge in the list's order,
// whatever the thread count, with the list's first hits kept.
TEST_F(Search, WorkersWriteTheListsLines)
{
    Copies copies("search.tle", 40);
    auto cat = open_catalog(copies.path());
    const Describer writer;
    for (PassOrder order : {PassOrder::aos, PassOrder::mag, PassOrder::el}) {
        req.order = order;
        req.lines = nullptr;
        req.threads = 1;
        const SearchResult want = search_catalog(*cat, req);
        ASSERT_GT(want.hits.size(), 5u);
        req.lines = &writer;
        req.keep_hits = 5;
        for (unsigned threads : {1u, 3u, 8u}) {
            req.threads = threads;
            SearchResult got = search_catalog(*cat, req);
            std::string text;
            search_lines(got, order, [&](const SearchLine &l) {
                text.append(l.bytes, l.len);
                EXPECT_EQ(l.offset, l.aos);
            });
            const std::string what = std::to_string((int)order) + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(text, describe(want.hits)) << what;
            EXPECT_EQ(got.passes, want.hits.size()) << what;
            EXPECT_EQ(describe(got.hits), describe({want.hits.begin(), want.hits.begin() + 5})) << what;
            EXPECT_EQ(got.searched, want.searched) << what;
        }
    }
}

// The list's own lines, TEXT in a named zone over a change of its offset,
// written on many threads as on one.
TEST_F(Search, ListLinesAreTheSameOnManyThreads)
{
    Copies copies("search.tle", 40);
    auto cat = open_catalog(copies.path());
    ASSERT_TRUE(zone_set_name("America/Denver"));
    req.t0 = julday(2026, 9, 31) * xmnpda - 720.0;   // 2026 Oct 31 to Nov 2, UT
    req.t1 = req.t0 + 2 * xmnpda;
    const PassLineWriter writer(PassLineForm{Format::Text, true, zone_offsets(req.t0, req.t1)});
    req.lines = &writer;
    std::string one;
    for (unsigned threads : {1u, 8u}) {
        req.threads = threads;
        SearchResult got = search_catalog(*cat, req);
        std::string text;
        std::set<double> offsets;
        search_lines(got, req.order, [&](const SearchLine &l) {
            text.append(l.bytes, l.len);
            offsets.insert(l.offset);
        });
        EXPECT_EQ(offsets, (std::set<double>{-420, -360})) << threads << " threads";
        if (threads == 1)
            one = text;
        else
            EXPECT_EQ(text, one) << threads << " threads";
    }
    zone_use_offset();
}

// Merged by the workers, the lines come out as chunks whose bytes are the
// list the caller's walk gives, with a mark at the first line and at each
// line whose offset differs from the one before it, for every order and
// thread count; a long list is cut into several chunks. Handed to the
// caller as they are copied, the chunks come in the same order, each once,
// and the result keeps none.
TEST_F(Search, WorkersMergeTheLinesIntoChunks)
{
    Copies copies("search.tle", 100);
    auto cat = open_catalog(copies.path());
    ASSERT_TRUE(zone_set_name("America/Denver"));
    req.t0 = julday(2026, 9, 31) * xmnpda - 720.0;   // 2026 Oct 31 to Nov 2, UT: an offset change
    req.t1 = req.t0 + 2 * xmnpda;
    const Describer each_line;   // every line's offset its own: a mark at every line
    const PassLineWriter text(PassLineForm{Format::Text, true, zone_offsets(req.t0, req.t1)});
    struct Case {
        const LineWriter *writer;
        PassOrder order;
    };
    const Case cases[] = {{&each_line, PassOrder::mag}, {&text, PassOrder::aos}, {&text, PassOrder::el}};
    for (const Case &c : cases) {
        req.lines = c.writer;
        req.order = c.order;
        req.threads = 3;
        req.merge_lines = false;
        const SearchResult want = search_catalog(*cat, req);
        std::string want_text;
        std::vector<std::pair<size_t, double>> want_marks;   // (byte, offset)
        search_lines(want, c.order, [&](const SearchLine &l) {
            if (want_marks.empty() || l.offset != want_marks.back().second)
                want_marks.push_back({want_text.size(), l.offset});
            want_text.append(l.bytes, l.len);
        });
        ASSERT_GT(want.passes, 3 * 1024u);
        req.merge_lines = true;
        for (auto [threads, streamed] : {std::pair{1u, false}, {3u, false}, {1u, true}, {3u, true}, {8u, true}}) {
            req.threads = threads;
            std::string got_text;
            std::vector<std::pair<size_t, double>> got_marks;
            size_t handed = 0;
            auto take = [&](const SearchChunk &ch) {
                handed++;
                for (const SearchChunk::Mark &m : ch.marks) {
                    // A mark at a chunk's first line with the offset before it is no change.
                    if (got_marks.empty() || m.offset != got_marks.back().second)
                        got_marks.push_back({got_text.size() + m.at, m.offset});
                    EXPECT_LT(m.at, ch.size);
                }
                got_text.append(ch.bytes.get(), ch.size);
            };
            req.write_chunk = nullptr;
            if (streamed)
                req.write_chunk = take;
            const SearchResult got = search_catalog(*cat, req);
            const std::string what = std::to_string((int)c.order) + ", " + std::to_string(threads) + " threads"
                                   + (streamed ? ", handed out" : "");
            EXPECT_TRUE(got.lines.empty()) << what;
            if (streamed) {
                EXPECT_TRUE(got.chunks.empty()) << what;
                EXPECT_EQ(handed, threads) << what;
            } else {
                EXPECT_EQ(got.chunks.size(), threads) << what;
                for (const SearchChunk &ch : got.chunks)
                    take(ch);
            }
            EXPECT_EQ(got_text, want_text) << what;
            EXPECT_EQ(got_marks, want_marks) << what;
            EXPECT_EQ(got.passes, want.passes) << what;
            EXPECT_EQ(describe(got.hits), describe(want.hits)) << what;
        }
        req.write_chunk = nullptr;
    }
    zone_use_offset();
}

// VISIBLE keeps exactly the visible passes; BRIGHTER exactly the visible
// ones of sets with a magnitude whose peak is at most the limit.
TEST_F(Search, RulesFilterTheList)
{
    auto cat = open_catalog(fixture("search.tle"));
    req.threads = 3;
    SearchResult all = search_catalog(*cat, req);
    std::vector<SearchHit> visible, bright;
    for (const SearchHit &h : all.hits) {
        if (h.pass.visible)
            visible.push_back(h);
        if (h.pass.visible && h.mag_source != MagSource::none && h.pass.peak_mag <= 4.0)
            bright.push_back(h);
    }
    ASSERT_FALSE(visible.empty());
    ASSERT_FALSE(bright.empty());
    ASSERT_LT(bright.size(), visible.size());
    ASSERT_LT(visible.size(), all.hits.size());

    req.rules.visible_only = true;
    EXPECT_EQ(describe(search_catalog(*cat, req).hits), describe(visible));
    req.rules.visible_only = false;
    req.rules.brighter = 4.0;
    EXPECT_EQ(describe(search_catalog(*cat, req).hits), describe(bright));
}

// The poll sees the progress on the calling thread; when it asks to stop,
// the result is marked aborted and holds nothing of the partial list.
TEST_F(Search, PollSeesProgressAndAborts)
{
    Copies copies("search.tle", 30);
    auto cat = open_catalog(copies.path());
    req.t1 = req.t0 + 3650 * xmnpda;   // long enough for several polls
    req.threads = 4;
    int calls = 0;
    size_t last_done = 0;
    SearchResult res = search_catalog(*cat, req, [&](const SearchProgress &p) {
        EXPECT_EQ(p.total, 210u);
        EXPECT_GE(p.done, last_done);
        EXPECT_LE(p.done, p.total);
        last_done = p.done;
        return ++calls == 3;
    });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(res.aborted);
    EXPECT_TRUE(res.hits.empty());
}

// OPEN refuses a file without sets, so the empty catalog is made here.
TEST_F(Search, EmptyCatalogFindsNothing)
{
    const Catalog cat(nullptr, {}, 0);
    SearchResult res = search_catalog(cat, req);
    EXPECT_EQ(res.searched, 0u);
    EXPECT_TRUE(res.hits.empty());
    EXPECT_FALSE(res.aborted);
}

} // namespace
