// Sky charts: the snapshot, the SVG rendered by a real renderer
// (rsvg-convert) and checked pixel by pixel through the chart's own
// projection, well-formed XML (xmllint), and CHART's file handling.
#include "chart/chart.h"
#include "astro/astro.h"
#include "platform/render.h"
#include "platform/stars.h"
#include "driver/driver.h"
#include "passes/passes.h"
#include "platform/zone.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string &text)
{
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    run_script_for_test(in);
    fclose(in);
    return testing::internal::GetCapturedStdout();
}

fs::path scratch(const std::string &leaf)
{
    fs::path d = fs::temp_directory_path() / ("velmor_chart_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d / leaf;
}

// The test runs in a scratch folder of its own, and back where it was
// however it ends.
struct InScratch {
    fs::path old = fs::current_path();
    explicit InScratch(const std::string &leaf)
    {
        fs::create_directories(scratch(leaf));
        fs::current_path(scratch(leaf));
    }
    ~InScratch() { fs::current_path(old); }
};

struct Rgb {
    int r, g, b;
};

Rgb hex(const char *c)
{
    unsigned v = (unsigned)std::strtoul(c + 1, nullptr, 16);
    return {int(v >> 16), int(v >> 8 & 255), int(v & 255)};
}

int distance(Rgb a, Rgb b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;   // RGB
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return {-999, -999, -999};
        const unsigned char *p = &px[3 * ((size_t)y * w + x)];
        return {p[0], p[1], p[2]};
    }
    // The pixel within radius of q closest to colour c, as its distance.
    int nearest(ChartXY q, Rgb c, int radius) const
    {
        int best = 999;
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++)
                best = std::min(best, distance(at((int)std::lround(q.x) + dx, (int)std::lround(q.y) + dy), c));
        return best;
    }
};

Image decode(const std::string &png)
{
    Image img;
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&pi, png.data(), png.size())) {
        ADD_FAILURE() << "unreadable PNG";
        return img;
    }
    pi.format = PNG_FORMAT_RGB;
    img.w = (int)pi.width;
    img.h = (int)pi.height;
    img.px.resize(PNG_IMAGE_SIZE(pi));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&pi, &white, img.px.data(), 0, nullptr))
        ADD_FAILURE() << "unreadable PNG";
    return img;
}

// The SVG rendered by rsvg-convert at one pixel a user unit.
Image render(const std::string &svg, const std::string &leaf)
{
    fs::path in = scratch(leaf + ".svg"), out = scratch(leaf + ".png");
    std::ofstream(in, std::ios::binary) << svg;
    std::string cmd = "rsvg-convert -o '" + out.string() + "' '" + in.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "rsvg-convert failed on " << in;
        return {};
    }
    std::stringstream png;
    png << std::ifstream(out, std::ios::binary).rdbuf();
    return decode(png.str());
}

bool well_formed(const std::string &svg, const std::string &leaf)
{
    fs::path p = scratch(leaf + ".svg");
    std::ofstream(p, std::ios::binary) << svg;
    return std::system(("xmllint --noout '" + p.string() + "'").c_str()) == 0;
}

// The example's station-like set, typed, for a site at 40 N 105.25 W,
// seven hours behind UTC; the window is two local days from 2026 Dec 23.
struct Sky {
    Sgp4Model model;
    double t0, t1;
    std::vector<Pass> passes;
};

const Sky &sky()
{
    static const Sky s = [] {
        run("lat 40\nlon -105.25\nheight 1.6\nzone -0700\nname \"ORBITAL LAB\"\n"
            "epoch 26355.5\ni 51.64\nraan 125.4\ne .0005\naop 90\nma 270\nmm 15.50123456\n"
            "mmdot .00016\nb .00029\n");
        double t0 = zone_local_to_ut(julday(2026, 11, 23), 0);
        Sky k{current_model(), t0, t0 + 2 * xmnpda, {}};
        PassTarget target{&k.model, 0, -1.5, true};
        k.passes = find_passes(target, site(), k.t0, k.t1, PassRules{}).passes;
        return k;
    }();
    return s;
}

ChartPassInput input(const Pass &p, const std::string &name = "ORBITAL LAB")
{
    return {p, sky().model, 0, -1.5, MagSource::line, name};
}

const Pass &highest()
{
    const auto &ps = sky().passes;
    return *std::max_element(ps.begin(), ps.end(), [](const Pass &a, const Pass &b) { return a.max.el < b.max.el; });
}

// The moment between a and b at which the track crosses elevation el.
double crossing(double a, double b, double el)
{
    PassTarget target{&sky().model, 0, -1.5, true};
    PassSample s;
    auto above = [&](double t) { return pass_sample(target, site(), t, PassRules{}, s) && s.r.el > el; };
    bool rising = above(b);
    for (int i = 0; i < 60; i++) {
        double m = 0.5 * (a + b);
        (above(m) == rising ? b : a) = m;
    }
    return 0.5 * (a + b);
}

PassPoint point_at(double t)
{
    PassTarget target{&sky().model, 0, -1.5, true};
    PassSample s;
    EXPECT_TRUE(pass_sample(target, site(), t, PassRules{}, s));
    return {t, s.r.az, s.r.el};
}

// Every pixel of the sky disc far from the given places, the rings, the
// zenith cross and the ring labels shows the sky's colour.
void expect_clear_sky(const Image &img, const std::vector<ChartXY> &busy, double keep_off)
{
    Rgb sky_colour = hex("#eef3f9");
    int checked = 0, wrong = 0;
    for (int y = (int)(chart_cy - chart_radius); y <= chart_cy + chart_radius; y += 7) {
        for (int x = (int)(chart_cx - chart_radius); x <= chart_cx + chart_radius; x += 7) {
            double r = std::hypot(x - chart_cx, y - chart_cy);
            bool near_grid = r > chart_radius - 6 || std::fabs(r - chart_radius / 3) < 5 ||
                             std::fabs(r - chart_radius * 2 / 3) < 5 || r < 10 ||
                             (std::fabs(x - chart_cx - 15) < 25 && y < chart_cy);
            bool near_busy = false;
            for (ChartXY b : busy)
                near_busy = near_busy || std::hypot(x - b.x, y - b.y) < keep_off;
            if (near_grid || near_busy)
                continue;
            checked++;
            if (distance(img.at(x, y), sky_colour) > 2 && wrong++ < 5)
                ADD_FAILURE() << "not sky at " << x << "," << y;
        }
    }
    EXPECT_GT(checked, 300) << "the check reached too little of the sky";
    EXPECT_EQ(distance(img.at(3, 3), hex("#ffffff")), 0) << "the page";
}

std::vector<ChartXY> track_xy(const ChartTrack &k)
{
    std::vector<ChartXY> v;
    for (const ChartPoint &p : k.points)
        v.push_back(chart_xy(p.az, p.el));
    if (k.sun_up)
        v.push_back(chart_xy(k.sun_az, k.sun_el));
    if (k.moon_up)
        v.push_back(chart_xy(k.moon_az, k.moon_el));
    return v;
}

TEST(ChartProjection, ZenithCentreHorizonRingNorthUpEastLeft)
{
    struct Row {
        double az, el, x, y;
    };
    const double r = chart_radius;
    const Row rows[] = {
        {0, 90, chart_cx, chart_cy},       {0, 0, chart_cx, chart_cy - r},   {90, 0, chart_cx - r, chart_cy},
        {180, 0, chart_cx, chart_cy + r},  {270, 0, chart_cx + r, chart_cy}, {90, 30, chart_cx - r * 2 / 3, chart_cy},
        {0, 60, chart_cx, chart_cy - r / 3},
    };
    for (const Row &w : rows) {
        ChartXY q = chart_xy(w.az * de2ra, w.el * de2ra);
        EXPECT_NEAR(q.x, w.x, 1e-9) << w.az << " " << w.el;
        EXPECT_NEAR(q.y, w.y, 1e-9) << w.az << " " << w.el;
    }
}

// One pass: its colour at the greatest elevation and a few degrees inside
// the horizon on both sides, the sky's colour elsewhere, and its times.
TEST(ChartPasses, TrackLiesWhereThePassIs)
{
    const Pass &p = highest();
    ASSERT_GT(p.max.el, 30 * de2ra);
    chart_keep_passes({input(p)}, 1, site(), sky().t0, sky().t1, PassRules{});
    ChartData d = chart_snapshot();
    ASSERT_EQ(d.tracks.size(), 1u);
    std::string svg = chart_svg(d);
    EXPECT_TRUE(well_formed(svg, "one"));
    Image img = render(svg, "one");
    ASSERT_EQ(img.w, (int)chart_width);

    Rgb colour = hex(chart_colour(0));
    EXPECT_LT(img.nearest(chart_xy(p.max.az, p.max.el), colour, 2), 40) << "greatest elevation";
    for (double el : {3.0, 6.0}) {
        PassPoint rise = point_at(crossing(p.aos.t, p.max.t, el * de2ra));
        PassPoint set = point_at(crossing(p.max.t, p.los.t, el * de2ra));
        EXPECT_NEAR(rise.el, el * de2ra, 1e-6);
        EXPECT_LT(img.nearest(chart_xy(rise.az, rise.el), colour, 4), 40) << "rising at " << el;
        EXPECT_LT(img.nearest(chart_xy(set.az, set.el), colour, 4), 40) << "setting at " << el;
    }
    expect_clear_sky(img, track_xy(d.tracks[0]), 90);

    // Local times (UTC-7) of AOS, greatest elevation and LOS, and the caption.
    for (double t : {p.aos.t, p.max.t, p.los.t}) {
        double s = std::floor((t - 420 + 720) * 60 + 0.5);
        long sec = (long)(s - std::floor(s / 86400) * 86400);
        char hms[32];
        snprintf(hms, sizeof hms, "%02ld:%02ld:%02ld", sec / 3600, sec / 60 % 60, sec % 60);
        EXPECT_NE(svg.find(hms), std::string::npos) << hms;
    }
    for (const char *text : {"40.0000\u00b0 N, 105.2500\u00b0 W, 1.600 km", "UTC-07:00",
                             "2026 DEC 23 00:00:00 to 2026 DEC 25 00:00:00", "ORBITAL LAB"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

// The visible stretch is drawn heavy, the rest thin or dashed; the Sun and
// the Moon are marked only above the horizon.
TEST(ChartPasses, ShadingAndBodies)
{
    chart_keep_passes({input(highest())}, 1, site(), sky().t0, sky().t1, PassRules{});
    ChartData d = chart_snapshot();
    const ChartTrack &k = d.tracks[0];
    std::string svg = chart_svg(d);
    bool any_visible = false, any_shadow = false, any_sunlit = false;
    for (const ChartPoint &p : k.points) {
        any_visible |= p.visible;
        any_sunlit |= p.sunlit && !p.visible;
        any_shadow |= !p.sunlit;
    }
    // The styles of the track's polylines.
    bool heavy = false, dashed = false, thin = false;
    for (size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        std::string el = svg.substr(at, svg.find("/>", at) - at);
        bool dash = el.find("stroke-dasharray") != std::string::npos;
        heavy |= el.find("stroke-width=\"4.50\"") != std::string::npos;
        dashed |= dash;
        thin |= !dash && el.find("stroke-width=\"2.00\"") != std::string::npos;
    }
    EXPECT_EQ(any_visible, heavy);
    EXPECT_EQ(any_shadow, dashed);
    EXPECT_EQ(any_sunlit, thin);
    EXPECT_EQ(k.sun_up, svg.find(">Sun</text>") != std::string::npos);
    EXPECT_EQ(k.moon_up, svg.find(">Moon</text>") != std::string::npos);
    if (k.moon_up) {
        Image img = render(svg, "bodies");
        EXPECT_LT(img.nearest(chart_xy(k.moon_az, k.moon_el), hex("#d5d9de"), 1), 10);
    }
}

// Passes whose Moon stands in one place share one Moon and one label; no
// two labels of the chart overlap.
TEST(ChartPasses, BodiesOfOnePlaceShareOneLabel)
{
    const auto &ps = sky().passes;
    std::vector<ChartPassInput> in;
    for (const Pass &p : ps) {
        chart_keep_passes({input(p)}, 1, site(), sky().t0, sky().t1, PassRules{});
        if (chart_snapshot().tracks[0].moon_up && in.size() < 2)
            in.push_back(input(p));
    }
    ASSERT_EQ(in.size(), 2u) << "two passes with the Moon up";
    in.insert(in.begin() + 1, in[0]);   // passes 1 and 2 of one moment
    chart_keep_passes(in, 3, site(), sky().t0, sky().t1, PassRules{});
    ChartData d = chart_snapshot();
    std::string svg = chart_svg(d);
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count(">Moon 1, 2<"), 1u);
    EXPECT_EQ(count(">Moon 3<"), 1u);
    EXPECT_EQ(count(">Moon"), 2u);
    EXPECT_EQ(count("fill=\"#d5d9de\""), 2u) << "one Moon a place";

    // The labels' boxes, as wide as their estimated text, overlap nowhere.
    struct Box {
        double x0, x1, y0, y1;
        std::string text;
    };
    std::vector<Box> boxes;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        std::string el = svg.substr(at, svg.find("</text>", at) - at);
        auto attr = [&](const char *name) {
            size_t k = el.find(std::string(" ") + name + "=\"");
            return k == std::string::npos ? std::string() : el.substr(k + strlen(name) + 3, el.find('"', k + strlen(name) + 3) - k - strlen(name) - 3);
        };
        double x = std::stod(attr("x")), y = std::stod(attr("y")), size = std::stod(attr("font-size"));
        std::string text = el.substr(el.find('>') + 1), anchor = attr("text-anchor");
        if (y > chart_cy + chart_radius + 30)
            continue;   // the caption and legend below the sky
        double w = 0.5 * size * (double)text.size();
        double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
        boxes.push_back({x0, x0 + w, y - 0.8 * size, y, text});
    }
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t j = i + 1; j < boxes.size(); j++) {
            const Box &a = boxes[i], &b = boxes[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                << "'" << a.text << "' and '" << b.text << "'";
        }
}

// Many passes: the first chart_drawn, each in its colour where it peaks,
// and a note of the rest; names escaped whatever their bytes.
TEST(ChartPasses, ManyPassesAndOddNames)
{
    const auto &ps = sky().passes;
    ASSERT_GT(ps.size(), chart_drawn);
    std::vector<ChartPassInput> in;
    const std::string odd[] = {"A<B & \"C\" 'D'>", "CTRL\x01\x1f" "END", "BAD\xff\xc3UTF", "\xc3\xa9t\xc3\xa9"};
    for (size_t i = 0; i < ps.size(); i++)
        in.push_back(input(ps[i], odd[i % 4]));
    chart_keep_passes(in, ps.size() + 50, site(), sky().t0, sky().t1, PassRules{});
    ChartData d = chart_snapshot();
    ASSERT_EQ(d.tracks.size(), chart_drawn);
    std::string svg = chart_svg(d);
    EXPECT_TRUE(well_formed(svg, "many"));
    EXPECT_NE(svg.find("A&lt;B &amp; &quot;C&quot; &apos;D&apos;&gt;"), std::string::npos);
    EXPECT_NE(svg.find("CTRL??END"), std::string::npos);
    EXPECT_NE(svg.find("BAD??UTF"), std::string::npos);
    EXPECT_NE(svg.find("\xc3\xa9t\xc3\xa9"), std::string::npos);
    // With several satellites, each track is named at its greatest elevation.
    EXPECT_NE(svg.find(">1: A&lt;B &amp; &quot;C&quot; &apos;D&apos;&gt; " + d.tracks[0].max.time + "<"),
              std::string::npos);
    std::string note = "The first " + std::to_string(chart_drawn) + " of " + std::to_string(ps.size() + 50);
    EXPECT_NE(svg.find(note), std::string::npos);

    Image img = render(svg, "many");
    for (size_t i = 0; i < chart_drawn; i++) {
        // Where tracks cross, a later pass lies under an earlier one.
        const Pass &p = ps[i];
        bool covered = false;
        for (size_t j = 0; j < i; j++)
            for (const ChartPoint &q : d.tracks[j].points) {
                ChartXY a = chart_xy(q.az, q.el), b = chart_xy(p.max.az, p.max.el);
                covered = covered || std::hypot(a.x - b.x, a.y - b.y) < 12;
            }
        if (!covered) {
            EXPECT_LT(img.nearest(chart_xy(p.max.az, p.max.el), hex(chart_colour(i)), 3), 40) << "pass " << i;
        }
    }
}

// A search's chart of passes of many satellites with long names: the title
// counts them, the legend names them, and nothing written runs off the
// picture's edges.
TEST(ChartPasses, TitleFitsAndTheLegendNamesTheSatellites)
{
    const auto &ps = sky().passes;
    ASSERT_GE(ps.size(), chart_drawn);
    std::vector<ChartPassInput> in;
    for (size_t i = 0; i < chart_drawn; i++)
        in.push_back(input(ps[i], "LONG SATELLITE NAME N" + std::to_string(i) + " [+]"));
    chart_keep_passes(in, 163, site(), sky().t0, sky().t1, PassRules{});
    ChartData d = chart_snapshot();
    std::string svg = chart_svg(d);
    EXPECT_NE(svg.find(">Sky chart: 8 of 163 passes, 2026 DEC 23<"), std::string::npos);
    for (size_t i = 0; i < chart_drawn; i++)
        EXPECT_NE(svg.find(">" + std::to_string(i + 1) + ". LONG SATELLITE NAME N" + std::to_string(i) + " [+], "),
                  std::string::npos) << i;
    EXPECT_NE(svg.find("Satellites: LONG SATELLITE NAME N0 [+], "), std::string::npos);
    EXPECT_NE(svg.find(" more<"), std::string::npos) << "the caption's names, cut to fit";
    Image img = render(svg, "title");
    int inked = 0;
    for (int y = 0; y < img.h; y++)
        for (int x : {0, 1, 2, img.w - 3, img.w - 2, img.w - 1})
            inked += distance(img.at(x, y), hex("#ffffff")) > 40;
    EXPECT_EQ(inked, 0) << "pixels of text at the picture's left or right edge";
}

// The snapshot takes PASSES' list in its printed order: under ORDER EL the
// first passes are the highest.
TEST(ChartPasses, SnapshotFollowsThePrintedOrder)
{
    sky();
    run("order el\nstart 2026 dec 23 0000 stop dec 25 0000 passes\norder aos\n");
    ChartData d = chart_snapshot();
    ASSERT_GT(d.tracks.size(), 3u);
    EXPECT_EQ(d.total, sky().passes.size());
    for (size_t k = 1; k < d.tracks.size(); k++)
        EXPECT_GE(d.tracks[k - 1].max.el, d.tracks[k].max.el) << k;
}

// A RUN table: its rows cut into passes at the table's step, rows below the
// horizon (ALL) left out, rows past the bound counted.
TEST(ChartTable, RowsDrawnAsPasses)
{
    const Pass &p = highest();
    PassTarget target{&sky().model, 0, -1.5, true};
    chart_begin_table("ORBITAL LAB", site(), p.aos.t - 30, p.los.t + 30);
    PassSample s;
    std::vector<PassPoint> up;
    for (double t = p.aos.t - 30; t <= p.los.t + 30; t += 0.5) {
        ASSERT_TRUE(pass_sample(target, site(), t, PassRules{}, s));
        chart_keep_row(t, s.r.az, s.r.el, s.sunlit);   // with ALL: rows below too
        if (s.r.el >= 0)
            up.push_back({t, s.r.az, s.r.el});
    }
    ChartData d = chart_snapshot();
    ASSERT_EQ(d.tracks.size(), 1u);
    EXPECT_EQ(d.tracks[0].points.size(), up.size());
    std::string svg = chart_svg(d);
    EXPECT_TRUE(well_formed(svg, "table"));
    EXPECT_NE(svg.find("RUN table"), std::string::npos);
    Image img = render(svg, "table");
    Rgb colour = hex(chart_colour(0));
    PassPoint top = *std::max_element(up.begin(), up.end(), [](auto &a, auto &b) { return a.el < b.el; });
    EXPECT_LT(img.nearest(chart_xy(top.az, top.el), colour, 2), 40);
    EXPECT_LT(img.nearest(chart_xy(up.front().az, up.front().el), colour, 4), 40);
    EXPECT_LT(img.nearest(chart_xy(up.back().az, up.back().el), colour, 4), 40);
    expect_clear_sky(img, track_xy(d.tracks[0]), 90);

    // A gap of more than the step starts a new pass; the bound keeps the
    // first rows only.
    chart_begin_table("X", site(), 0, 1);
    for (size_t i = 0; i < chart_max_rows + 5; i++)
        chart_keep_row(i < 10 ? (double)i : (double)i + 100, 1.0, 0.5, true);
    d = chart_snapshot();
    EXPECT_EQ(d.total, 2u);
    EXPECT_EQ(d.tracks[0].points.size(), 10u);
    EXPECT_EQ(d.tracks[1].points.size(), chart_max_rows - 10);
    EXPECT_EQ(d.rows_dropped, 5u);
}

// CHART: the raw name exactly as typed, never a file whose name differs
// in case, and the failures.
TEST(ChartCommand, FilesAndFailures)
{
    InScratch here("cmd");
    chart_reset();
    EXPECT_EQ(run("chart Sky.svg\n"), ">NOTHING TO CHART\n>");
    EXPECT_EQ(run("chart\n"), ">CHART: MISSING ARGUMENT\n>");
    chart_keep_passes({}, 0, site(), sky().t0, sky().t1, PassRules{});
    EXPECT_EQ(run("chart Sky.svg\n"), ">NOTHING TO CHART\n>");
    EXPECT_FALSE(fs::exists("Sky.svg"));

    chart_keep_passes({input(highest())}, 1, site(), sky().t0, sky().t1, PassRules{});
    std::ofstream("OLD.SVG") << "old";
    fs::create_directory("Sub");
    EXPECT_EQ(run("chart Sky.svg\nchart old.svg\nchart Sub/New.Svg\n"), ">>>>");
    std::vector<std::string> names;
    for (auto &e : fs::recursive_directory_iterator("."))
        names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"./OLD.SVG", "./Sky.svg", "./Sub", "./Sub/New.Svg", "./old.svg"}));
    std::stringstream text, old;
    text << std::ifstream("old.svg").rdbuf();
    EXPECT_EQ(text.str().rfind("<?xml", 0), 0u);
    old << std::ifstream("OLD.SVG").rdbuf();
    EXPECT_EQ(old.str(), "old");

    EXPECT_EQ(run("chart Sub\nchart sub/x.svg\nchart nodir/x.svg\n"),
              ">CAN'T WRITE FILE\n>CAN'T WRITE FILE\n>CAN'T WRITE FILE\n>");
}

std::string slurp(const char *path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// PASSES and RUN leave what CHART draws; each listing replaces the last,
// an empty one too.
TEST(ChartCommand, ChartsTheLastListing)
{
    sky();
    InScratch here("last");
    std::string out = run("start 2026 dec 23 0500 stop dec 23 0530 passes\nchart p.svg\n"
                          "start 2026 dec 23 0510 stop dec 23 0520 run chart r.svg\n"
                          "start 2026 dec 23 1300 stop dec 23 1310 passes\nchart e.svg\n");
    EXPECT_NE(out.find("0508:59"), std::string::npos) << out;
    EXPECT_NE(out.find(">NOTHING TO CHART\n"), std::string::npos) << out;
    std::string p = slurp("p.svg"), r = slurp("r.svg");
    EXPECT_NE(p.find(">Sky chart: 1 pass, 2026 DEC 23<"), std::string::npos);
    EXPECT_NE(p.find(">1. ORBITAL LAB, 2026 DEC 23<"), std::string::npos);
    EXPECT_NE(p.find("AOS 05:08:59"), std::string::npos);
    EXPECT_NE(p.find("visible 05:16:1"), std::string::npos);
    EXPECT_NE(r.find("Sky chart of a RUN table: ORBITAL LAB<"), std::string::npos);
    EXPECT_NE(r.find("AOS 05:10:00"), std::string::npos);
    EXPECT_NE(r.find("LOS 05:19:00"), std::string::npos);
    EXPECT_FALSE(fs::exists("e.svg"));
}

// --- one pass among the stars ---

// The highest pass of the sky with MINEL 10, so that its AOS and LOS stand
// inside the chart once turned into the sky of its maximum.
const Pass &high_pass(PassRules &rules)
{
    rules.minel = 10 * de2ra;
    static const Pass p = [&] {
        PassTarget target{&sky().model, 0, -1.5, true};
        auto ps = find_passes(target, site(), sky().t0, sky().t1, rules).passes;
        return *std::max_element(ps.begin(), ps.end(), [](auto &a, auto &b) { return a.max.el < b.max.el; });
    }();
    return p;
}

// Where the project's own routines put a J2000 direction at moment t: the
// precession matrix, then the reduction of a direction.
ChartXY where(double ra, double dec, double equinox, double t)
{
    Matrix3 m;
    precession_between(equinox, t, m);
    double d[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)}, v[3];
    for (int j = 0; j < 3; j++)
        v[j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];
    double az, el;
    direction_azel(site(), t, v, az, el);
    return chart_xy(az, el);
}

double gap(ChartXY a, ChartXY b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Bright stars stand where the reduction puts them, the track runs through
// its AOS, maximum and LOS placed by their right ascension and declination,
// and the document is well-formed with its hooks.
TEST(ChartSky, StarsAndTrackWhereTheyStand)
{
    PassRules rules;
    const Pass &p = high_pass(rules);
    chart_keep_passes({input(highest()), input(p)}, 2, site(), sky().t0, sky().t1, rules);
    auto stars = read_bright_stars(sky_mag_limit);
    ASSERT_TRUE(stars && stars->size() > 1500) << "the catalogue of Debian's xplanet package";
    std::optional<SkyChart> c = chart_sky(2, stars, read_constellations());
    ASSERT_TRUE(c);
    std::string svg = chart_sky_svg(*c);
    EXPECT_TRUE(well_formed(svg, "sky"));
    std::optional<std::string> png = svg_to_png(svg);
    ASSERT_TRUE(png);
    Image img = decode(*png);
    ASSERT_EQ(img.w, (int)chart_width);

    // The track: AOS, maximum and LOS, each turned into the sky of the maximum.
    PassTarget target{&sky().model, 0, -1.5, true};
    std::vector<ChartXY> track;
    for (const PassPoint &q : {p.aos, p.max, p.los}) {
        PassSample s;
        ASSERT_TRUE(pass_sample(target, site(), q.t, rules, s));
        ChartXY xy = where(s.r.ra, s.r.dec, sky().model.elements().epoch, p.max.t);
        EXPECT_LT(img.nearest(xy, hex("#ffb000"), 6), 40) << "track at " << q.t;
        track.push_back(xy);
    }
    EXPECT_LT(gap(track[1], chart_xy(p.max.az, p.max.el)), 0.5) << "the maximum is where it is seen";
    EXPECT_EQ(c->start_is, TrackEnd::pass);
    EXPECT_EQ(c->end_is, TrackEnd::pass);
    // A tick at each whole minute from AOS to LOS (UTC-7: whole minutes of
    // UT), the even ones labelled.
    size_t minutes = (size_t)(std::floor(p.los.t) - std::ceil(p.aos.t)) + 1;
    ASSERT_EQ(c->ticks.size(), minutes);
    for (size_t i = 0; i < minutes; i++) {
        long m = ((long)std::ceil(p.aos.t) + (long)i - 420) % 60;
        char hhmm[8];
        snprintf(hhmm, sizeof hhmm, ":%02ld", m);
        EXPECT_EQ(c->ticks[i].label.empty(), m % 2 != 0) << i;
        if (!c->ticks[i].label.empty()) {
            EXPECT_EQ(c->ticks[i].label.substr(2), hhmm) << i;
        }
    }

    // Stars of magnitude 1 or brighter, 10 degrees up or more, away from the
    // track and the Moon.
    int checked = 0;
    for (const CatalogStar &st : *stars) {
        if (st.mag > 1)
            continue;
        ChartXY xy = where(st.ra, st.dec, j2000, p.max.t);
        double r = std::hypot(xy.x - chart_cx, xy.y - chart_cy);
        bool near_track = false;
        for (const auto &run : c->runs)
            for (const ChartPoint &q : run)
                near_track = near_track || gap(xy, chart_xy(q.az, q.el)) < 12;
        bool near_moon = c->track.moon_up && gap(xy, chart_xy(c->track.moon_az, c->track.moon_el)) < 12;
        if (r > chart_radius * 80 / 90 || near_track || near_moon)
            continue;
        checked++;
        EXPECT_LT(img.nearest(xy, hex("#fffbea"), 1), 30) << "star HR " << st.hr;
        // and nothing of the sort a few pixels off
        EXPECT_GT(img.nearest({xy.x + 9, xy.y + 9}, hex("#fffbea"), 1), 60) << "beside HR " << st.hr;
    }
    EXPECT_GE(checked, 3);

    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("class=\"horizon\""), 1u);
    EXPECT_EQ(count("class=\"star\""), c->stars.size());
    EXPECT_GT(count("class=\"constellation\""), 100u);
    EXPECT_GE(count("class=\"track\""), 1u);
    EXPECT_NE(svg.find("Sky at " + c->moment), std::string::npos);
    EXPECT_NE(svg.find("right ascension and declination"), std::string::npos);
}

// The texts of the document's <text> elements.
std::vector<std::string> texts(const std::string &svg)
{
    std::vector<std::string> v;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        size_t from = svg.find('>', at) + 1;
        v.push_back(svg.substr(from, svg.find("</text>", from) - from));
    }
    return v;
}

// Every clock time (hh:mm:ss) a sky chart writes is one of the list's, or
// is named as another moment: the sky's, the brightest magnitude's, an end
// of the window or of the stretch drawn.
void expect_times_of_the_list(const SkyChart &c, const std::string &svg)
{
    const ChartTrack &k = c.track;
    std::vector<std::string> listed = {k.aos.time, k.max.time, k.los.time, k.vis_from, k.vis_to};
    for (const std::string &t : texts(svg)) {
        bool named = t.rfind("mag ", 0) == 0 || t.rfind("Sky at ", 0) == 0 || t.rfind("drawn ", 0) == 0 ||
                     t.rfind("Drawn: ", 0) == 0 || t.rfind("window ", 0) == 0 || t.find("sky of ") != std::string::npos;
        for (size_t i = 0; i + 8 <= t.size(); i++) {
            std::string s = t.substr(i, 8);
            bool clock = s[2] == ':' && s[5] == ':' && std::all_of(s.begin(), s.end(), [](char ch) {
                             return ch == ':' || (ch >= '0' && ch <= '9');
                         });
            if (clock && !named) {
                EXPECT_NE(std::find(listed.begin(), listed.end(), s), listed.end()) << "'" << t << "'";
            }
        }
    }
}

// A pass that rises from the horizon: once turned into the sky of its
// maximum, its track meets the horizon at no moment of the list, and no
// time is written there; AOS and LOS are marked only where the track has
// them.
TEST(ChartSky, TimesAreTheListsOrNamed)
{
    PassRules rules;
    const Pass &high = high_pass(rules);
    chart_keep_passes({input(highest()), input(high)}, 2, site(), sky().t0, sky().t1, rules);
    for (size_t n : {1, 2}) {
        std::optional<SkyChart> c = chart_sky(n, std::nullopt, std::nullopt);
        ASSERT_TRUE(c);
        std::string svg = chart_sky_svg(*c);
        expect_times_of_the_list(*c, svg);
        EXPECT_EQ(svg.find("horizon<"), std::string::npos);
        for (auto [what, label] : {std::pair{c->start_is, ">AOS " + c->track.aos.time + "<"},
                                   std::pair{c->end_is, ">LOS " + c->track.los.time + "<"}})
            EXPECT_EQ(what == TrackEnd::pass, svg.find(label) != std::string::npos) << n << label;
    }
    EXPECT_EQ(chart_sky(1, std::nullopt, std::nullopt)->start_is, TrackEnd::horizon);
    EXPECT_EQ(chart_sky(2, std::nullopt, std::nullopt)->start_is, TrackEnd::pass);
}

// A pass of hours (a Molniya orbit) is drawn over the hour around its
// maximum, or over its visible stretch when that is shorter; the caption
// says which, and the ends are named as the stretch's.
TEST(ChartSky, LongPassDrawnOverAnHourOrItsVisibleStretch)
{
    run("deep on\nopen " VELMOR_SOURCE_DIR "/tests/fixtures/sats.tle\nload \"MOLNIYA-LIKE 3\"\n");
    Sgp4Model model = current_model();
    run("deep off\n");
    double t0 = zone_local_to_ut(julday(2026, 11, 23), 0);
    PassTarget target{&model, 0, 5.0, true};
    std::vector<Pass> ps = find_passes(target, site(), t0, t0 + 360, PassRules{}).passes;
    ASSERT_EQ(ps.size(), 1u);
    Pass p = ps[0];
    ASSERT_GT(p.los.t - p.aos.t, 3 * 60.0);
    ASSERT_TRUE(p.visible && p.vis_to - p.vis_from > 60);
    Pass short_vis = p;   // the same pass, seen for 20 minutes only, after its maximum
    short_vis.vis_from = p.max.t + 40;
    short_vis.vis_to = p.max.t + 60;
    auto in = [&](const Pass &q) { return ChartPassInput{q, model, 0, 5.0, MagSource::line, "MOLNIYA-LIKE 3"}; };
    chart_keep_passes({in(p), in(short_vis)}, 2, site(), t0, t0 + 360, PassRules{});
    struct Case {
        size_t n;
        double from, to, moment;
        const char *what, *moment_is;
    } cases[] = {
        {1, p.max.t - 30, p.max.t + 30, p.max.t, "the hour around the greatest elevation", "the greatest elevation"},
        {2, p.max.t + 40, p.max.t + 60, p.max.t + 50, "the visible stretch", "the middle of the visible stretch"},
    };
    auto clock = [](double t) {
        long s = std::lround((t - 420) * 60);
        s = ((s % 86400) + 86400 + 43200) % 86400;
        char buf[16];
        snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        return std::string(buf);
    };
    for (const Case &k : cases) {
        std::optional<SkyChart> c = chart_sky(k.n, std::nullopt, std::nullopt);
        ASSERT_TRUE(c);
        std::string svg = chart_sky_svg(*c);
        expect_times_of_the_list(*c, svg);
        EXPECT_NE(svg.find("Drawn: " + std::string(k.what) + ", " + clock(k.from) + " to " + clock(k.to)),
                  std::string::npos) << k.n;
        EXPECT_NE(svg.find("Sky at " + c->moment + " (local), " + k.moment_is), std::string::npos) << k.n;
        EXPECT_EQ(c->moment.substr(12), clock(k.moment)) << k.n;
        EXPECT_EQ(c->start_is, TrackEnd::stretch) << k.n;
        EXPECT_EQ(c->end_is, TrackEnd::stretch) << k.n;
        EXPECT_NE(svg.find(">drawn from " + clock(k.from) + "<"), std::string::npos) << k.n;
        EXPECT_NE(svg.find(">drawn to " + clock(k.to) + "<"), std::string::npos) << k.n;
        EXPECT_LE(c->ticks.size(), (size_t)std::ceil(k.to - k.from) + 1) << k.n;
        EXPECT_EQ(c->top_up, k.n == 1);
    }
}

// The bright stars are named, once a place: the two stars of alpha
// Centauri, always up at 34 degrees south, share one name.
TEST(ChartSky, BrightStarsNamedOnceAPlace)
{
    chart_keep_passes({input(highest())}, 1, site_at(-33.93, 18.42, 0), sky().t0, sky().t1, PassRules{});
    std::optional<SkyChart> c = chart_sky(1, read_bright_stars(sky_mag_limit), std::nullopt);
    ASSERT_TRUE(c);
    std::vector<std::string> names;
    for (const SkyStar &s : c->stars)
        if (!s.label.empty())
            names.push_back(s.label);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Rigil Kentaurus"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Acrux"), 1);
    for (const SkyStar &s : c->stars)
        EXPECT_EQ(s.label.empty(), s.mag > sky_label_limit || s.title.rfind("Alp2Cen", 0) == 0) << s.title;
    EXPECT_FALSE(c->figures_read);
}

// The stars' azimuths and elevations against skyfield's, for two sites and
// moments, each star's place read by skyfield from the catalogue itself.
TEST(ChartSky, StarsAgreeWithSkyfield)
{
    auto stars = read_bright_stars(sky_mag_limit);
    ASSERT_TRUE(stars);
    const int hrs[] = {2491, 7001, 424, 1708, 5340, 1713, 7924, 2326, 6134, 8728};
    struct Case {
        double lat, lon, height, jd;
    };
    for (Case k : {Case{40, -105.25, 1.6, 2461397.7234}, Case{-33.93, 18.42, 0.02, 2465000.1}}) {
        std::string cmd = "/usr/bin/python3 " VELMOR_SOURCE_DIR "/tests/oracle/stars_skyfield.py " +
                          bright_star_path();
        for (double v : {k.lat, k.lon, k.height, k.jd})
            cmd += " " + std::to_string(v);
        for (int hr : hrs)
            cmd += " " + std::to_string(hr);
        FILE *f = popen(cmd.c_str(), "r");
        ASSERT_TRUE(f);
        SkyAt sky(site_at(k.lat, k.lon, k.height), k.jd * xmnpda, j2000);
        int hr, seen = 0;
        double az, el;
        while (fscanf(f, "%d %lf %lf", &hr, &az, &el) == 3) {
            auto st = std::find_if(stars->begin(), stars->end(), [&](auto &s) { return s.hr == hr; });
            ASSERT_NE(st, stars->end()) << hr;
            double our_az, our_el;
            sky.azel(st->ra, st->dec, our_az, our_el);
            EXPECT_NEAR(our_el * ra2de, el, 0.05) << "HR " << hr << " at JD " << k.jd;
            EXPECT_NEAR(std::remainder(our_az * ra2de - az, 360) * std::cos(el * de2ra), 0, 0.05)
                << "HR " << hr << " at JD " << k.jd;
            seen++;
        }
        EXPECT_EQ(pclose(f), 0) << "skyfield (Debian's python3-skyfield)";
        EXPECT_EQ(seen, (int)std::size(hrs));
    }
}

// CHART FILE N: the pass number's forms, its failures, a layer whose file is
// missing, control characters from the catalogue, and PNG by the name.
TEST(ChartSky, CommandNumbersFilesAndPng)
{
    InScratch here("skycmd");
    chart_reset();
    EXPECT_EQ(run("chart a.svg 1\n"), ">NOTHING TO CHART\n>");
    chart_keep_passes({}, 0, site(), sky().t0, sky().t1, PassRules{});
    EXPECT_EQ(run("chart a.svg 1\n"), ">NOTHING TO CHART\n>");
    const auto &ps = sky().passes;
    std::vector<ChartPassInput> in;
    for (size_t i = 0; i < 3; i++)
        in.push_back(input(ps[i]));
    chart_keep_passes(in, 3, site(), sky().t0, sky().t1, PassRules{});
    for (const char *bad : {"0", "4", "-1", "+0", "201", "99999999999999999999"})
        EXPECT_EQ(run(std::string("chart a.svg ") + bad + "\n"), ">NO SUCH PASS\n>") << bad;
    for (const char *bad : {"1.5", "3X", "-", "+", "1E0"})
        EXPECT_EQ(run(std::string("chart a.svg ") + bad + "\n"), ">NOT A NUMBER: " + std::string(bad) + "\n>")
            << bad;
    EXPECT_FALSE(fs::exists("a.svg"));

    // A word after the file name is the next command.
    EXPECT_EQ(run("chart a.svg skip 1\n"), ">>");
    EXPECT_EQ(slurp("a.svg").find("among the stars"), std::string::npos);
    EXPECT_EQ(run("chart a.svg +3\nchart B.Png 003\n"), ">>>");
    std::string a = slurp("a.svg"), b = slurp("B.Png");
    EXPECT_NE(a.find("pass 3 of the list"), std::string::npos);
    EXPECT_EQ(b.substr(0, 8), "\x89PNG\r\n\x1a\n");
    Image img = decode(b);
    EXPECT_EQ(img.w, (int)chart_width);
    EXPECT_GT(img.h, (int)(chart_cy + chart_radius));
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.Png", "a.svg"})) << "no temporary file left";

    // librsvg and cairo load at the first PNG: when they cannot, the PNG is
    // refused by name and the SVG still drawn.
    render_libraries("librsvg-not-here.so.2", "libcairo.so.2");
    EXPECT_EQ(run("chart c.png 1\nchart c.svg 1\n"), ">CAN'T DRAW c.png: librsvg not found\n>>");
    EXPECT_FALSE(fs::exists("c.png"));
    EXPECT_TRUE(fs::exists("c.svg"));
    render_libraries("librsvg-2.so.2", "libcairo.so.2");
    EXPECT_EQ(run("chart c.png 1\n"), ">>");
    fs::remove("c.png");
    fs::remove("c.svg");

    // A missing catalogue: the chart without stars, with one caution line;
    // a catalogue's names cleaned of control characters.
    std::ofstream("odd.bsc") << "# a comment\n 89.2642  2.5303  2.02 \"  1Alp\x01UMi\x1b[2J\"  424\n"
                                "not a star line\n";
    set_star_paths_for_test("odd.bsc", "nowhere/constellations");
    EXPECT_EQ(run("chart c.svg 2\n"), ">CAUTION:  NO CONSTELLATIONS:  CAN'T READ nowhere/constellations\n>");
    std::string c = slurp("c.svg");
    EXPECT_TRUE(well_formed(c, "odd"));
    EXPECT_NE(c.find("<title>1AlpUMi[2J, mag 2.02</title>"), std::string::npos);
    EXPECT_EQ(c.find("class=\"constellation\""), std::string::npos);
    set_star_paths_for_test("nowhere/BSC", "");
    EXPECT_EQ(run("chart d.svg 2\n"), ">CAUTION:  NO STARS:  CAN'T READ nowhere/BSC\n>");
    EXPECT_EQ(slurp("d.svg").find("class=\"star\""), std::string::npos);
    set_star_paths_for_test("", "");

    EXPECT_EQ(run("chart nodir/x.png 1\n"), ">CAN'T WRITE FILE\n>");
    // After a RUN table, no pass has a number; a table that never rose has
    // nothing to chart.
    chart_begin_table("ORBITAL LAB", site(), 0, 1);
    chart_keep_row(0, 1.0, -0.5, true);
    EXPECT_EQ(run("chart e.svg 1\nchart e.svg\n"), ">NOTHING TO CHART\n>NOTHING TO CHART\n>");
    chart_keep_row(0.01, 1.0, 0.5, true);
    EXPECT_EQ(run("chart e.svg 1\n"), ">NO SUCH PASS\n>");
}

// A chart of one pass draws no overview track: an overview after it is the
// one drawn straight after the list, and so is the pass's chart.
TEST(ChartSky, OnePassFirstLeavesTheOverviewAsItWas)
{
    InScratch here("skyfirst");
    const auto &ps = sky().passes;
    std::vector<ChartPassInput> in;
    for (size_t i = 0; i < 3; i++)
        in.push_back(input(ps[i]));
    chart_keep_passes(in, 3, site(), sky().t0, sky().t1, PassRules{});
    EXPECT_EQ(run("chart o1.svg\nchart s1.svg 2\n"), ">>>");
    chart_keep_passes(in, 3, site(), sky().t0, sky().t1, PassRules{});
    EXPECT_EQ(run("chart s2.svg 2\nchart s3.svg 2\nchart o2.svg\n"), ">>>>");
    EXPECT_EQ(slurp("o2.svg"), slurp("o1.svg"));
    EXPECT_EQ(slurp("s2.svg"), slurp("s1.svg"));
    EXPECT_EQ(slurp("s3.svg"), slurp("s1.svg"));
}

// The rendered files stay for a look when a test fails.
struct Cleanup : testing::Environment {
    void TearDown() override
    {
        if (!testing::UnitTest::GetInstance()->Failed())
            fs::remove_all(scratch("").parent_path());
    }
};
const auto *const cleanup = testing::AddGlobalTestEnvironment(new Cleanup);

} // namespace
