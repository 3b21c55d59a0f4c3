// Pass prediction: the stretches in which a satellite stands above a minimum
// elevation for one site, with their visible part. No I/O and no
// program-wide state, so that it runs on any thread.
#pragma once

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "astro/astro.h"
#include "sgp4/sgp4.h"

// The pass rules as values (MINEL, TWILIGHT, VISIBLE, BRIGHTER, MAGBIAS),
// and the Earth's orientation they are reduced with (DUT1).
struct PassRules {
    double minel = 0;                 // minimum elevation of a pass, radians
    double twilight = -6 * de2ra;     // the Sun's elevation at the observer at or below
                                      // which a sunlit satellite is visible, radians
    bool visible_only = false;        // keep only passes with a visible stretch
    double brighter = std::numeric_limits<double>::infinity();   // keep passes whose peak
                                      // magnitude is at most this; infinite: no limit
    double magbias = 0;               // added to every magnitude
    double dut1 = 0;                  // UT1 - UTC, seconds: the site turns with the Earth
                                      // by the sidereal angle of UT1 = UTC + dut1
};

// What a pass finder needs of one satellite.
struct PassTarget {
    const Sgp4Model *model;
    double toffs = 0;        // OFFSET: the satellite runs this late along its orbit, minutes
    double abmag = 0;        // standard magnitude
    bool mag_known = false;
};

// One moment of a pass: minutes since Julian date 0, UT; radians.
struct PassPoint {
    double t = 0, az = 0, el = 0;
};

struct Pass {
    PassPoint aos, max, los;       // rise above MINEL, greatest elevation, set
    bool clipped_start = false;    // already up at the window's start (aos is the start)
    bool clipped_end = false;      // still up at the window's end (los is the end)
    bool visible = false;          // has a visible stretch
    double vis_from = 0, vis_to = 0;   // its longest visible stretch, moments
    double peak_mag = 0;           // brightest magnitude in that stretch, MAGBIAS included
};

struct PassResult {
    std::vector<Pass> passes;      // in time order, filtered by the rules
    bool ended_early = false;      // the model failed (decay, domain) inside the window
    double end_t = 0;              // the moment it failed
    bool unsearchable = false;     // the orbit could not be followed within sample_budget()
                                   // (util/walk.h): the search stopped there
    long propagations = 0;         // the model's propagations it took
};

// Finds every pass of target for site o that overlaps the window [t0, t1]
// (moments, t0 <= t1), by the rules. Every scan step moves at least
// min_time_step on. aborted, when given, is called every few hundred
// samples; when it returns true the search stops and the
// result holds what was found so far (it may also throw). found, when given,
// receives each pass as soon as it is complete, in place of the list.
PassResult find_passes(const PassTarget &target, const Site &o, double t0, double t1,
                       const PassRules &rules, const std::function<bool()> &aborted = {},
                       const std::function<void(const Pass &)> &found = {});

// Elements are trusted for 14.0 days either side of their epoch. The whole
// days, rounded up, from epoch to the farthest moment of the window [t0, t1]
// (minutes since Julian date 0) when that is beyond; 0 within.
constexpr double trusted_days = 14.0;
long days_from_epoch(double epoch, double t0, double t1);

// What the observer sees of target at moment t: the reduction with the
// Sun's exact direction and the elements' own frame (no precession); none
// when the model fails there.
struct PassSample {
    Reduction r;
    double sun_el;     // the Sun's elevation at the observer, radians
    bool sunlit;       // r.sun_limb > 0
    bool visible;      // sunlit and sun_el at or below the twilight limit
};
bool pass_sample(const PassTarget &target, const Site &o, double t, const PassRules &rules,
                 PassSample &out);

// ORDER: how pass lists are ordered. AOS is time order; MAG puts the
// brightest peak first, EL the highest greatest elevation.
enum class PassOrder { aos, mag, el };

// A pass's place in a list under the order, smaller first, on unrounded
// values; the list's time order breaks ties. Under MAG the passes without a
// known peak (not visible, or no standard magnitude) come last.
std::pair<int, double> pass_key(const Pass &p, bool mag_known, PassOrder order);
// Puts one satellite's passes, in time order, in the order.
void order_passes(std::vector<Pass> &passes, bool mag_known, PassOrder order);
