// Sky charts of the last pass list or RUN table: a bounded snapshot taken
// when the list is printed, drawn as an SVG polar plot by CHART.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "passes/passes.h"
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
// first passes (the caller passes at most chart_max_passes) with everything
// the chart needs, computed now. total is the length of the whole list.
void chart_keep_passes(const std::vector<ChartPassInput> &first, size_t total, const Site &site,
                       double t0, double t1, const PassRules &rules);
// A RUN table begins: its satellite's name, the site and the window
// (moments, minutes since Julian date 0, UT).
void chart_begin_table(const std::string &name, const Site &site, double t0, double t1);
// One printed row of that table: moment, azimuth and elevation (radians),
// sunlit. A cheap append; rows past chart_max_rows are counted only.
void chart_keep_row(double t, double az, double el, bool sunlit);
// CHART FILE: writes the chart of the snapshot.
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
    std::vector<ChartPoint> points;    // AOS to LOS
};

struct ChartData {
    bool table = false;                // rows of a RUN table rather than a pass list
    std::string site;                  // "40.0000° N, 105.2500° W, 1.600 km"
    std::string zone;                  // "UTC-07:00"
    std::string window;                // local start and end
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
// The SVG document of a chart.
std::string chart_svg(const ChartData &d);
// Test hook: back to the empty snapshot of program start.
void chart_reset();
