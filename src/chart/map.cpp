// Transit maps. The ground is the site's tangent plane, km east and north;
// the inset the sky around the body, north up and east to the left, as it
// is seen, in units of the disc's radius.
#include "chart/map.h"

#include "astro/ephem.h"
#include "output/svg.h"
#include "output/transit_out.h"
#include "platform/files.h"
#include "platform/render.h"
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace {

// Turns one transit's values into an SVG page or a GeoJSON collection, and writes the result to
// disk. The map's half side is computed from the input alone, so the drawing, the pixel lookup and
// the time span agree without sharing state. For the SVG, points in km pass through a frame that
// clips and scales them to pixels, while the inset tracks, in disc radii, have their own scaling.
// The GeoJSON skips the frame and uses the latitudes and longitudes the path carries. Either text
// can go to the writer, but PNG output needs the SVG.
constexpr double page_w = 940, page_h = 690;
constexpr double map_x = 50, map_y = 70, map_side = 580;        // the map's square, px
constexpr double inset_cx = 790, inset_cy = 200, inset_r = 90;  // the disc, px
// The square reaches 1.5 * 90 = 135 px either side of the disc's centre, so it spans x 655 to 925,
// clear of the map's right edge at 630 and inside the page.
constexpr double inset_half = 1.5;                              // the inset's half side, disc radii
const char *const ink = "#202020";
const char *const grid_ink = "#d0d0d0";
const char *const line_ink = "#c02020";
const char *const edge_ink = "#e08080";
const char *const site_ink = "#2050c0";

// The texts one after another (in place of +, on which g++ 12 warns wrongly).
std::string join(std::initializer_list<std::string_view> parts)
{
    // The parts are only views: temporaries written in the braces live until the end of the
    // caller's full expression, which is long enough for this copy.
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

template <class... A> std::string fmt(const char *f, A... a)
{
    // Anything past 255 characters is cut off, so names, zones and coordinate lists go through
    // join instead. The arguments must match the printf format, a string being passed as c_str().
    char b[256];
    snprintf(b, sizeof b, f, a...);
    return b;
}

// hh:mm:ss of a moment at the offset.
std::string clock(double t, double offset)
{
    Civil c = civil_time(t, offset, 1.0 / 60);
    char b[16];
    char *e = put_clock(b, c.min);
    return std::string(b, e);
}

// A step of 1, 2 or 5 times a power of ten, so that the half side holds 2 to 5.
double grid_step(double half)
{
    // The largest power of ten not above half; the loop then takes the first multiple leaving at
    // most 5 steps. For half = 26, p is 10: steps of 2 and 5 give 13 and 5.2, too many, and 10
    // gives 2.6.
    double p = std::pow(10.0, std::floor(std::log10(half)));
    for (double m : {0.2, 0.5, 1.0, 2.0, 5.0})
        if (half / (m * p) <= 5)
            return m * p;
    return 10 * p;
}

struct Frame {
    double half;   // km
    SvgDoc::Pt px(double x, double y) const
    {
        // One scale serves both axes, so circles stay round and directions hold. With half = 30 it
        // is 580 / 60 = 9.67 px per km; the site falls at (340, 360), and y is subtracted because
        // pixels count downwards.
        double s = map_side / (2 * half);
        return {map_x + map_side / 2 + x * s, map_y + map_side / 2 - y * s};
    }
    // The part of the segment inside the square (Liang-Barsky); false when none.
    bool clip(double &x0, double &y0, double &x1, double &y1) const
    {
        double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
        // One entry for each side: west, east, south, north. A point at fraction t of the segment
        // is within side i when t * p[i] <= q[i].
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 + half, half - x0, y0 + half, half - y0};
        for (int i = 0; i < 4; i++) {
            // Parallel to this side: the segment is wholly within it or wholly beyond it, and
            // dividing by p would fail.
            if (p[i] == 0) {
                if (q[i] < 0)
                    return false;
                continue;
            }
            double r = q[i] / p[i];
            // A negative p means the segment is entering across this side, so it raises the start;
            // a positive one means leaving and lowers the end. From (20, 0) to (40, 0) with half =
            // 30, the east side gives r = 10 / 20, and the line stops at x = 30.
            if (p[i] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1)
                return false;
        }
        // The new start is held back in ax and ay because the new end is still computed from the
        // old x0 and y0.
        double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
        x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
        x0 = ax, y0 = ay;
        return true;
    }
    bool inside(double x, double y) const { return std::fabs(x) <= half && std::fabs(y) <= half; }
};

// A line through the points, drawn as its parts inside the square.
template <class Get> void clipped_line(SvgDoc &doc, const Frame &f, const std::vector<TransitPathPoint> &pts, Get get,
                                       SvgDoc::Stroke s, const SvgHook &hook)
{
    // Pixels of the stretch being built. Consecutive segments extend it, so that a dashed or
    // hooked line is one polyline and not many short ones; a lone point is dropped.
    std::vector<SvgDoc::Pt> run;
    auto flush = [&] {
        if (run.size() >= 2)
            doc.polyline(run, s, hook);
        run.clear();
    };
    for (size_t k = 1; k < pts.size(); k++) {
        auto [x0, y0] = get(pts[k - 1]);
        auto [x1, y1] = get(pts[k]);
        double cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
        if (!f.clip(cx0, cy0, cx1, cy1)) {
            flush();
            continue;
        }
        // A start moved by the clip means the line has just come in over the border, so a new
        // stretch begins there. Otherwise the start is already in the run as the previous
        // segment's end.
        if (run.empty() || cx0 != x0 || cy0 != y0) {
            flush();
            run.push_back(f.px(cx0, cy0));
        }
        run.push_back(f.px(cx1, cy1));
        // A moved end means the line left the square here; closing the stretch keeps it from being
        // joined to the place where the line next enters.
        if (cx1 != x1 || cy1 != y1)
            flush();
    }
    flush();
}

// A track across the inset, clipped to its square.
void inset_track(SvgDoc &doc, const std::vector<std::pair<double, double>> &track, SvgDoc::Stroke s, const SvgHook &h)
{
    std::vector<SvgDoc::Pt> run;
    for (auto [e, n] : track) {
        // Unlike the map's lines, these are not cut at the border: a point outside is dropped
        // whole, and the line stops at the last point inside.
        if (std::fabs(e) > inset_half || std::fabs(n) > inset_half) {
            if (run.size() >= 2)
                doc.polyline(run, s, h);
            run.clear();
            continue;
        }
        // East is subtracted since it lies to the left in the sky: e = 1 gives x = 700, the disc's
        // left edge.
        run.push_back({inset_cx - e * inset_r, inset_cy - n * inset_r});
    }
    if (run.size() >= 2)
        doc.polyline(run, s, h);
}

// The site's geodetic latitude and longitude, radians.
void site_latlon(const Site &o, double &lat, double &lon)
{
    lat = std::atan2(o.sinlat, o.coslat);
    lon = o.obslon;
}

std::string json_num(double x, int prec)
{
    // JSON has no NaN or infinity, so such a value is written as zero to keep the document
    // parseable.
    return fmt("%.*f", prec, std::isfinite(x) ? x : 0.0);
}

std::string lonlat(double lat, double lon)
{
    // Brings the longitude into -180 to 180, so 190 becomes -170. GeoJSON puts longitude first,
    // the reverse of this function's arguments.
    double d = std::remainder(lon * ra2de, 360.0);
    return join({"[", json_num(d, 7), ",", json_num(lat * ra2de, 7), "]"});
}

std::string feature(const std::string &geometry, const std::string &props)
{
    // Both texts are pasted in unchanged: geometry must be a complete JSON object, props the
    // members without their braces, with any strings already escaped.
    return join({"{\"type\":\"Feature\",\"geometry\":", geometry, ",\"properties\":{", props, "}}"});
}

} // namespace

double map_half_km(const MapInput &in)
{
    // Takes the largest need, adds 30 percent of margin with a floor of 2 km, and rounds up to a
    // whole grid step so that the outer grid lines fall on the border. A radius of 20 km with a
    // narrow path and no line gives 26, a step of 10, and so 30.
    double h = std::max(in.radius_km, 2 * in.ev.width_km);
    if (in.ev.has_line)
        h = std::max(h, in.ev.line_km + in.ev.width_km);
    h = std::max(1.3 * h, 2.0);
    double step = grid_step(h);
    return std::ceil(h / step) * step;
}

double map_span_s(const MapInput &in)
{
    // Speed in km/s; a missing or nearly zero one is replaced by 5 so that the division below
    // stays bounded.
    double v = in.ev.line_speed > 0.01 ? in.ev.line_speed : 5.0;
    // Half the map's diagonal with half as much again, over the speed, plus a second. With half =
    // 30 at 5 km/s that is about 13.7 s; the clamp bounds the path's length for very fast or very
    // slow tracks.
    return std::clamp(1.5 * map_half_km(in) * std::sqrt(2.0) / v + 1, 3.0, 300.0);
}

void map_pixel(const MapInput &in, double x_km, double y_km, double &px, double &py)
{
    // Builds the same frame as transit_map_svg from the same input; the two must stay in step or
    // places laid over the map will miss its lines.
    SvgDoc::Pt p = Frame{map_half_km(in)}.px(x_km, y_km);
    px = p.x;
    py = p.y;
}

// Later elements paint over earlier ones, so the order of the calls matters: grid first, then the
// path, then the site and its marks.
std::string transit_map_svg(const MapInput &in)
{
    const TransitEvent &ev = in.ev;
    const Frame f{map_half_km(in)};
    SvgDoc doc(page_w, page_h, "#ffffff");
    const char *body = ev.body == Body::sun ? "Sun" : "Moon";

    // Title and caption.
    std::string when = join({clock(ev.t, in.offset), in.zone.empty() ? "" : " ", in.zone});
    doc.text({map_x, 30}, join({in.name, " across the ", body, "  ", when}), 18, ink, "start", true);
    doc.text({map_x, 52},
             join({"closest ", separation_text(ev.sep), " from the centre seen from the site; ", body,
                   " from the precise ephemeris (", ephemeris_source(), ")"}),
             12, ink);

    // The grid, every step km, with its labels.
    const double step = grid_step(f.half);
    doc.rect({map_x, map_y}, map_side, map_side, "none", {ink, 1});
    // Starts at a multiple of the step so that a line passes through the site. The 1e-9 keeps the
    // last line should the summed steps land a hair beyond half.
    for (double v = -std::floor(f.half / step) * step; v <= f.half + 1e-9; v += step) {
        SvgDoc::Stroke g{grid_ink, 0.7};
        doc.line(f.px(v, -f.half), f.px(v, f.half), g);
        doc.line(f.px(-f.half, v), f.px(f.half, v), g);
        doc.text({f.px(v, -f.half).x, map_y + map_side + 14}, fmt("%g", v), 10, ink, "middle");
        doc.text({map_x - 4, f.px(0, v).y + 3}, fmt("%g", v), 10, ink, "end");
    }
    doc.text({map_x + map_side, map_y + map_side + 28}, "km east of the site; north up", 11, ink, "end");

    // The path's edges, the centre line, its ticks each second.
    const auto &pts = in.path.points;
    clipped_line(doc, f, pts, [](const TransitPathPoint &p) { return std::pair{p.lx, p.ly}; }, {edge_ink, 1.2},
                 {"edge", "path edge"});
    clipped_line(doc, f, pts, [](const TransitPathPoint &p) { return std::pair{p.rx, p.ry}; }, {edge_ink, 1.2},
                 {"edge", "path edge"});
    clipped_line(doc, f, pts, [](const TransitPathPoint &p) { return std::pair{p.x, p.y}; }, {line_ink, 2},
                 {"centre", "centre line"});
    // Taking every tenth point gives one tick a second only if the path's points are a tenth of a
    // second apart; transit_geojson counts on the same spacing.
    for (size_t k = 0; k < pts.size(); k += 10) {
        const TransitPathPoint &p = pts[k];
        if (!f.inside(p.x, p.y))
            continue;
        // The tick lies along the line from the right edge to the left one, thus across the path.
        // Where the edges coincide, or a coordinate is NaN, there is no direction and the tick is
        // left out.
        double dx = p.lx - p.rx, dy = p.ly - p.ry, len = std::hypot(dx, dy);
        if (!(len > 0))
            continue;
        SvgDoc::Pt c = f.px(p.x, p.y);
        // Seven pixels to each side whatever the path's width; dy changes sign because pixel y
        // runs downwards.
        double ux = dx / len * 7, uy = -dy / len * 7;
        doc.line({c.x - ux, c.y - uy}, {c.x + ux, c.y + uy}, {line_ink, 1.5}, {"tick", clock(p.t, in.offset)});
        // Times are in minutes, so this is the moment in whole seconds; rounding absorbs the
        // fraction's error before the test for every fifth second.
        long s = std::lround(p.t * 60);
        if (s % 5 == 0)
            doc.text({c.x + ux + 3, c.y + uy + 3}, clock(p.t, in.offset), 10, line_ink);
    }

    // The site, its RADIUS circle, the nearest point.
    SvgDoc::Pt site = f.px(0, 0);
    if (in.radius_km > 0)
        doc.circle(site, in.radius_km * map_side / (2 * f.half), "none", {site_ink, 1, "6 4"},
                   {"radius", fmt("RADIUS %g km", in.radius_km)});
    doc.circle(site, 5, site_ink, {site_ink, 1}, {"site", "site"});
    doc.text({site.x + 8, site.y - 8}, "site", 12, site_ink);
    if (ev.has_line) {
        // The bearing is in radians clockwise from north, hence sine for east and cosine for
        // north: a quarter turn puts the point due east.
        double bx = ev.line_km * std::sin(ev.line_bearing), by = ev.line_km * std::cos(ev.line_bearing);
        SvgDoc::Pt q = f.px(bx, by);
        doc.line(site, q, {site_ink, 1, "3 3"});
        doc.circle(q, 5, "none", {line_ink, 2}, {"nearest", "nearest point"});
        doc.text({q.x + 8, q.y + 16}, fmt("nearest %.2f km, %s", ev.line_km, clock(ev.line_t, in.offset).c_str()), 12,
                 line_ink);
    }

    // The inset: the disc, the tracks across it.
    doc.rect({inset_cx - inset_half * inset_r, inset_cy - inset_half * inset_r}, 2 * inset_half * inset_r,
             2 * inset_half * inset_r, "#f4f4f4", {ink, 1});
    doc.circle({inset_cx, inset_cy}, inset_r, ev.body == Body::sun ? "#ffe9a0" : "#e4e4e4", {ink, 1}, {"disc", body});
    inset_track(doc, in.path.site_track, {site_ink, 2}, {"track-site", "seen from the site"});
    inset_track(doc, in.path.line_track, {line_ink, 2, "6 3"}, {"track-line", "seen from the centre line"});
    double ty = inset_cy + inset_half * inset_r + 18;
    doc.text({inset_cx, ty}, "N up, E left", 11, ink, "middle");
    // The chord's ends are moments in minutes and need the factor of 60, whereas central_s below
    // is already in seconds.
    doc.text({inset_cx - 130, ty + 20},
             join({"from the site: ", ev.crosses ? fmt("chord %.2f s", (ev.chord_to - ev.chord_from) * 60) : "miss"}),
             12, site_ink);
    if (ev.has_line)
        doc.text({inset_cx - 130, ty + 38}, fmt("from the centre line: chord %.2f s", ev.central_s), 12, line_ink);
    doc.text({inset_cx - 130, ty + 62}, fmt("path width %.2f km", ev.width_km), 12, ink);
    doc.text({inset_cx - 130, ty + 80},
             fmt("elements %.1f days old: %.1f s, %.2f km", ev.age_days, ev.band_s, ev.band_km), 12, ink);
    doc.text({inset_cx - 130, ty + 98}, fmt("satellite el %.1f, %.0f km", ev.el * ra2de, ev.range_km), 12, ink);
    return doc.finish();
}

std::string transit_geojson(const MapInput &in)
{
    const TransitEvent &ev = in.ev;
    std::vector<std::string> feats;
    auto line = [&](auto get, const char *what) {
        // A LineString needs at least two positions, so a shorter path yields no feature at all.
        if (in.path.points.size() < 2)
            return;
        std::string c = "[";
        for (size_t k = 0; k < in.path.points.size(); k++) {
            auto [lat, lon] = get(in.path.points[k]);
            c.append(k ? "," : "").append(lonlat(lat, lon));
        }
        feats.push_back(feature(join({"{\"type\":\"LineString\",\"coordinates\":", c, "]}"}), fmt("\"kind\":\"%s\"", what)));
    };
    line([](const TransitPathPoint &p) { return std::pair{p.lat, p.lon}; }, "centre line");
    line([](const TransitPathPoint &p) { return std::pair{p.llat, p.llon}; }, "edge");
    line([](const TransitPathPoint &p) { return std::pair{p.rlat, p.rlon}; }, "edge");
    // The same points as the map's ticks, but without its clipping: the GeoJSON has no frame, so
    // the whole path is kept.
    for (size_t k = 0; k < in.path.points.size(); k += 10) {
        const TransitPathPoint &p = in.path.points[k];
        feats.push_back(feature(join({"{\"type\":\"Point\",\"coordinates\":", lonlat(p.lat, p.lon), "}"}),
                                join({"\"kind\":\"tick\",\"local_time\":\"", clock(p.t, in.offset), "\""})));
    }
    double slat, slon;
    site_latlon(in.site, slat, slon);
    feats.push_back(feature(join({"{\"type\":\"Point\",\"coordinates\":", lonlat(slat, slon), "}"}),
                            join({"\"kind\":\"site\",\"radius_km\":", json_num(in.radius_km, 3)})));
    if (in.radius_km > 0) {
        // The circle on the site's tangent plane, by the radii of curvature.
        const double a = xkmper, e2 = earth_flat * (2 - earth_flat);
        double w = 1 - e2 * std::sin(slat) * std::sin(slat);
        // rn is the radius of curvature east to west, rm the one along the meridian. A distance
        // north divided by rm is an angle of latitude; one east is divided by the radius of the
        // parallel, rn * cos(slat).
        double rn = a / std::sqrt(w), rm = a * (1 - e2) / (w * std::sqrt(w));
        std::string c = "[";
        // Steps of 5 degrees from north through east. Step 72 comes back to the start, since a
        // polygon's ring must end on its first position.
        for (int k = 0; k <= 72; k++) {
            double ang = twopi * k / 72;
            double lat = slat + in.radius_km * std::cos(ang) / rm;
            double lon = slon + in.radius_km * std::sin(ang) / (rn * std::cos(slat));
            c.append(k ? "," : "").append(lonlat(lat, lon));
        }
        feats.push_back(feature(join({"{\"type\":\"Polygon\",\"coordinates\":[", c, "]]}"}), "\"kind\":\"radius\""));
    }
    if (ev.has_line)
        feats.push_back(feature(join({"{\"type\":\"Point\",\"coordinates\":", lonlat(ev.line_lat, ev.line_lon), "}"}),
                                join({"\"kind\":\"nearest\",\"distance_km\":", json_num(ev.line_km, 3),
                                      ",\"local_time\":\"", clock(ev.line_t, in.offset), "\""})));
    std::string name(6 * in.name.size() + 2, '\0');
    name.resize((size_t)(put_json_text(name.data(), in.name) - name.data()));
    std::string out = join({"{\"type\":\"FeatureCollection\",\"name\":", name, ",\"features\":[\n"});
    for (size_t k = 0; k < feats.size(); k++)
        out.append(feats[k]).append(k + 1 < feats.size() ? ",\n" : "\n");
    return out.append("]}\n");
}

bool write_map_file(const char *file, const std::string &bytes, bool png)
{
    std::string rendered;
    // Points at whichever bytes are to be written, sparing a copy of the SVG. rendered is declared
    // outside the branch so that it outlives the pointer's use.
    const std::string *b = &bytes;
    if (png) {
        // Rendering comes before the output is opened, so a failure here never touches the file.
        std::optional<std::string> p = svg_to_png(bytes);
        if (!p)
            return false;
        rendered = std::move(*p);
        b = &rendered;
    }
    ReplacementFile out(file);
    if (!out.ok())
        return false;
    bool ok = fwrite(b->data(), 1, b->size(), out.stream()) == b->size();
    // Commit is reached only after a full write; a short one returns false without replacing the
    // file.
    return ok && out.commit();
}
