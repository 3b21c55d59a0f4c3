// The chart's snapshot of the last pass list or RUN table, and CHART.
#include "chart/chart.h"

#include "astro/ephem.h"
#include "chart/chart_detail.h"
#include "driver/driver.h"
#include "driver/internal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/render.h"
#include "platform/zone.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

constexpr double track_step = 5.0 / 60;   // moments between track points, minutes
constexpr size_t track_points_min = 24;   // points of the shortest track
constexpr size_t track_points_max = 720;  // points of the longest track

} // namespace

namespace chart_detail {

// Day numbers count from noon, hence 720 minutes back to midnight.
Local local_of(double t, double off)
{
    double s = std::floor((t + off + 720.0) * 60.0 + 0.5);
    double day = std::floor(s / 86400.0);
    return {(int32_t)std::clamp(day, -2e9, 2e9), (long)(s - day * 86400.0)};
}

std::string hms(Local l)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", l.sec / 3600, l.sec / 60 % 60, l.sec % 60);
    return buf;
}

std::string date_time(Local l)
{
    return std::string(jdstr(l.day)) + " " + hms(l);
}

// A blank name is shown as such.
std::string trimmed(const std::string &name)
{
    size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? "(no name)" : name.substr(0, end + 1);
}

double KeptZone::at(double t) const
{
    double off = steps.empty() ? 0 : steps.front().second;
    for (const auto &[from, o] : steps)
        if (t >= from)
            off = o;
    return off;
}

} // namespace chart_detail

using namespace chart_detail;

namespace {

// "UTC-07:00" (seconds shown when there are any), after the abbreviation
// when the zone has one.
std::string zone_text(double t)
{
    double off = zone_offset(t);
    long s = std::lround(std::fabs(off) * 60);
    char buf[48];
    if (s % 60)
        snprintf(buf, sizeof buf, "UTC%c%02ld:%02ld:%02ld", off < 0 ? '-' : '+', s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(buf, sizeof buf, "UTC%c%02ld:%02ld", off < 0 ? '-' : '+', s / 3600, s / 60 % 60);
    std::string abbr = zone_abbr(t);
    return abbr.empty() ? buf : abbr + " (" + buf + ")";
}

std::string site_text(const Site &o)
{
    double lat = std::atan2(o.sinlat, o.coslat) * ra2de;
    double lon = std::remainder(o.obslon, twopi) * ra2de;
    char buf[96];
    snprintf(buf, sizeof buf, "%.4f\u00b0 %c, %.4f\u00b0 %c, %.3f km", std::fabs(lat), lat < 0 ? 'S' : 'N',
             std::fabs(lon), lon < 0 ? 'W' : 'E', std::clamp(o.obsht * xkmper, -1e9, 1e9));
    return buf;
}

std::string window_text(double t0, double t1)
{
    return date_time(local_of(t0, zone_offset(t0))) + " to " + date_time(local_of(t1, zone_offset(t1)));
}

// The zone's offsets from AOS to LOS, and its text at the greatest elevation.
KeptZone keep_zone(const Pass &p)
{
    KeptZone z;
    z.steps.push_back({p.aos.t, zone_offset(p.aos.t)});
    for (double t = p.aos.t; (t = zone_next_change(t, p.los.t)) < p.los.t;)
        z.steps.push_back({t, zone_offset(t)});
    z.text = zone_text(p.max.t);
    return z;
}

// The overview's track: the samples' places on the sky.
std::vector<ChartPoint> track(const ChartPassInput &in, const Site &o, const PassRules &rules)
{
    std::vector<ChartPoint> pts;
    for (const TrackSample &s : track_samples(in, o, rules))
        pts.push_back({s.r.az, s.r.el, s.sunlit, s.visible});
    return pts;
}

// One printed RUN row, with the zone's offset at its moment.
struct Row {
    double t;      // minutes since Julian date 0, UT
    double zoff;   // local minus UT, minutes
    float az, el;  // radians
    bool sunlit;
};

enum class Kind { none, passes, table };

Kind kind = Kind::none;
ChartData kept;               // a pass list's chart, or a table's caption
KeptList list;                // the passes of that list

// What a pass list's snapshot still has to make: the models of its passes
// and the tracks drawn, at the first CHART.
struct Later {
    std::vector<KeptZone> zones;   // of each pass kept, taken with the list
    ChartPassMaker make;           // none: nothing left to make
};
Later later;

// Makes the kept passes the snapshot left for later.
void make_later()
{
    if (!later.make)
        return;
    Later l = std::move(later);
    later = Later{};
    for (size_t i = 0; i < l.zones.size(); i++)
        if (std::optional<ChartPassInput> in = l.make(i))
            list.passes.push_back({std::move(*in), std::move(l.zones[i])});
}

// Draws the overview's tracks of the kept passes, once: a chart of one
// pass among the stars needs none of them.
void make_tracks()
{
    make_later();
    if (!kept.tracks.empty())
        return;
    for (size_t i = 0; i < list.passes.size() && i < chart_drawn; i++) {
        kept.tracks.push_back(pass_track(list.passes[i], list.o, list.rules.dut1));
        kept.tracks.back().points = track(list.passes[i].in, list.o, list.rules);
    }
}
Site table_site;
double table_twilight;        // TWILIGHT when the table began, radians
double table_dut1;            // DUT1 then, seconds
std::vector<Row> rows;
size_t rows_seen;             // rows of the table, kept or not

// The table's rows cut into passes: runs of rows above the horizon whose
// moments follow at the table's step (the smallest gap between rows).
std::vector<std::pair<size_t, size_t>> table_passes()
{
    double step = INFINITY;
    for (size_t i = 1; i < rows.size(); i++) {
        double dt = std::fabs(rows[i].t - rows[i - 1].t);
        if (dt > 0)
            step = std::min(step, dt);
    }
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].el < 0)
            continue;
        bool joins = i > 0 && !runs.empty() && runs.back().second == i - 1 &&
                     std::fabs(rows[i].t - rows[i - 1].t) <= 1.5 * step;
        if (joins)
            runs.back().second = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

ChartTrack table_track(size_t from, size_t to)
{
    ChartTrack k;
    k.name = kept.names.empty() ? "" : kept.names[0];
    size_t top = from;
    for (size_t i = from; i <= to; i++) {
        if (rows[i].el > rows[top].el)
            top = i;
        double sun[3], saz, sel;
        sunpos(sun, rows[i].t);
        direction_azel(table_site, ut1_of(rows[i].t, table_dut1), sun, saz, sel);
        k.points.push_back({rows[i].az, rows[i].el, rows[i].sunlit, rows[i].sunlit && sel <= table_twilight});
    }
    auto row_mark = [](const Row &r) { return ChartMark{r.az, r.el, hms(local_of(r.t, r.zoff))}; };
    k.date = jdstr(local_of(rows[from].t, rows[from].zoff).day);
    k.aos = row_mark(rows[from]);
    k.max = row_mark(rows[top]);
    k.los = row_mark(rows[to]);
    bodies(k, table_site, rows[top].t, table_dut1);
    return k;
}

} // namespace

namespace chart_detail {

std::vector<TrackSample> track_samples(const ChartPassInput &in, const Site &o, const PassRules &rules)
{
    const Pass &p = in.pass;
    PassTarget target{&in.model, in.toffs, in.abmag, in.mag_source != MagSource::none};
    double len = p.los.t - p.aos.t;
    size_t n = std::clamp((size_t)std::ceil(std::max(len, 0.0) / track_step), track_points_min,
                          track_points_max);
    std::vector<double> ts;
    for (size_t i = 0; i <= n; i++)
        ts.push_back(p.aos.t + len * (double)i / (double)n);
    ts.push_back(p.max.t);
    if (p.visible) {
        ts.push_back(p.vis_from);
        ts.push_back(p.vis_to);
    }
    std::sort(ts.begin(), ts.end());
    ts.erase(std::unique(ts.begin(), ts.end()), ts.end());

    std::vector<TrackSample> out;
    PassSample s;
    for (size_t i = 0; i < ts.size(); i++) {
        if (ts[i] < p.aos.t || ts[i] > p.los.t || !pass_sample(target, o, ts[i], rules, s))
            continue;
        TrackSample c{ts[i], s.r, s.sunlit, s.visible};
        if (i + 1 < ts.size() && pass_sample(target, o, 0.5 * (ts[i] + ts[i + 1]), rules, s)) {
            c.sunlit = s.sunlit;
            c.visible = s.visible;
        }
        out.push_back(c);
    }
    return out;
}

void bodies(ChartTrack &k, const Site &o, double t, double dut1)
{
    Ephemeris e(dut1);
    BodySky sun, moon;
    k.bodies_precise = e.sky(Body::sun, o, t, sun) && e.sky(Body::moon, o, t, moon);
    if (k.bodies_precise) {
        k.sun_az = sun.az;
        k.sun_el = sun.el;
        k.moon_az = moon.az;
        k.moon_el = moon.el;
    } else {
        // Without the ephemeris: the short theories, from the Earth's centre.
        double v[3];
        sunpos(v, t);
        direction_azel(o, ut1_of(t, dut1), v, k.sun_az, k.sun_el);
        moonpos(v, t);
        direction_azel(o, ut1_of(t, dut1), v, k.moon_az, k.moon_el);
    }
    k.sun_up = k.sun_el > 0;
    k.moon_up = k.moon_el > 0;
}

ChartTrack pass_track(const KeptPass &kp, const Site &o, double dut1)
{
    const Pass &p = kp.in.pass;
    const KeptZone &z = kp.zone;
    auto mark = [&](const PassPoint &q) { return ChartMark{q.az, q.el, hms(local_of(q.t, z.at(q.t)))}; };
    ChartTrack k;
    k.name = trimmed(kp.in.name);
    k.date = jdstr(local_of(p.aos.t, z.at(p.aos.t)).day);
    k.aos = mark(p.aos);
    k.max = mark(p.max);
    k.los = mark(p.los);
    k.clipped_start = p.clipped_start;
    k.clipped_end = p.clipped_end;
    k.visible = p.visible;
    if (p.visible) {
        k.vis_from = hms(local_of(p.vis_from, z.at(p.vis_from)));
        k.vis_to = hms(local_of(p.vis_to, z.at(p.vis_to)));
    }
    k.peak_mag = p.peak_mag;
    k.mag_source = kp.in.mag_source;
    bodies(k, o, p.max.t, dut1);
    return k;
}

const KeptList &kept_list()
{
    make_later();
    return list;
}

} // namespace chart_detail

void chart_keep_passes_later(const std::vector<ChartPassHead> &first, ChartPassMaker make, size_t total,
                             const Site &site, double t0, double t1, const PassRules &rules)
{
    ChartData d;
    d.site = site_text(site);
    d.zone = zone_text(t0);
    d.window = window_text(t0, t1);
    d.date = jdstr(local_of(t0, zone_offset(t0)).day);
    d.total = total;
    Later l;
    for (size_t i = 0; i < first.size() && i < chart_max_passes; i++) {
        std::string nm = trimmed(first[i].name);
        if (std::find(d.names.begin(), d.names.end(), nm) == d.names.end())
            d.names.push_back(nm);
        l.zones.push_back(keep_zone(first[i].pass));
    }
    l.make = std::move(make);
    kept = std::move(d);
    list = KeptList{kept.site, site, rules, {}};
    later = std::move(l);
    kind = Kind::passes;
    rows = {};
    rows_seen = 0;
}

void chart_keep_passes(const std::vector<ChartPassInput> &first, size_t total, const Site &site,
                       double t0, double t1, const PassRules &rules)
{
    std::vector<ChartPassHead> heads;
    for (size_t i = 0; i < first.size() && i < chart_max_passes; i++)
        heads.push_back({first[i].pass, first[i].name});
    auto inputs = std::make_shared<const std::vector<ChartPassInput>>(
        first.begin(), first.begin() + (std::ptrdiff_t)heads.size());
    chart_keep_passes_later(
        heads, [inputs](size_t i) { return std::optional<ChartPassInput>((*inputs)[i]); }, total, site, t0, t1,
        rules);
}

void chart_begin_table(const std::string &name, const Site &site, double t0, double t1)
{
    kept = ChartData{};
    list = KeptList{};
    later = Later{};
    kept.table = true;
    kept.site = site_text(site);
    kept.zone = zone_text(t0);
    kept.window = window_text(std::min(t0, t1), std::max(t0, t1));
    kept.names = {trimmed(name)};
    table_site = site;
    table_twilight = current_rules().twilight;
    table_dut1 = current_rules().dut1;
    kind = Kind::table;
    rows.clear();
    rows_seen = 0;
}

void chart_keep_row(double t, double az, double el, bool sunlit)
{
    if (kind != Kind::table)
        return;
    rows_seen++;
    if (rows.size() < chart_max_rows)
        rows.push_back({t, zone_offset(t), (float)az, (float)el, sunlit});
}

bool chart_empty()
{
    if (kind == Kind::table)
        return table_passes().empty();
    return kind == Kind::none || kept_list().passes.empty();
}

ChartData chart_snapshot()
{
    if (kind != Kind::table) {
        make_tracks();
        return kept;
    }
    ChartData d = kept;
    auto runs = table_passes();
    d.total = runs.size();
    d.rows_dropped = rows_seen - rows.size();
    for (size_t i = 0; i < runs.size() && i < chart_drawn; i++)
        d.tracks.push_back(table_track(runs[i].first, runs[i].second));
    return d;
}

void chart_reset()
{
    kind = Kind::none;
    kept = ChartData{};
    list = KeptList{};
    later = Later{};
    rows = {};
    rows_seen = 0;
}

namespace {

bool png_name(const std::string &file)
{
    return file.size() >= 4 && strcasecmp(file.c_str() + file.size() - 4, ".png") == 0;
}

// A pass number as typed: digits, after a + or not; 0 when it is none.
size_t pass_number(const char *w)
{
    const char *p = w + (*w == '+');
    if (!*p || strspn(p, "0123456789") != strlen(p))
        return 0;
    size_t n = 0;
    for (; *p; p++) {
        n = n * 10 + (size_t)(*p - '0');
        if (n > chart_max_passes)
            return 0;
    }
    return n;
}

SkyLayers sky;   // the stars and figures of the last sky chart, with their files' stamps

// Pass n among the stars; each layer whose file cannot be read is left out
// with a caution line.
std::string sky_document(size_t n)
{
    if (n == 0 || n > chart_sky_passes())
        fail("NO SUCH PASS\n");
    sky = sky_layers(std::move(sky), sky_mag_limit);
    if (!sky.stars)
        printf("CAUTION:  NO STARS:  CAN'T READ %s\n", bright_star_path().c_str());
    if (!sky.figures)
        printf("CAUTION:  NO CONSTELLATIONS:  CAN'T READ %s\n", constellation_path().c_str());
    std::optional<SkyChart> c = chart_sky(n, sky.stars, sky.figures, [] {
        if (con_keyhit())
            fail(nullptr);
        return false;
    });
    if (!c)
        fail("NO SUCH PASS\n");
    return chart_sky_svg(*c);
}

// The document, or its PNG, written whole to a file beside the old one and
// renamed over it.
void write_chart(const char *file, const std::string &svg)
{
    std::string png;
    const std::string *bytes = &svg;
    if (png_name(file)) {
        if (!render_available())
            fail("CAN'T DRAW %s: librsvg not found\n", file);
        std::optional<std::string> p = svg_to_png(svg);
        if (!p)
            fail("CAN'T WRITE FILE\n");
        png = std::move(*p);
        bytes = &png;
    }
    ReplacementFile out(file);
    if (!out.ok())
        fail("CAN'T WRITE FILE\n");
    bool ok = fwrite(bytes->data(), 1, bytes->size(), out.stream()) == bytes->size();
    if (!ok || !out.commit())
        fail("CAN'T WRITE FILE\n");
}

} // namespace

void chart_read_sky()
{
    sky = sky_layers(std::move(sky), sky_mag_limit);
}

// CHART FILE [N]: a token after the file name that begins with a digit, +
// or - is the pass number; any other is the next command.
void chart()
{
    const char *file = raw_text(needarg());
    const char *number = nullptr;
    if (const char *next = tokp[1]; next && (isdigit((unsigned char)next[0]) || next[0] == '+' || next[0] == '-'))
        number = *++tokp;
    const char *digits = number ? number + (*number == '+' || *number == '-') : nullptr;
    if (digits && (!*digits || strspn(digits, "0123456789") != strlen(digits)))
        fail("NOT A NUMBER: %s\n", number);
    if (number) {
        if (chart_empty())
            fail("NOTHING TO CHART\n");
        write_chart(file, sky_document(pass_number(number)));
        return;
    }
    ChartData d = chart_snapshot();
    if (d.tracks.empty())
        fail("NOTHING TO CHART\n");
    write_chart(file, chart_svg(d));
}
