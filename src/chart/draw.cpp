// Drawing a chart: the sky as a star chart held overhead, the tracks, the
// marks and the caption, through the SVG writer.
#include "chart/chart.h"

#include "output/output.h"
#include "output/svg.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Pt = SvgDoc::Pt;

// The page is white and the sky disc nearly so, which is why labels on the pass chart can be dark
// wherever they land. The chart among the stars has its own night colours further down.
const char *const page = "#ffffff";
const char *const sky = "#eef3f9";
const char *const grid = "#b4c0ce";
const char *const horizon = "#5b6b7f";
const char *const ink = "#222222";
const char *const faint = "#6b7785";
// Picked by pass number modulo the array's length, so adding or removing an entry needs no other
// change here.
const char *const palette[] = {"#d62728", "#1f5fbf", "#2a9d3a", "#8e44ad",
                               "#e67e00", "#00a0b0", "#d4358f", "#8c564b"};

constexpr double label_size = 11;
constexpr double caption_size = 13;
// 370 + 300 + 52 = 722. The compass letters have baselines up to 27 units below the circle, so the
// gap must stay larger than that.
constexpr double caption_top = chart_cy + chart_radius + 52;   // first caption baseline
constexpr double caption_line = 19;
constexpr double legend_line = 16;

// Track styles: the visible stretch heavy, sunlit thinner, shadow dashed.
SvgDoc::Stroke style(const ChartPoint &p, const char *colour)
{
    // The order of the tests matters: a visible point is also sunlit, so visible has to be asked
    // first or the heavy line would never appear.
    if (p.visible)
        return {colour, 4.5};
    if (p.sunlit)
        return {colour, 2};
    return {colour, 1.6, "5 4"};
}

// Must tell apart the same three cases as style(): draw_track groups points by this number and
// then strokes the whole group with the style of its first point.
int style_of(const ChartPoint &p)
{
    return p.visible ? 2 : p.sunlit ? 1 : 0;
}

Pt at(double az, double el)
{
    ChartXY q = chart_xy(az, el);
    return {q.x, q.y};
}

// A point r units from p, away from the chart's centre (to the right at the
// centre itself).
Pt outward(Pt p, double r)
{
    // A negative r moves the point toward the centre, which label_sky_marks relies on. Example:
    // (390, 70) with r = 12 gives (390, 58), straight up from the north point.
    double dx = p.x - chart_cx, dy = p.y - chart_cy;
    double len = std::hypot(dx, dy);
    // Near the centre the direction is undefined and len may be zero, so the division below is
    // avoided.
    if (len < 1)
        return {p.x + r, p.y};
    return {p.x + dx / len * r, p.y + dy / len * r};
}

const char *anchor_for(Pt p)
{
    // Text grows away from the centre: left of it the text ends at p, right of it the text starts
    // at p. Within 10 units of the middle line it is centred.
    return p.x < chart_cx - 10 ? "end" : p.x > chart_cx + 10 ? "start" : "middle";
}

// Text labels placed without overlapping each other: each is tried at its
// place and a few line heights above and below, and left out (the legend
// holds every time) when all of them are taken. Widths are estimated from
// the text's length.
class Labels {
public:
    // in_disc: labels stay inside the sky's disc, whose colour they are
    // chosen for.
    explicit Labels(SvgDoc &svg, bool in_disc = false) : svg_(svg), in_disc_(in_disc) {}

    // A place no label may cover: a mark of radius r at p.
    void keep_clear(Pt p, double r) { taken_.push_back({p.x - r, p.y - r, 2 * r, 2 * r}); }

    // A label that must show where it is: the compass points.
    void fixed(Pt p, const std::string &s, double size, bool bold)
    {
        // p is the middle of the baseline, so the box reaches from size above it to 2 below.
        // Nothing is tested here: the text is drawn even over a taken place, and later labels have
        // to avoid it.
        double w = 0.6 * size * (double)s.size();
        taken_.push_back({p.x - w / 2, p.y - size, w, size + 2});
        svg_.text(p, s, size, ink, "middle", bold);
    }

    // A label at p exactly, anchored as given, unless it would cover
    // another; false when it is left out.
    bool put_here(Pt p, const std::string &s, double size, const char *fill, const char *anchor)
    {
        double w = 0.6 * size * (double)s.size();
        // The first letter tells the anchors apart: "end", "start" or "middle". An anchor of any
        // other spelling would be measured as one of these.
        double left = anchor[0] == 'e' ? p.x - w : anchor[0] == 's' ? p.x : p.x - w / 2;
        Box b{left, p.y - size, w, size + 2};
        // Unlike put(), a label crossing the left or right edge is refused rather than shifted,
        // because its caller needs it exactly here or not at all.
        if (left < 0 || left + w > chart_width || !free(b))
            return false;
        taken_.push_back(b);
        svg_.text(p, s, size, fill, anchor);
        return true;
    }

    // anchor: as given, else by the side of the chart p is on.
    void put(Pt p, const std::string &s, double size = label_size, const char *fill = ink,
             const char *anchor = nullptr)
    {
        anchor = anchor ? anchor : anchor_for(p);
        // The width is taken from the bytes of the string, so a degree sign in UTF-8 counts as two
        // characters and the box comes out slightly wide.
        double w = 0.6 * size * (double)s.size(), margin = 4;
        // Pushes the anchor inward so the text keeps 4 units from the page edge. Example: 13
        // characters at size 11 are taken as 85.8 wide, so an "end" anchor goes no further left
        // than x = 89.8. Centred text is not moved.
        if (anchor[0] == 'e')
            p.x = std::max(p.x, w + margin);
        else if (anchor[0] == 's')
            p.x = std::min(p.x, chart_width - w - margin);
        double left = anchor[0] == 'e' ? p.x - w : anchor[0] == 's' ? p.x : p.x - w / 2;
        // The nearest place is tried first, then below before above. At size 11 the baseline moves
        // by 0, 12, -12, 24 and -24 units. Labels put earlier therefore get the better places, and
        // the order of calls sets their priority.
        for (double dy : {0.0, 1.0, -1.0, 2.0, -2.0}) {
            Box b{left, p.y + dy * (size + 1) - size, w, size + 2};
            if (free(b)) {
                taken_.push_back(b);
                svg_.text({p.x, p.y + dy * (size + 1)}, s, size, fill, anchor);
                return;
            }
        }
    }

private:
    // x and y are the top left corner; y grows downward as in SVG.
    struct Box {
        double x, y, w, h;
    };
    static bool overlap(const Box &a, const Box &b)
    {
        // The comparisons are strict, so boxes that only share an edge do not count as
        // overlapping.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
    bool free(const Box &b) const
    {
        // The disc is convex, so a box whose four corners are inside lies inside as a whole. The 2
        // units keep text off the horizon line.
        auto inside = [](double x, double y) { return std::hypot(x - chart_cx, y - chart_cy) < chart_radius - 2; };
        if (in_disc_ && !(inside(b.x, b.y) && inside(b.x + b.w, b.y) && inside(b.x, b.y + b.h) &&
                          inside(b.x + b.w, b.y + b.h)))
            return false;
        return std::none_of(taken_.begin(), taken_.end(), [&](const Box &t) { return overlap(t, b); });
    }
    // Held by reference: the document must outlive this object.
    SvgDoc &svg_;
    bool in_disc_;
    // Only grows, and is filled by keep_clear() too. A mark must be reserved before the labels
    // that should avoid it, since a label already written is not moved.
    std::vector<Box> taken_;
};

std::string deg(double rad)
{
    char buf[16];
    // Rounded to whole degrees. The clamp bounds the text to four characters and the degree sign,
    // which fits the buffer.
    snprintf(buf, sizeof buf, "%d\u00b0", (int)std::lround(std::clamp(rad * ra2de, -360.0, 360.0)));
    return buf;
}

// The disc of the sky in its colour, rings at 30 and 60 degrees, the zenith
// and the compass points.
struct SkyLook {
    // The colours that differ between the chart of passes and the one among the stars; the horizon
    // circle and compass ticks use the same colour in both.
    const char *fill, *rings, *ring_labels;
};
const SkyLook day_sky{sky, grid, faint};

// SVG paints in document order, so this has to run before anything else is drawn on the disc, or
// the filled circle would cover it. It also reserves the places of the compass letters.
void sky_frame(SvgDoc &svg, Labels &labels, const SkyLook &look = day_sky)
{
    Pt c{chart_cx, chart_cy};
    svg.circle(c, chart_radius, look.fill, {horizon, 1.5}, {"horizon"});
    for (double el : {30.0, 60.0}) {
        // The same linear scale as chart_xy: 30 degrees gives 300 * 60 / 90 = 200, and 60 degrees
        // gives 100. A change to the projection must be made here too.
        double r = chart_radius * (90 - el) / 90;
        svg.circle(c, r, "none", {look.rings, 1});
        svg.text({chart_cx + 4, chart_cy - r - 4}, deg(el * de2ra), 10, look.ring_labels);
    }
    svg.line({chart_cx - 5, chart_cy}, {chart_cx + 5, chart_cy}, {look.rings, 1});
    svg.line({chart_cx, chart_cy - 5}, {chart_cx, chart_cy + 5}, {look.rings, 1});
    const char *const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int i = 0; i < 8; i++) {
        // The list runs through east at 90 degrees, which chart_xy puts on the left. Even entries
        // are the four main points and get longer ticks and larger bold letters.
        double az = i * 45 * de2ra;
        Pt a = outward(at(az, 0), 0), b = outward(a, i % 2 ? 5 : 9);
        svg.line(a, b, {horizon, 1.5});
        Pt t = outward(a, 22);
        labels.fixed({t.x, t.y + 5}, points[i], i % 2 ? 12 : 16, i % 2 == 0);
    }
}

// The track as runs of one style, each run sharing its end with the next.
void draw_track(SvgDoc &svg, const std::vector<ChartPoint> &p, const char *colour)
{
    // There is no step in the loop header: i moves to j at the end, and j is at least i + 1, so it
    // always advances. A track of fewer than two points draws nothing.
    for (size_t i = 0; i + 1 < p.size();) {
        size_t j = i + 1;
        // A point's style belongs to the segment that follows it, so the run grows while the
        // segment leaving p[j] looks the same. With styles 2, 2, 0, 0 the runs are points 0 to 2
        // and points 2 to 3; the shared point leaves no gap.
        while (j + 1 < p.size() && style_of(p[j]) == style_of(p[i]))
            j++;
        std::vector<Pt> run;
        for (size_t m = i; m <= j; m++)
            run.push_back(at(p[m].az, p[m].el));
        svg.polyline(run, style(p[i], colour), {"track"});
        i = j;
    }
}

// The shapes are explained in words in the notes below the chart: circle, dot and square must stay
// in step with that text.
void draw_marks(SvgDoc &svg, const ChartTrack &k, const char *colour)
{
    Pt a = at(k.aos.az, k.aos.el), m = at(k.max.az, k.max.el), l = at(k.los.az, k.los.el);
    svg.circle(a, 4.5, page, {colour, 2});
    svg.circle(m, 4, colour, {page, 1});
    svg.rect({l.x - 4, l.y - 4}, 8, 8, page, {colour, 2});
}

// The times of AOS, greatest elevation and LOS beside their marks; with
// several satellites on the chart, the name beside the greatest elevation.
void label_marks(Labels &labels, const ChartTrack &k, const std::string &tag, bool named)
{
    // The greatest elevation comes first so that it gets the first choice of place, ahead of AOS
    // and LOS.
    for (const ChartMark *mk : {&k.max, &k.aos, &k.los}) {
        Pt t = outward(at(mk->az, mk->el), 12);
        // The 4 units lower the baseline so the text stands level with its mark. A tag looks like
        // "2: " when several passes are drawn, and is empty otherwise.
        labels.put({t.x, t.y + 4}, tag + (named && mk == &k.max ? k.name + " " : "") + mk->time);
    }
}

// Shared by the drawing and the labelling below, so that a label's distance follows the size of
// its marker.
constexpr double sun_r = 8, moon_r = 7;   // marker radii

void draw_bodies(SvgDoc &svg, Labels &labels, const ChartTrack &k)
{
    // A body below the horizon would project outside the circle, so it is neither drawn nor
    // labelled.
    if (k.sun_up) {
        Pt s = at(k.sun_az, k.sun_el);
        svg.circle(s, sun_r, "#ffcc33", {"#b38600", 1.5});
        labels.keep_clear(s, sun_r);
    }
    if (k.moon_up) {
        Pt s = at(k.moon_az, k.moon_el);
        svg.circle(s, moon_r, "#d5d9de", {"#6b7280", 1.5});
        labels.keep_clear(s, moon_r);
    }
}

// Separate from draw_bodies so that the markers of every pass can be drawn and reserved before the
// first label is placed.
void label_bodies(Labels &labels, const ChartTrack &k, const std::string &tag, const char *fill = ink)
{
    if (k.sun_up) {
        Pt s = at(k.sun_az, k.sun_el);
        labels.put({s.x, s.y - sun_r - 4}, "Sun" + tag, label_size, fill);
    }
    if (k.moon_up) {
        Pt s = at(k.moon_az, k.moon_el);
        labels.put({s.x, s.y - moon_r - 4}, "Moon" + tag, label_size, fill);
    }
}

std::string names_text(const ChartData &d)
{
    std::string s;
    // Keeps the line within the page. Seven satellites give the first five names and " and 2
    // more".
    constexpr size_t shown = 5;
    for (size_t i = 0; i < d.names.size() && i < shown; i++)
        s += (i ? ", " : "") + d.names[i];
    if (d.names.size() > shown)
        s += " and " + std::to_string(d.names.size() - shown) + " more";
    return s;
}

std::string legend_head(const ChartTrack &k, size_t i)
{
    // i counts from 0 and the legend from 1; the number matches the one in front of the labels on
    // the chart.
    std::string s = std::to_string(i + 1) + ". " + k.name + ", " + k.date;
    if (k.clipped_start)
        s += ", up at the window's start";
    if (k.clipped_end)
        s += ", still up at the window's end";
    return s;
}

// The peak magnitude as the list shows it: "*" when no standard magnitude
// is known, "~" for an estimate from the radar cross-section.
std::string mag_text(const ChartTrack &k)
{
    char mag[24];
    const char mark[2] = {mag_marker(k.mag_source), '\0'};   // a blank is left out
    // The clamp keeps the text short enough for the buffer; an infinite or undefined magnitude is
    // shown as 0.0, since clamping would not remove an undefined one. An estimate of 4.2 reads
    // "~4.2".
    snprintf(mag, sizeof mag, "%s%.1f", mark[0] == ' ' ? "" : mark,
             std::isfinite(k.peak_mag) ? std::clamp(k.peak_mag, -99.9, 99.9) : 0.0);
    return mag;
}

std::string legend_times(const ChartTrack &k)
{
    std::string s = "AOS " + k.aos.time + " at " + deg(k.aos.az) + ";  highest " + k.max.time + ", " +
                    deg(k.max.el) + " up at " + deg(k.max.az) + ";  LOS " + k.los.time + " at " + deg(k.los.az);
    if (k.visible)
        s += ";  visible " + k.vis_from + " to " + k.vis_to + ", mag " + mag_text(k);
    return s;
}

// Where the Sun and the Moon of the pass chart come from.
std::string bodies_note(const ChartData &d)
{
    // One note serves the whole chart, so a single track whose bodies came from the short theories
    // is enough to select the second text.
    bool precise = std::all_of(d.tracks.begin(), d.tracks.end(), [](const ChartTrack &k) { return k.bodies_precise; });
    return precise ? "Sun and Moon at greatest elevation, seen from the site, from JPL's ephemeris DE405."
                   : "Sun and Moon at greatest elevation, from short theories (the Moon to about 2\u00b0): "
                     "the JPL ephemeris could not be read.";
}

} // namespace

ChartXY chart_xy(double az, double el)
{
    // The distance from the centre is proportional to the angle from the zenith. Example: azimuth
    // 90 degrees, elevation 45 degrees gives r = 150 and the point (240, 370), left of the centre.
    // Nothing is clamped: a negative elevation lands outside the circle.
    double r = chart_radius * (pi / 2 - el) / (pi / 2);
    return {chart_cx - r * std::sin(az), chart_cy - r * std::cos(az)};
}

const char *chart_colour(size_t pass)
{
    // pass counts from 0; with eight colours, pass 8 has the colour of pass 0 again.
    return palette[pass % (sizeof palette / sizeof palette[0])];
}

std::string chart_svg(const ChartData &d)
{
    size_t n = d.tracks.size();
    bool many = n > 1;
    // The layout is worked out first because the document takes its height when it is made. With
    // two passes the legend starts at 722 + 76 + 8 = 806, the notes at 806 + 64 + 14 = 884, and
    // the height is 884 + 64 + 10 = 958. The factors are the numbers of lines written below and
    // must change with them.
    double legend_top = caption_top + 4 * caption_line + 8;
    double notes_top = legend_top + (double)n * 2 * legend_line + 14;
    double height = notes_top + 4 * legend_line + 10;
    SvgDoc svg(chart_width, height, page);

    svg.text({chart_width / 2, 28}, (d.table ? "Sky chart of a RUN table: " : "Sky chart of passes: ") +
             names_text(d), 16, ink, "middle", true);
    Labels labels(svg);
    sky_frame(svg, labels);
    // The first pass is drawn last, on top; labels go over every track, the
    // first pass's placed first.
    for (size_t i = n; i-- > 0;) {
        draw_track(svg, d.tracks[i].points, chart_colour(i));
        draw_marks(svg, d.tracks[i], chart_colour(i));
    }
    // Runs after every track so that the bodies lie on top, and before any label so that all their
    // places are reserved. The loop form counts down to 0 without the unsigned index wrapping.
    for (size_t i = n; i-- > 0;)
        draw_bodies(svg, labels, d.tracks[i]);
    // Satellite names are added only when the list has more than one; pass numbers only when more
    // than one track is drawn.
    for (size_t i = 0; i < n; i++) {
        std::string num = std::to_string(i + 1);
        label_marks(labels, d.tracks[i], many ? num + ": " : "", d.names.size() > 1);
        label_bodies(labels, d.tracks[i], many ? " " + num : "");
    }

    double y = caption_top;
    // Four lines, as legend_top allows for.
    for (const std::string &line : {"Site: " + d.site, "Zone: " + d.zone, "Window: " + d.window + " (local)",
                                    (d.names.size() > 1 ? "Satellites: " : "Satellite: ") + names_text(d)}) {
        svg.text({24, y}, line, caption_size, ink);
        y += caption_line;
    }
    y = legend_top;
    for (size_t i = 0; i < n; i++) {
        const ChartTrack &k = d.tracks[i];
        // The sample line is raised 4 units from the baseline to meet the middle of the text.
        svg.line({24, y - 4}, {54, y - 4}, {chart_colour(i), 4.5});
        svg.text({62, y}, legend_head(k, i), 12, ink, "start", true);
        svg.text({62, y + legend_line}, legend_times(k), 11, ink);
        y += 2 * legend_line;
    }

    y = notes_top;
    std::string kind = d.table ? "passes of the table" : "passes";
    // total counts the whole list while n counts only the tracks drawn, so the reader learns when
    // passes were left off.
    if (d.total > n)
        svg.text({24, y}, "The first " + std::to_string(n) + " of " + std::to_string(d.total) + " " + kind +
                 " are drawn; the other " + std::to_string(d.total - n) + " are not.", 12, ink);
    else if (d.total > 1)
        svg.text({24, y}, "All " + std::to_string(d.total) + " " + kind + " are drawn.", 12, ink);
    else
        svg.text({24, y}, d.table ? "The table's one pass is drawn." : "The one pass of the list is drawn.", 12, ink);
    if (d.rows_dropped)
        svg.text({24, y + legend_line}, "Rows past the first " + std::to_string(chart_max_rows) +
                 " of the table are left out (" + std::to_string(d.rows_dropped) + ").", 12, ink);
    // The lines from here have fixed places: when no rows were dropped, the line above them stays
    // blank.
    svg.text({24, y + 2 * legend_line},
             "Heavy: visible.  Thin: sunlit.  Dashed: in the Earth's shadow.  "
             "Circle: AOS.  Dot: greatest elevation.  Square: LOS.  Times are local.", 11, faint);
    svg.text({24, y + 3 * legend_line}, bodies_note(d), 11, faint);
    return svg.finish();
}

// --- one pass among the stars ---

namespace {

// Dark sky for the chart among the stars. Its text colours are light and would hardly show on the
// white page, so its labels are held inside the disc.
const char *const night = "#0f1c3a";
const SkyLook night_sky{night, "#2f4170", "#8a9bc0"};
const char *const star_ink = "#fffbea";
const char *const star_names = "#c3d0ea";
const char *const figure_ink = "#4d6499";
const char *const sky_track = "#ffb000";
const char *const sky_text = "#ffffff";

// A star's dot: from 0.7 at magnitude 5 to 4.5 for the brightest.
double star_radius(double mag)
{
    // Brighter stars have smaller magnitudes, so the radius grows as mag falls: magnitude 1.5
    // gives 0.7 + 0.55 * 3.5 = 2.625. The lower limit takes over from about magnitude 5.2.
    return std::clamp(0.7 + 0.55 * (5.0 - mag), 0.6, 4.5);
}

// A unit vector along the track's motion at a tick, on the chart.
Pt motion(const SkyTick &k)
{
    Pt a = at(k.at.az, k.at.el), b = at(k.ahead.az, k.ahead.el);
    double len = std::hypot(b.x - a.x, b.y - a.y);
    // When both places coincide on the chart there is no direction; pointing right avoids a
    // division by zero and keeps ticks and arrowhead drawable.
    return len > 0 ? Pt{(b.x - a.x) / len, (b.y - a.y) / len} : Pt{1, 0};
}

void draw_stars(SvgDoc &svg, Labels &labels, const SkyChart &c)
{
    // Figures go first so that the stars are painted over their lines.
    for (const std::vector<SkyPlace> &f : c.figures) {
        std::vector<Pt> pts;
        for (const SkyPlace &q : f)
            pts.push_back(at(q.az, q.el));
        svg.polyline(pts, {figure_ink, 1}, {"constellation"});
    }
    for (const SkyStar &s : c.stars) {
        double r = star_radius(s.mag);
        Pt p = at(s.az, s.el);
        svg.circle(p, r, star_ink, {"none", 0}, {"star", s.title});
        // Only stars with a name reserve their place. Reserving every faint star would leave too
        // little room for the times and names.
        if (!s.label.empty())
            labels.keep_clear(p, r);
    }
}

void label_stars(Labels &labels, const SkyChart &c)
{
    for (const SkyStar &s : c.stars) {
        if (s.label.empty())
            continue;
        Pt p = at(s.az, s.el);
        double r = star_radius(s.mag) + 3;
        // right of the dot, else left, above, below
        labels.put_here({p.x + r, p.y + 4}, s.label, 10, star_names, "start") ||
            labels.put_here({p.x - r, p.y + 4}, s.label, 10, star_names, "end") ||
            labels.put_here({p.x, p.y - r}, s.label, 10, star_names, "middle") ||
            labels.put_here({p.x, p.y + r + 9}, s.label, 10, star_names, "middle");
    }
}

// Ticks across the track each minute, the times on even minutes on the
// side of the centre, and an arrowhead two thirds along the way.
void draw_ticks(SvgDoc &svg, Labels &labels, const SkyChart &c)
{
    // The ticks picked by index below need at least one entry.
    if (c.ticks.empty())
        return;
    Pt top = at(c.top.az, c.top.el);
    Pt m = motion(c.ticks[c.ticks.size() / 2]);
    // (-m.y, m.x) is the normal to the motion; if it points away from the centre at the track's
    // top, side flips it. Example: top at (390, 200) moving right, m = (1, 0), gives -170, so side
    // is 1 and the normal (0, 1) points down to the centre. Chosen once, so that all times stand
    // on the same side of the track.
    double side = (top.x - chart_cx) * -m.y + (top.y - chart_cy) * m.x >= 0 ? -1 : 1;
    for (const SkyTick &k : c.ticks) {
        Pt p = at(k.at.az, k.at.el), u = motion(k), n{-u.y * side, u.x * side};
        svg.line({p.x - 5 * n.x, p.y - 5 * n.y}, {p.x + 5 * n.x, p.y + 5 * n.y}, {sky_track, 1.5});
        // put_here rather than put: a time moved up or down could seem to belong to a neighbouring
        // tick. The anchor follows the normal, so the text runs away from the track.
        if (!k.label.empty())
            labels.put_here({p.x + 16 * n.x, p.y + 16 * n.y + 4}, k.label, 10, sky_text,
                            n.x > 0.3 ? "start" : n.x < -0.3 ? "end" : "middle");
    }
    // Integer division keeps the index in range: 10 ticks give index 6, a single one gives 0.
    const SkyTick &k = c.ticks[c.ticks.size() * 2 / 3];
    Pt p = at(k.at.az, k.at.el), u = motion(k);
    // The tip lies 9 units ahead of the tick; the two rear corners lie 5 behind and 6 to either
    // side.
    svg.polygon({{p.x + 9 * u.x, p.y + 9 * u.y},
                 {p.x - 5 * u.x - 6 * u.y, p.y - 5 * u.y + 6 * u.x},
                 {p.x - 5 * u.x + 6 * u.y, p.y - 5 * u.y - 6 * u.x}},
                sky_track, {night, 1});
}

std::string end_label(TrackEnd what, bool start, const ChartMark &m)
{
    switch (what) {
    case TrackEnd::horizon: return m.time + " at the horizon";
    case TrackEnd::window: return (start ? "window start " : "window end ") + m.time;
    case TrackEnd::pass: break;
    }
    return (start ? "AOS " : "LOS ") + m.time;
}

void draw_sky_marks(SvgDoc &svg, Labels &labels, const SkyChart &c)
{
    Pt a = at(c.start.az, c.start.el), l = at(c.end.az, c.end.el);
    svg.circle(a, 5, night, {sky_track, 2});
    svg.rect({l.x - 4.5, l.y - 4.5}, 9, 9, night, {sky_track, 2});
    // Marks are reserved here, before label_sky_marks and draw_ticks write any text near them.
    labels.keep_clear(a, 5);
    labels.keep_clear(l, 5);
    // The track is placed in the sky of one moment, so its highest point need not be above the
    // horizon there.
    if (c.top_up) {
        Pt m = at(c.top.az, c.top.el);
        svg.circle(m, 4.5, sky_track, {night, 1});
        labels.keep_clear(m, 5);
    }
    if (c.peak_shown) {
        Pt q = at(c.peak.az, c.peak.el);
        svg.polygon({{q.x, q.y - 6}, {q.x + 6, q.y}, {q.x, q.y + 6}, {q.x - 6, q.y}}, sky_text, {sky_track, 1.5});
        labels.keep_clear(q, 6);
    }
}

void label_sky_marks(Labels &labels, const SkyChart &c)
{
    // Toward the centre, where the disc has room.
    auto beside = [&](const ChartMark &m, const std::string &text) {
        // The negative distance steps toward the centre, and the anchors are the reverse of
        // anchor_for, so the text runs inward too.
        Pt p = at(m.az, m.el), t = outward(p, -14);
        const char *anchor = p.x < chart_cx - 10 ? "start" : p.x > chart_cx + 10 ? "end" : "middle";
        labels.put({t.x, t.y + 4}, text, label_size, sky_text, anchor);
    };
    if (c.top_up)
        beside(c.top, "max " + c.top.time + ", " + deg(c.track.max.el));
    beside(c.start, end_label(c.start_is, true, c.start));
    beside(c.end, end_label(c.end_is, false, c.end));
    if (c.peak_shown)
        beside(c.peak, "mag " + mag_text(c.track) + " " + c.peak.time);
}

std::vector<std::string> sky_notes(const SkyChart &c)
{
    char mag[16];
    snprintf(mag, sizeof mag, "%.1f", c.mag_limit);
    // Each element is one printed line, as the SVG text is not wrapped here; the first two form a
    // single sentence and must stay together.
    std::vector<std::string> v = {
        "Each point of the track is placed by its right ascension and declination, then turned into the sky",
        "of " + c.track.max.time + ", so that it crosses the stars the satellite will cross.",
        c.stars_read ? "Stars of the Bright Star Catalogue to magnitude " + std::string(mag) +
                           (c.figures_read ? " and the constellation figures" : "") +
                           ", precessed from J2000; no refraction."
                     : "No stars: the star catalogue could not be read.",
        !c.track.moon_up          ? "The Moon is below the horizon."
        : c.track.bodies_precise ? "The Moon is drawn where it stands seen from the site, from JPL's ephemeris DE405."
                                 : "The Moon is drawn where it stands, from a short theory good to about 2\u00b0.",
    };
    // Kept apart from the star note, as either file may fail to be read without the other.
    if (!c.figures_read)
        v.push_back("No constellation figures: their file could not be read.");
    if (c.runs.empty())
        v.push_back("The track stays below the horizon of this sky.");
    v.push_back("Heavy: visible.  Thin: sunlit.  Dashed: in the Earth's shadow.  Ticks: each minute, local "
                "times on the even ones.");
    v.push_back("Circle: AOS.  Dot: greatest elevation.  Square: LOS.  Diamond: the brightest magnitude.");
    return v;
}

} // namespace

std::string chart_sky_svg(const SkyChart &c)
{
    // Made before the document because the number of notes varies and sets the height.
    std::vector<std::string> notes = sky_notes(c);
    double legend_top = caption_top + 3 * caption_line + 8;
    double notes_top = legend_top + 2 * legend_line + 14;
    double height = notes_top + (double)notes.size() * legend_line + 10;
    SvgDoc svg(chart_width, height, page);
    const ChartTrack &k = c.track;
    svg.text({chart_width / 2, 28}, k.name + " among the stars: pass " + std::to_string(c.number) + " of the list",
             16, ink, "middle", true);

    // Labels must stay in the disc here; the compass letters still stand outside it, as fixed()
    // does not test for that.
    Labels labels(svg, true);
    sky_frame(svg, labels, night_sky);
    draw_stars(svg, labels, c);
    for (const std::vector<ChartPoint> &run : c.runs)
        draw_track(svg, run, sky_track);
    draw_bodies(svg, labels, k);
    // Without a stretch above the horizon there is nothing to mark, and a note says so instead.
    // Otherwise the order gives priority: marks are reserved first, then come their labels, then
    // the minute times, and the Sun, the Moon and the star names take what room is left.
    if (!c.runs.empty()) {
        draw_sky_marks(svg, labels, c);
        label_sky_marks(labels, c);
        draw_ticks(svg, labels, c);
    }
    label_bodies(labels, k, "", sky_text);
    label_stars(labels, c);

    double y = caption_top;
    // Three lines, matching the three allowed for in legend_top.
    for (const std::string &line : {"Site: " + c.site, "Zone: " + c.zone, "Sky at " + c.moment +
                                    " (local), the greatest elevation"}) {
        svg.text({24, y}, line, caption_size, ink);
        y += caption_line;
    }
    y = legend_top;
    svg.line({24, y - 4}, {54, y - 4}, {sky_track, 4.5});
    // number counts from 1 and legend_head adds 1 to its index, so the legend shows the pass's
    // number in the list; a number of 0 would wrap around.
    svg.text({62, y}, legend_head(k, c.number - 1), 12, ink, "start", true);
    svg.text({62, y + legend_line}, legend_times(k), 11, ink);
    y = notes_top;
    for (const std::string &line : notes) {
        svg.text({24, y}, line, 11, faint);
        y += legend_line;
    }
    return svg.finish();
}
