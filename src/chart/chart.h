// Sky charts of the last pass list or RUN table: a bounded snapshot taken
// when the list is printed, drawn as an SVG polar plot by CHART.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "passes/passes.h"
#include "platform/stars.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

// One pass of a list, as its command found it.
struct ChartPassInput {
    Pass pass;
    Sgp4Model model;     // copy: the chart computes the track from it
    double toffs;        // OFFSET of that satellite, minutes
    double abmag;
    MagSource mag_source;
    std::string name;
};

// After a pass list is printed (main thread only): keeps a snapshot of the
// first passes (the caller passes at most chart_max_passes) with what the
// chart needs of the settings now; the tracks are drawn at the first CHART.
// total is the length of the whole list.
void chart_keep_passes(const std::vector<ChartPassInput> &first, size_t total, const Site &site,
                       double t0, double t1, const PassRules &rules);
// A pass of such a list before its model is made: what the snapshot takes
// at once (the names and the zone's offsets as they stand now).
struct ChartPassHead {
    Pass pass;
    std::string name;
};
// Makes the input of head i, or none when its set can no longer be read.
using ChartPassMaker = std::function<std::optional<ChartPassInput>(size_t i)>;
// The same snapshot, with the models made and the tracks drawn only when a
// CHART first asks for them: a list that no CHART follows costs little more
// than its heads. make outlives the snapshot.
void chart_keep_passes_later(const std::vector<ChartPassHead> &first, ChartPassMaker make, size_t total,
                             const Site &site, double t0, double t1, const PassRules &rules);
// A RUN table begins: its satellite's name, the site and the window
// (moments, minutes since Julian date 0, UT).
void chart_begin_table(const std::string &name, const Site &site, double t0, double t1);
// One printed row of that table: moment, azimuth and elevation (radians),
// sunlit. A cheap append; rows past chart_max_rows are counted only.
void chart_keep_row(double t, double az, double el, bool sunlit);
// CHART FILE [N]: writes the chart of the snapshot, or of its pass N among
// the stars; a file name ending in .png (any case) writes a PNG of it.
void chart();

constexpr size_t chart_max_passes = 200;     // passes a snapshot keeps
constexpr size_t chart_max_rows = 100000;    // RUN rows a snapshot keeps
constexpr size_t chart_drawn = 8;            // passes (or table passes) a chart draws

// --- the chart as values, for the writer and its tests ---

// One point of a track: radians; sunlit, and visible (sunlit with the sky
// dark enough) on the way to the next point.
struct ChartPoint {
    double az, el;
    bool sunlit, visible;
};

// A place on the sky marked with a time or a body: radians.
struct ChartMark {
    double az = 0, el = 0;
    std::string time;    // local time, hh:mm:ss
};

struct ChartTrack {
    std::string name;
    std::string date;                  // local date of AOS
    ChartMark aos, max, los;
    bool clipped_start = false, clipped_end = false;
    bool visible = false;
    std::string vis_from, vis_to;      // local times of the visible stretch
    double peak_mag = 0;
    MagSource mag_source = MagSource::none;
    bool sun_up = false, moon_up = false;
    double sun_az = 0, sun_el = 0, moon_az = 0, moon_el = 0;   // at greatest elevation
    bool bodies_precise = false;       // Sun and Moon from the JPL ephemeris, seen from the site
    std::vector<ChartPoint> points;    // AOS to LOS
};

struct ChartData {
    bool table = false;                // rows of a RUN table rather than a pass list
    std::string site;                  // "40.0000° N, 105.2500° W, 1.600 km"
    std::string zone;                  // "UTC-07:00"
    std::string window;                // local start and end
    std::string date;                  // local date of the start, "2026 DEC 23"
    std::vector<std::string> names;    // the satellites, in order of first pass
    std::vector<ChartTrack> tracks;    // the passes drawn
    size_t total = 0;                  // passes in the list (or the table)
    size_t rows_dropped = 0;           // table rows past the snapshot's bound
};

// The chart's projection, SVG user units (= pixels of a 1:1 rendering):
// the zenith at the centre, the horizon as the circle, north up, east left.
struct ChartXY {
    double x, y;
};
ChartXY chart_xy(double az, double el);
constexpr double chart_width = 780;   // the height grows with the legend
constexpr double chart_cx = 390, chart_cy = 370, chart_radius = 300;
// Track colours, "#rrggbb", by pass number modulo the palette's size.
const char *chart_colour(size_t pass);

// The chart of the snapshot the last list or table left; none (no tracks,
// total 0) before any.
ChartData chart_snapshot();
// True when that chart would have no track, found without drawing them.
bool chart_empty();
// The SVG document of a chart.
std::string chart_svg(const ChartData &d);
// Test hook: back to the empty snapshot of program start.
void chart_reset();

// --- one pass among the stars ---

// A place on the sky, radians.
struct SkyPlace {
    double az, el;
};

struct SkyStar {
    double az, el, mag;
    std::string title;   // "9Alp CMa, mag -1.46", or "HR 2671, mag 7.68"
    std::string label;   // the name written beside a bright star, else empty
};

// A tick at a whole local minute: the satellite's place, its place a little
// later (the direction of motion), and the time on even minutes.
struct SkyTick {
    SkyPlace at, ahead;
    std::string label;   // "05:12", or empty
};

// What an end of the drawn track is: AOS or LOS; where the track meets the
// chart's edge (the horizon); the window's start or end; the start or end
// of the stretch drawn of a long pass.
enum class TrackEnd { pass, horizon, window, stretch };

// The longest stretch of a pass drawn among the stars, minutes: a longer
// pass (geostationary, Molniya) is drawn over the hour around the chart's
// moment, or over its visible stretch when that is shorter.
constexpr double sky_longest_drawn = 60;

struct SkyChart {
    size_t number = 0;                 // the pass's place in its list, from 1
    std::string site, zone;
    std::string moment;                // local date and time of the sky drawn
    std::string moment_is;             // what that moment is: "the greatest elevation"
    std::string drawn;                 // the stretch drawn of a long pass, or empty for all of it
    ChartTrack track;                  // the pass as listed: times, directions, Sun and Moon
    // The track placed among the stars of that moment: its stretches above
    // the horizon, the ends of what is drawn, and the greatest elevation.
    std::vector<std::vector<ChartPoint>> runs;
    ChartMark start, end, top;
    TrackEnd start_is = TrackEnd::pass, end_is = TrackEnd::pass;
    bool top_up = false;
    std::vector<SkyTick> ticks;
    bool peak_shown = false;           // the peak magnitude's place on the chart
    ChartMark peak;
    double mag_limit = 0;
    bool stars_read = false, figures_read = false;
    std::vector<SkyStar> stars;                  // above the horizon
    std::vector<std::vector<SkyPlace>> figures;  // constellation lines above the horizon
};

// Stars drawn: the catalogue to this magnitude; labelled: to this one.
constexpr double sky_mag_limit = 5.0;
constexpr double sky_label_limit = 1.5;

// Pass n (from 1) of the snapshot's list among the stars (none, for a
// layer, when its file could not be read); none when the snapshot holds no
// such pass: a RUN table, or n outside 1 to the passes kept. aborted,
// when given, is asked now and then while the pass is walked (it may throw);
// when it answers true the chart is none.
std::optional<SkyChart> chart_sky(size_t n, const std::optional<std::vector<CatalogStar>> &stars,
                                  const std::optional<std::vector<FigureSegment>> &figures,
                                  const std::function<bool()> &aborted = {});
// The SVG document of it.
std::string chart_sky_svg(const SkyChart &c);
// Reads the star catalogue and the figures now rather than at the first
// chart among the stars, which then reads them again only if they changed
// (a fork server's children share them so).
void chart_read_sky();
// Passes of the snapshot's list that chart_sky can draw.
size_t chart_sky_passes();
