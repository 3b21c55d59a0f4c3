// The transit finder against a brute force that steps the separation every
// 20 ms while the satellite is up: no approach missed and none extra, the
// moments within a step. And the event's values against their own
// definitions: the chord's ends on the limb, the centre line's point seeing
// the satellite on the body's centre, the path's edges seeing it graze the
// limb. VELMOR_TRANSIT_LONG=N adds N random orbits over two days each
// (VELMOR_TRANSIT_SEED chooses them).
#include "astro/astro.h"
#include "astro/ephem.h"
#include "passes/passes.h"
#include "chart/map.h"
#include "passes/transit.h"
#include "platform/render.h"
#include "typed_elements.h"
#include "unit_support.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double sec = 1.0 / 60;   // minutes

// A local minimum of the separation as the brute force sees it.
struct Truth {
    Body body;
    double t, sep, rate;   // moment, separation, its change per step near it
};

// Steps every 20 ms while the satellite stands within 2 degrees of MINEL,
// the body within 1 degree of it and their separation within 4 degrees of
// NEAR (checked each second: no satellite here moves so far in a second),
// and keeps each local minimum of the separation with both above
// MINEL and the separation within NEAR.
std::vector<Truth> brute(const PassTarget &tg, const Site &o, double t0, double t1, const TransitRules &r)
{
    std::vector<Truth> out;
    TransitSky eph{Ephemeris()};
    const double step = 0.02 * sec;
    for (Body b : {Body::moon, Body::sun}) {
        if (!(b == Body::moon ? r.moon : r.sun))
            continue;
        double prev2 = 10, prev1 = 10, t = t0;
        bool have = false;
        while (t <= t1) {
            TransitLook l;
            if (!transit_look(tg, o, b, t, eph, l))
                break;
            if (l.sat_el < r.minel - 2 * de2ra || l.body_el < r.minel - 1 * de2ra || l.sep > r.near + 4 * de2ra) {
                t += sec;
                prev2 = prev1 = 10;
                have = false;
                continue;
            }
            double tend = std::min(t1, t + sec);
            for (; t < tend; t += step) {
                TransitLook s;
                if (!transit_look(tg, o, b, t, eph, s))
                    break;
                if (have && prev1 < prev2 && prev1 <= s.sep) {
                    TransitLook m;
                    transit_look(tg, o, b, t - step, eph, m);
                    if (m.sat_el >= r.minel && m.body_el >= r.minel && prev1 <= r.near)
                        out.push_back({b, t - step, prev1, std::fabs(prev2 - prev1)});
                }
                prev2 = prev1;
                prev1 = s.sep;
                have = true;
            }
            t = tend + (tend == t1 ? step : 0);
        }
    }
    return out;
}

struct Case {
    const char *what;
    ElementSet el;
    Site site;
    double t0, days;
    TransitRules rules;
};

// Each brute force minimum is found, within two steps, and each event
// found is a brute force minimum, except those the steps cannot decide:
// separations within one step's change of NEAR.
void compare(const Case &c)
{
    std::optional<Sgp4Model> m = Sgp4Model::make(c.el, true);
    ASSERT_TRUE(m) << c.what;
    PassTarget tg{&*m};
    const double t1 = c.t0 + c.days * xmnpda;
    TransitSky eph{Ephemeris()};
    TransitResult res = find_transits(tg, c.site, c.t0, t1, c.rules, eph);
    std::vector<Truth> truth = brute(tg, c.site, c.t0, t1, c.rules);
    std::vector<bool> used(res.events.size(), false);
    for (const Truth &tr : truth) {
        bool found = false;
        for (size_t k = 0; k < res.events.size(); k++) {
            const TransitEvent &e = res.events[k];
            if (e.body == tr.body && std::fabs(e.t - tr.t) <= 0.04 * sec) {
                found = used[k] = true;
                EXPECT_LE(e.sep, tr.sep + 1e-9) << c.what;
            }
        }
        bool exempt = std::fabs(tr.sep - c.rules.near) <= tr.rate;
        EXPECT_TRUE(found || exempt) << c.what << ": missed the approach at " << tr.t << ", "
                                     << tr.sep * ra2de << " deg";
    }
    for (size_t k = 0; k < res.events.size(); k++) {
        const TransitEvent &e = res.events[k];
        bool exempt = std::fabs(e.sep - c.rules.near) <= e.rate * 0.04 || e.el - c.rules.minel < 0.01
                      || e.body_el - c.rules.minel < 1e-4;
        EXPECT_TRUE(used[k] || exempt) << c.what << ": extra event at " << e.t << ", " << e.sep * ra2de
                                       << " deg";
    }
    testing::Test::RecordProperty(c.what, (int)truth.size());
}

TransitRules wide(double near_deg, double minel_deg = 0)
{
    TransitRules r;
    r.near = near_deg * de2ra;
    r.minel = minel_deg * de2ra;
    return r;
}

const ElementSet station = typed_elements(51.64, 125.4, .0005, 90, 270, 15.50123456, .00029,
                                          norad_epoch("26355.5"), .00016);

TEST(Transit, FindsEveryApproachTheBruteForceFinds)
{
    const Case cases[] = {
        {"station, wide", station, site_at(40, -105, 1.6), station.epoch, 3.0, wide(70)},
        {"station, MINEL 20", station, site_at(-33.9, 18.4, 0), station.epoch + 2 * xmnpda, 0.5,
         wide(40, 20)},
        {"sun-synchronous", typed_elements(98.2, 10, .001, 30, 10, 14.2, .0001, norad_epoch("26355.5")),
         site_at(52, 0, 0), norad_epoch("26355.5"), 2.0, wide(60)},
        {"Molniya", typed_elements(63.4, 200, .72, 270, 10, 2.006, 0, norad_epoch("26355.5")),
         site_at(60, 30, 0), norad_epoch("26355.5"), 3.0, wide(50)},
    };
    for (const Case &c : cases)
        compare(c);
}

// Random orbits from low to high, over two days.
TEST(Transit, LongComparisonOfRandomOrbits)
{
    const char *n = std::getenv("VELMOR_TRANSIT_LONG");
    if (!n)
        GTEST_SKIP() << "set VELMOR_TRANSIT_LONG=N";
    const char *seed = std::getenv("VELMOR_TRANSIT_SEED");
    std::mt19937_64 rng(seed ? std::strtoull(seed, nullptr, 10) : 31);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0, count = std::atoi(n); k < count; k++) {
        double mm = 1.5 + 14.5 * u(rng);
        ElementSet el = typed_elements(180 * u(rng), 360 * u(rng), 0.2 * u(rng) * u(rng), 360 * u(rng),
                                       360 * u(rng), mm, 0.0001 * u(rng), norad_epoch("26355.5"));
        Site o = site_at(180 * u(rng) - 90, 360 * u(rng) - 180, 2 * u(rng));
        char what[64];
        snprintf(what, sizeof what, "random orbit %d", k);
        compare({what, el, o, el.epoch + 10 * u(rng) * xmnpda, 2.0, wide(5 + 30 * u(rng), 10 * u(rng))});
    }
}

// What the oracle makes of an event.
struct Oracle {
    double t, sep_arcsec, chord_s, line_km, width_km;
};

// Runs tests/oracle/transit_oracle.py on the events of one satellite, site
// and body, the body from the ephemeris's own positions (a table a second
// apart) or, with de405, from the oracle's reading of DE405.
std::vector<Oracle> oracle(const ElementSet &el, double lat, double lon, double h, Body b,
                           const std::vector<TransitEvent> &events, bool de405, Ephemeris &eph)
{
    char path[] = "/tmp/velmor-transit-XXXXXX";
    int fd = mkstemp(path);
    FILE *in = fdopen(fd, "w");
    fprintf(in, "sat %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", el.epoch / xmnpda, el.bstar, el.eo,
            el.omegao, el.xincl, el.xmo, el.xno, el.xnodeo);
    fprintf(in, "site %.17g %.17g %.17g\ndut1 %.17g\nleap 37\n", lat, lon, h, eph.dut1());
    fprintf(in, "body %s %.17g\n", b == Body::sun ? "sun" : "moon", b == Body::sun ? sun_radius_km : moon_radius_km);
    if (de405) {
        fprintf(in, "source de405 /usr/share/casacore/data/ephemerides/DE405\n");
    } else {
        std::vector<std::vector<double>> rows;
        for (const TransitEvent &e : events)
            for (int k = -120; k <= 120; k++) {
                double t = std::round(e.t * 60) / 60 + k * sec, x[3];
                EXPECT_TRUE(eph.body(b, t, x));
                rows.push_back({t / xmnpda, x[0], x[1], x[2]});
            }
        fprintf(in, "source table %zu\n", rows.size());
        for (auto &r : rows)
            fprintf(in, "%.17g %.17g %.17g %.17g\n", r[0], r[1], r[2], r[3]);
    }
    for (const TransitEvent &e : events)
        fprintf(in, "event %.17g\n", e.t / xmnpda);
    fclose(in);
    std::string cmd = std::string("/usr/bin/python3 " VELMOR_SOURCE_DIR "/tests/oracle/transit_oracle.py < ") + path;
    if (const char *keep = std::getenv("VELMOR_ORACLE_INPUT"))
        cmd += std::string(" ") + keep;
    FILE *f = popen(cmd.c_str(), "r");
    std::vector<Oracle> out;
    Oracle o;
    while (f && fscanf(f, "%lf %lf %lf %lf %lf", &o.t, &o.sep_arcsec, &o.chord_s, &o.line_km, &o.width_km) == 5)
        out.push_back(o);
    EXPECT_EQ(f ? pclose(f) : -1, 0) << "the oracle (python3-sgp4, python3-skyfield, python3-casacore)";
    unlink(path);
    return out;
}

// Two events against the oracle: one seen as a miss from a site, the same
// one seen from a site on its centre line crossing the disc.
void against_oracle(Body body, bool de405)
{
    const Site a = site_at(40, -105.25, 1.6);
    std::optional<Sgp4Model> m = Sgp4Model::make(station);
    ASSERT_TRUE(m);
    PassTarget tg{&*m};
    Ephemeris eph(0.3);
    TransitSky sky(eph);
    TransitRules r;
    r.moon = body == Body::moon, r.sun = body == Body::sun;
    r.near = 8 * de2ra, r.radius_km = 300;
    TransitResult found = find_transits(tg, a, station.epoch, station.epoch + 6 * xmnpda, r, sky);
    const TransitEvent *ev = nullptr;
    for (const TransitEvent &e : found.events)
        if (e.has_line && e.el > 20 * de2ra && !ev)
            ev = &e;
    ASSERT_TRUE(ev) << "no event with a centre line in the window";
    // From the centre line's nearest point, at the site's height.
    const double lat = ev->line_lat * ra2de, lon = ev->line_lon * ra2de;
    const Site b = site_at(lat, lon, 1.6);
    r.near = 1 * de2ra, r.radius_km = 0;
    TransitResult on = find_transits(tg, b, ev->t - 10 * sec * 60, ev->t + 10 * sec * 60, r, sky);
    ASSERT_EQ(on.events.size(), 1u);
    const TransitEvent &c = on.events[0];
    EXPECT_TRUE(c.crosses);
    struct Seen {
        const char *what;
        const TransitEvent &e;
        double lat, lon;
    };
    for (const Seen &s : {Seen{"miss", *ev, 40, -105.25}, Seen{"crossing", c, lat, lon}}) {
        std::vector<Oracle> o = oracle(station, s.lat, s.lon, 1.6, body, {s.e}, de405, eph);
        ASSERT_EQ(o.size(), 1u) << s.what;
        EXPECT_NEAR(s.e.t / xmnpda, o[0].t, 0.005 / 86400) << s.what << ": the moment, 5 ms";
        EXPECT_NEAR(s.e.sep * ra2de * 3600, o[0].sep_arcsec, 1.0) << s.what << ": the separation, 1 arcsecond";
        double chord = s.e.crosses ? (s.e.chord_to - s.e.chord_from) * 60 : 0;
        EXPECT_NEAR(chord, o[0].chord_s, 0.010) << s.what << ": the chord, 10 ms";
        ASSERT_TRUE(s.e.has_line) << s.what;
        EXPECT_NEAR(s.e.line_km, o[0].line_km, 0.020) << s.what << ": the nearest point, 20 m";
        EXPECT_NEAR(s.e.width_km, o[0].width_km, 0.01 * o[0].width_km) << s.what << ": the width, 1 %";
        char diffs[200];
        snprintf(diffs, sizeof diffs, "sep %+.3f arcsec, t %+.2f ms, chord %+.2f ms, line %+.1f m, width %+.3f %%",
                 s.e.sep * ra2de * 3600 - o[0].sep_arcsec, (s.e.t / xmnpda - o[0].t) * 864e5,
                 (chord - o[0].chord_s) * 1e3, (s.e.line_km - o[0].line_km) * 1e3,
                 (s.e.width_km / o[0].width_km - 1) * 100);
        testing::Test::RecordProperty(std::string(body == Body::sun ? "sun " : "moon ") + s.what, diffs);
    }
}

// The finder's bodies, interpolated between hourly nodes, against the
// ephemeris's positions with the frame of each moment: through whole days,
// their last hours beyond the last node, and the day that ends with the
// leap second of 2016.
TEST(Transit, SkyKeepsToTheEphemeris)
{
    TransitSky sky{Ephemeris(0.3)};
    Ephemeris exact(0.3);
    const double t0 = julday(2016, 11, 30) * xmnpda - 720.0;   // 2016 Dec 30 0h UTC
    double worst[2] = {0, 0};
    for (double t = t0; t < t0 + 3 * xmnpda; t += 1.3) {
        for (Body b : {Body::moon, Body::sun}) {
            double a[3], e[3];
            ASSERT_TRUE(sky.body(b, t, a)) << sky.reason();
            ASSERT_TRUE(exact.body_exact(b, t, e)) << exact.reason();
            double c[3] = {a[1] * e[2] - a[2] * e[1], a[2] * e[0] - a[0] * e[2], a[0] * e[1] - a[1] * e[0]};
            double sep = std::atan2(std::hypot(c[0], c[1], c[2]), a[0] * e[0] + a[1] * e[1] + a[2] * e[2]);
            worst[b == Body::sun] = std::max(worst[b == Body::sun], sep * 206264.806);
        }
    }
    EXPECT_LT(worst[0], 0.003) << "Moon";
    EXPECT_LT(worst[1], 0.003) << "Sun";
}

// The geometry alone: the body as the ephemeris gives it.
TEST(Transit, AgreesWithTheOracleOnTheEphemerisOwnBody)
{
    against_oracle(Body::moon, false);
    against_oracle(Body::sun, false);
}

// The whole reckoning: the oracle's body from DE405.
TEST(Transit, AgreesWithTheOracleOnDE405)
{
    against_oracle(Body::moon, true);
    against_oracle(Body::sun, true);
}

// The oracle's first event as its site sees it (a miss within RADIUS),
// with the path drawn around it.
MapInput drawn_event()
{
    const Site a = site_at(40, -105.25, 1.6);
    std::optional<Sgp4Model> m = Sgp4Model::make(station);
    PassTarget tg{&*m};
    TransitSky sky{Ephemeris()};
    TransitRules r;
    r.sun = false, r.near = 8 * de2ra, r.radius_km = 300;
    TransitResult found = find_transits(tg, a, station.epoch, station.epoch + 6 * xmnpda, r, sky);
    MapInput in;
    for (const TransitEvent &e : found.events)
        if (e.has_line && e.el > 20 * de2ra) {
            in = {e, {}, a, 50, "STATION \"A&B\" <1>", -420, "MST"};
            in.path = transit_path(tg, a, e, sky, map_span_s(in));
            break;
        }
    return in;
}

// The map's pixels where its parts are: the site, the nearest point on the
// centre line, a tick of each second along it, and the page elsewhere; and
// its GeoJSON: the nearest point where the event has it, the centre line
// through it.
TEST(TransitMap, DrawsThePathWhereTheEventPutsIt)
{
    const MapInput in = drawn_event();
    ASSERT_TRUE(in.ev.has_line);
    std::optional<std::string> png = svg_to_png(transit_map_svg(in));
    ASSERT_TRUE(png);
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, png->data(), png->size()));
    pi.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr));
    auto colour = [&](double x, double y) {
        size_t k = 3 * ((size_t)std::lround(y) * pi.width + (size_t)std::lround(x));
        return std::array<int, 3>{px[k], px[k + 1], px[k + 2]};
    };
    auto reddish = [](std::array<int, 3> c) { return c[0] > 150 && c[1] < 120 && c[2] < 120; };
    double x, y;
    map_pixel(in, 0, 0, x, y);
    std::array<int, 3> site = colour(x, y);
    EXPECT_TRUE(site[2] > 150 && site[0] < 100) << "the site's dot is blue";
    // The centre line at each point a second apart inside the map.
    const double half = map_half_km(in);
    int inside = 0;
    for (size_t k = 0; k < in.path.points.size(); k += 10) {
        const TransitPathPoint &p = in.path.points[k];
        if (std::fabs(p.x) > 0.9 * half || std::fabs(p.y) > 0.9 * half)
            continue;
        map_pixel(in, p.x, p.y, x, y);
        EXPECT_TRUE(reddish(colour(x, y))) << "centre line at " << p.x << ", " << p.y << " km";
        inside++;
    }
    EXPECT_GE(inside, 3);
    // Well away from the path and the site: the page.
    const TransitEvent &e = in.ev;
    map_pixel(in, -0.8 * half * std::sin(e.line_bearing + 0.5), -0.8 * half * std::cos(e.line_bearing + 0.5), x, y);
    std::array<int, 3> page = colour(x, y);
    EXPECT_TRUE(page[0] > 200 && page[1] > 200 && page[2] > 200) << "the page at " << x << ", " << y;

    std::string gj = transit_geojson(in);
    char where[64];
    snprintf(where, sizeof where, "[%.7f,%.7f]", e.line_lon * ra2de, e.line_lat * ra2de);
    EXPECT_NE(gj.find(std::string("{\"type\":\"Point\",\"coordinates\":") + where + "},\"properties\":{\"kind\":\"nearest\""),
              std::string::npos)
        << gj.substr(0, 300);
    EXPECT_NE(gj.find("\"kind\":\"centre line\""), std::string::npos);
    EXPECT_NE(gj.find("\"kind\":\"radius\""), std::string::npos);

    // Both well-formed, the name's markup and quotes escaped.
    struct Check {
        std::string text, cmd;
    };
    for (const Check &c : {Check{transit_map_svg(in), "xmllint --noout"},
                           Check{gj, "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))'"}}) {
        char path[] = "/tmp/velmor-map-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.text.data(), c.text.size()), (ssize_t)c.text.size());
        close(fd);
        EXPECT_EQ(std::system((c.cmd + " " + path).c_str()), 0) << c.cmd;
        unlink(path);
    }
}

// TRANSITS on 1 and on 5 threads prints the same bytes, and each event of
// TRANSIT of a set in the file stands in it (also run under
// ThreadSanitizer).
TEST(Transits, OneListForAnyThreadCount)
{
    const std::string head = "LAT 40 LON -105.25 HEIGHT 1.6 ZONE -0700\nOPEN " + fixture("distributed.tle")
                             + "\nNEAR 30\nSTART 2026 DEC 21 0000 STOP DEC 23 0000 ";
    run_script("DEEP\n");
    std::string one = run_script(head + "THREADS 1 TRANSITS\n");
    std::string five = run_script(head + "THREADS 5 TRANSITS\n");
    EXPECT_EQ(one, five);
    EXPECT_NE(one.find("27 transits found"), std::string::npos) << one;
    std::string own = run_script(head + "LOAD \"ISS (ZARYA)\"\nSTART 2026 DEC 21 0000 STOP DEC 23 0000 TRANSIT\n");
    run_script("DEEP NEAR 1\n");
    // Its events' blocks, but for their numbers and the name in front.
    size_t from = own.find("\n  1  ");
    ASSERT_NE(from, std::string::npos) << own;
    int seen = 0;
    for (size_t at = from + 1; at < own.size() && own.compare(at, 2, "  ") == 0; seen++) {
        size_t end = own.find("\n", at);
        std::string first = own.substr(at + 5, end - at - 5);   // after "  n  "
        EXPECT_NE(one.find(first), std::string::npos) << first;
        at = own.find("\n", own.find("elements", end)) + 1;
    }
    EXPECT_GE(seen, 1);
}

// SHOW's line of the settings, and the settings' own messages.
TEST(Transits, SettingsAndTheirLine)
{
    struct Row {
        const char *script, *printed;
    } rows[] = {
        {"BODY SUN NEAR 0.25 RADIUS 12.5\n", ">>"},
        {"NEAR 0\n", ">NEAR IS ABOVE 0 TO 90 DEGREES\n>"},
        {"NEAR 1E\n", ">NOT A NUMBER: 1E\n>"},
        {"RADIUS 1000.5\n", ">RADIUS IS 0 TO 1000 KM\n>"},
        {"BODY NONE\n", ">BODY IS MOON, SUN OR BOTH\n>"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(run_script(r.script), r.printed) << r.script;
    EXPECT_EQ(show_transit_line(), "transits  BODY SUN  NEAR 0.25  RADIUS 12.5 km");
    run_script("BODY BOTH NEAR 1 RADIUS 0\n");
    EXPECT_EQ(show_transit_line(), "transits  BODY BOTH  NEAR 1.0  RADIUS 0 km");
}

} // namespace
