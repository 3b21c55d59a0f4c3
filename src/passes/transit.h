// Transits: the moments when a satellite, seen from a site, passes within a
// given angle of the Moon's or the Sun's centre, with the ground path from
// which it crosses the disc. No I/O and no program-wide state, so that it
// runs on any thread. Satellite and body are treated alike: no refraction.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "astro/ephem.h"
#include "passes/passes.h"

// Along-track error of a set's prediction, km: at epoch, and its growth
// per day from epoch, for low orbits. A round figure within the published
// comparisons of such sets with precise orbits (see the README).
constexpr double along_track_km_at_epoch = 1.0;
constexpr double along_track_km_per_day = 1.5;

// The bodies and the site for the finder, one value per thread: the
// ephemeris's positions at nodes an hour apart, made a UTC day at a time
// as the finder first needs them and kept, and interpolated between (four
// nodes, Lagrange: within 0.0001" of the ephemeris inside the day, 0.001"
// in its last hour, beyond the last node; no node lies beyond the day, for
// a day may end with a leap second). So a search that walks the same
// window for many sets turns the frame once a day, not once a set.
class TransitSky {
public:
    explicit TransitSky(const Ephemeris &eph) : eph_(eph) {}
    bool ok() const { return eph_.ok(); }
    const std::string &reason() const { return eph_.reason(); }
    double dut1() const { return eph_.dut1(); }
    // As the ephemeris's, km in TEME of date; false when it cannot be had.
    bool body(Body b, double t, double out_km[3]);
    void site(const Site &o, double t, double out_km[3]) const { eph_.site(o, t, out_km); }

private:
    struct Day {
        bool ok = false;
        std::vector<double> xyz[2];   // the nodes' positions, Moon and Sun, from
                                      // the day's start
    };
    const Day &day(long d);

    Ephemeris eph_;
    std::map<long, Day> days_;
    const Day *last_ = nullptr;
    long last_day_ = 0;
};

// What TRANSIT looks for (BODY, NEAR, RADIUS, MINEL).
struct TransitRules {
    double minel = 0;              // both satellite and body at least this high, radians
    double near = 1.0 * pi / 180;  // NEAR: closest separation at most this, radians
    double radius_km = 0;          // RADIUS: or the centre line within this of the site
    bool moon = true, sun = true;  // BODY
};


// One near-transit. Moments are minutes since Julian date 0, UTC; angles radians.
struct TransitEvent {
    Body body = Body::moon;
    double t = 0;              // closest approach seen from the site
    double sep = 0;            // its separation from the body's centre
    double pa = 0;             // position angle of the satellite from the body's centre,
                               // north through east, 0 to 2pi
    double disc = 0;           // the body's angular radius seen from the site
    bool crosses = false;      // the site sees it cross the disc
    double chord_from = 0, chord_to = 0;   // when it does: the moments at the limb
    double az = 0, el = 0;     // the satellite's, seen from the site
    double range_km = 0;
    double rate = 0;           // its angular speed across the sky, radians per second
    bool sunlit = false;
    double body_az = 0, body_el = 0, sun_el = 0;
    double moon_lit = 0;       // the Moon's illuminated fraction, 0 to 1
    bool has_line = false;     // the centre line reaches the ground near the site
    double line_t = 0;         // when the centre line is nearest the site
    double line_km = 0;        // how far it is then (straight line), km
    double line_bearing = 0;   // its bearing from the site, north through east
    double line_lat = 0, line_lon = 0;   // that nearest point, geodetic, east positive
    double width_km = 0;       // the path's width across its direction there
    double line_speed = 0;     // the centre line's speed over the ground there, km/s
    double central_s = 0;      // the chord's duration seen from that point, seconds
    double age_days = 0;       // the moment less the elements' epoch, days
    double band_s = 0;         // the along-track error at that age, as time
    double band_km = 0;        // and as the path's shift across its direction
};

struct TransitResult {
    std::vector<TransitEvent> events;   // in time order
    bool ended_early = false;           // the model failed inside the window
    bool no_ephemeris = false;          // the ephemeris cannot be had: nothing searched
};

// Every near-transit of target for site o in the window [t0, t1] by the
// rules, with the body and the site from sky (the calling thread's own,
// with its DUT1). aborted, when given, is polled every few hundred
// propagations; when it returns true the search stops with what was found
// so far.
TransitResult find_transits(const PassTarget &target, const Site &o, double t0, double t1,
                            const TransitRules &rules, TransitSky &sky,
                            const std::function<bool()> &aborted = {});

// What an observer sees at moment t: the satellite and the body.
struct TransitLook {
    double sep = 0;             // angle between them, radians
    double sat_el = 0, body_el = 0;   // radians, from the site's horizon
    double range_km = 0;
};
// The look from the site at t; false when the model fails there.
bool transit_look(const PassTarget &target, const Site &o, Body b, double t, TransitSky &sky,
                  TransitLook &out);

// The path of an event on the ground around the site, for a map: points in
// km east and north of the site on its tangent plane.
struct TransitPathPoint {
    double t;                 // moment
    double x, y;              // the centre line
    double lx, ly, rx, ry;    // the path's two edges across its direction
    double lat, lon;          // the centre line's point, radians
    double llat, llon, rlat, rlon;   // the edges'
};
struct TransitPath {
    std::vector<TransitPathPoint> points;   // a tenth of a second apart from a whole
                                            // second of UTC, in time order
    // The satellite against the disc, in units of the disc's radius (east,
    // north of its centre), one a tenth of a second: seen from the site and
    // from the centre line's nearest point.
    std::vector<std::pair<double, double>> site_track, line_track;
};
// The path of ev over span_s seconds either side of its centre line's
// nearest moment (or of its closest approach, when it has no line).
TransitPath transit_path(const PassTarget &target, const Site &o, const TransitEvent &ev,
                         TransitSky &sky, double span_s = 30);
