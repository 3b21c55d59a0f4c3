// TRANSIT and TRANSITS: the near-transits of the loaded satellite, or of
// every set of the open element file, across the Moon and the Sun in the
// run window; BODY, NEAR and RADIUS; MAP of an event of the last list.
#include "driver/driver.h"
#include "driver/dut1.h"
#include "driver/internal.h"
#include "driver/args.h"
#include "astro/astro.h"
#include "astro/ephem.h"
#include "chart/map.h"
#include "output/output.h"
#include "output/transit_out.h"
#include "passes/passes.h"
#include "passes/search.h"
#include "passes/transit.h"
#include "platform/console.h"
#include "platform/zone.h"
#include "readel/catalog.h"
#include "readel/readel.h"
#include "readel/record.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Shared state of the setters, SHOW's line and both searches. It outlives a run, so a BODY, NEAR
// or RADIUS typed once holds for later runs. near is kept in radians; setnear and
// show_transit_line convert from and to degrees.
TransitRules rules;   // BODY, NEAR, RADIUS; MINEL is the pass rules'

constexpr double near_max = 90;         // degrees
constexpr double radius_max = 1000;     // km

// An event of the last list, with what MAP needs to draw it again.
struct Kept {
    TransitEvent ev;
    TransitMeta meta;
    // TRANSIT leaves it 0. For TRANSITS it separates two entries of one file that share moment,
    // name and catalog number when the list is sorted.
    size_t index = 0;      // the set's place in the file (TRANSITS)
    // A copy of the elements, not a pointer to a model, so that MAP can still rebuild the orbit
    // after another satellite is loaded or another file opened.
    ElementSet el;
    bool deep = false;
    double toffs = 0;
};
// The site, DUT1 and radius are those of the run that made the list. MAP reads them from here, so
// a later change of settings does not move an event already listed.
struct KeptList {
    std::vector<Kept> events;
    Site site{};
    double dut1 = 0;
    double radius_km = 0;
} last;

TransitRules current_transit_rules()
{
    TransitRules r = rules;
    r.minel = current_rules().minel;
    return r;
}

// The window as PASSES takes it.
RunWindow transit_window()
{
    RunWindow w = take_window();
    // Written as a negated range so that a NaN length, for which every comparison is false, is
    // refused too.
    if (!(w.len >= 0 && w.len < 1e300))
        fail("BAD RUN WINDOW\n");
    check_window_days(w, w.min + w.len);
    return w;
}

Ephemeris ephemeris()
{
    Ephemeris eph(dut1_seconds());
    if (!eph.ok())
        fail("NO PRECISE POSITION:  %s\n", eph.reason().c_str());
    return eph;
}

// The list in the current FORMAT, on the records' stream.
void print_list(const std::string &title, bool with_name)
{
    FILE *f = record_out();
    const Format fmt = output_format();
    if (fmt == Format::Csv)
        fputs(transit_csv_header(), f);
    else if (fmt == Format::Text)
        fputs(title.c_str(), f);
    // Counts from 1 in list order, in every format. MAP takes the same number and looks up
    // events[n - 1].
    int n = 0;
    for (const Kept &k : last.events) {
        n++;
        std::string line = fmt == Format::Text
                               ? transit_text(k.ev, k.meta, n, zone_offset(k.ev.t), with_name)
                               : transit_record(k.ev, k.meta, n, fmt == Format::Json);
        fputs(line.c_str(), f);
    }
    // An empty list gives only the header in CSV and nothing at all in JSON.
    if (fmt == Format::Text && n == 0)
        fputs("no transits\n", f);
    fflush(f);
}

std::string window_title(const RunWindow &w, const std::string &what)
{
    // w.min may lie outside its day: 1500 minutes gives floor(1500 / 1440) = 1, the day after, and
    // -30 gives -1, the day before.
    int32_t day = w.day + (int32_t)std::floor(w.min / xmnpda);
    std::string title = what;
    title.append("   ").append(jdstr(day));
    if (zone_named())
        title.append(" ").append(zone_abbr(w.t));
    return title + "\n";
}

// TRANSITS' poll: a key stops it; after half a second a progress line.
struct Progress {
    unsigned polls = 0;
    bool shown = false;
    bool operator()(const SearchProgress &p)
    {
        if (con_keyhit())
            return true;
        // The first line comes at poll 50, then one at 60, 70 and so on. The key is looked at on
        // every poll, before this.
        if (++polls >= 50 && polls % 10 == 0) {
            char line[80];
            snprintf(line, sizeof line, "searching: %zu of %zu sets", p.done, p.total);
            con_status(line);
            shown = true;
        }
        return false;
    }
};

// One worker's events, with their sets.
struct Found {
    std::vector<Kept> events;
};

// SEARCH's closing line, of transits.
std::string closing_line(const SearchResult &res, size_t found)
{
    char counts[160];
    snprintf(counts, sizeof counts, "%zu sets searched; %zu transits found; %zu refused; %zu ended early",
             res.searched, found, res.refused + res.unreadable, res.ended_early);
    std::string line = counts;
    if (res.deep_left_out)
        line += "; " + std::to_string(res.deep_left_out) + " deep-space sets left out (DEEP is off)";
    if (res.stale)
        line += "; " + std::to_string(res.stale) + " sets over 14 days from epoch";
    return line + "\n";
}

// The map file's kind by its name.
bool ends_with(const char *file, const char *ext)
{
    // The length is compared first, since file + n - e would point before the name when it is
    // shorter than the extension. Case is ignored, so A.PNG counts as .png.
    size_t n = strlen(file), e = strlen(ext);
    return n >= e && strcasecmp(file + n - e, ext) == 0;
}

} // namespace

std::string show_transit_line()
{
    const char *body = rules.moon && rules.sun ? "BOTH" : rules.moon ? "MOON" : "SUN";
    // NEAR to a tenth as typed, more digits only where it has them.
    double near = rules.near * ra2de;
    char deg[32];
    // The tolerance absorbs the rounding of degrees to radians and back. For 0.5, near * 10 is 5
    // and "%.1f" prints 0.5; for 0.25 it is 2.5, half a unit from a whole number, so "%g" prints
    // 0.25.
    snprintf(deg, sizeof deg, std::fabs(near * 10 - std::round(near * 10)) < 1e-9 ? "%.1f" : "%g", near);
    char line[96];
    snprintf(line, sizeof line, "transits  BODY %s  NEAR %s  RADIUS %g km", body, deg, rules.radius_km);
    return line;
}

void setbody()
{
    const char *w = needarg();
    if (strcmp(w, "MOON") == 0)
        rules.moon = true, rules.sun = false;
    else if (strcmp(w, "SUN") == 0)
        rules.moon = false, rules.sun = true;
    else if (strcmp(w, "BOTH") == 0)
        rules.moon = rules.sun = true;
    else
        fail("BODY IS MOON, SUN OR BOTH\n");
}

void setnear()
{
    double v = number_arg();
    if (!(v > 0 && v <= near_max))
        fail("NEAR IS ABOVE 0 TO 90 DEGREES\n");
    rules.near = v * de2ra;
}

void setradius()
{
    double v = number_arg();
    if (!(v >= 0 && v <= radius_max))
        fail("RADIUS IS 0 TO 1000 KM\n");
    rules.radius_km = v;
}

void transit()
{
    // Cleared before any check, so a run that fails early leaves it false; it is set again only
    // from a list that has events.
    pflag = false;
    if (xno == 0)
        fail("NO ELEMENTS\n");
    RunWindow w = transit_window();
    const Sgp4Model &model = current_model();
    const SatRecord sat = current_satellite();
    Ephemeris eph = ephemeris();
    long days = days_from_epoch(nominal_epoch(), w.t, w.t + w.len);
    if (!deep_model() && DeepSpace::applies(sat.el))
        printf("CAUTION:  DEEP-SPACE SET; DEEP IS OFF\n");
    if (days > 0)
        printf("CAUTION:  ELEMENTS %ld DAYS FROM EPOCH\n", days);

    // The toffs used here is also stored with each event, so that MAP follows the same path.
    // TRANSITS uses and stores 0.
    PassTarget target{&model, toffs, sat.abmag, sat.mag_known()};
    TransitSky sky(eph);
    TransitResult r = find_transits(target, site(), w.t, w.t + w.len, current_transit_rules(), sky, [] {
        if (con_keyhit())
            fail(nullptr);
        return false;
    });
    // Tested before the list is replaced: without an ephemeris, or after a key, the previous list
    // stays available to MAP.
    if (r.no_ephemeris)
        fail("NO PRECISE POSITION:  %s\n", eph.reason().c_str());
    last = {};
    last.site = site();
    last.dut1 = eph.dut1();
    last.radius_km = rules.radius_km;
    for (const TransitEvent &e : r.events)
        last.events.push_back({e, {sat.name, sat.catalog}, 0, model.elements(), model.is_deep(), toffs});
    // Printed before the ended_early test, so events found before the elements gave out are shown
    // and can still be mapped.
    print_list(window_title(w, name), false);
    pflag = !r.events.empty();
    if (r.ended_early)
        fail("ELEMENTS OUT OF RANGE\n");
    // No argument was read, so the token pointer steps back, as TRACK does when no time is given.
    tokp--;
}

void transits()
{
    pflag = false;
    std::shared_ptr<const Catalog> cat = catalog_snapshot();
    if (!cat)
        fail("NO ELEMENTS\n");
    RunWindow w = transit_window();
    Ephemeris eph = ephemeris();

    SearchRequest req;
    req.site = site();
    req.t0 = w.t;
    req.t1 = w.t + w.len;
    req.rules = current_rules();
    req.threads = search_threads();
    req.deep = deep_model();
    const TransitRules tr = current_transit_rules();
    // One slot per worker, here and in skies: worker k touches only found[k] and skies[k], so
    // visit needs no lock.
    std::vector<Found> found(req.threads);
    std::vector<TransitSky> skies(req.threads, TransitSky(eph));
    req.visit = [&](unsigned k, size_t index, const SatRecord &rec, const Sgp4Model &model,
                    const std::function<bool()> &aborted) {
        PassTarget target{&model, 0, 0, false};
        TransitResult r = find_transits(target, req.site, req.t0, req.t1, tr, skies[k], aborted);
        for (const TransitEvent &e : r.events)
            found[k].events.push_back({e, {rec.name, rec.catalog}, index, model.elements(), model.is_deep(), 0});
        return r.ended_early;
    };
    Progress progress;
    // Passed by reference because a copied Progress would keep its own shown flag, and the status
    // line would not be cleared below.
    SearchResult res = search_catalog(*cat, req, std::ref(progress));
    if (progress.shown)
        con_status(nullptr);
    if (res.aborted)
        fail(nullptr);
    if (res.no_reader)
        fail("CAN'T READ THE ELEMENT FILE\n");

    // One list in a total order, the same for any thread count.
    last = {};
    last.site = req.site;
    last.dut1 = eph.dut1();
    last.radius_km = tr.radius_km;
    for (Found &f : found)
        for (Kept &k : f.events)
            last.events.push_back(std::move(k));
    // Workers finish in varying order, so every key counts. Time comes first; index parts
    // duplicate entries, and body parts a Moon and a Sun event of one set at the same moment.
    std::sort(last.events.begin(), last.events.end(), [](const Kept &a, const Kept &b) {
        return std::tie(a.ev.t, a.meta.name, a.meta.catalog, a.index, a.ev.body)
             < std::tie(b.ev.t, b.meta.name, b.meta.catalog, b.index, b.ev.body);
    });
    print_list(window_title(w, "catalog transits"), true);
    printf("%s", closing_line(res, last.events.size()).c_str());
    pflag = !last.events.empty();
    tokp--;
}

// MAP <file> [<n>]: a token after the file name that begins with a digit is
// the event's number (1 at start).
void transit_map()
{
    const char *file = raw_text(needarg());
    size_t n = 1;
    // Looks one token ahead without taking it; a token that does not begin with a digit is left
    // unread and n stays 1.
    if (const char *next = tokp[1]; next && isdigit((unsigned char)next[0])) {
        ++tokp;
        n = 0;
        for (const char *p = next; *p; p++) {
            // The limit is tested before each multiplication, so n never exceeds 10000009 and
            // cannot overflow. A token such as 12x fails here as well.
            if (!isdigit((unsigned char)*p) || n > 1000000)
                fail("NO SUCH TRANSIT\n");
            n = n * 10 + (size_t)(*p - '0');
        }
    }
    if (last.events.empty())
        fail("NO TRANSITS TO MAP\n");
    if (n < 1 || n > last.events.size())
        fail("NO SUCH TRANSIT\n");
    const Kept &k = last.events[n - 1];
    std::optional<Sgp4Model> model = Sgp4Model::make(k.el, k.deep);
    if (!model)
        fail("ELEMENTS OUT OF RANGE\n");
    TransitSky sky{Ephemeris(last.dut1)};
    PassTarget target{&*model, k.toffs, 0, false};
    MapInput in{k.ev, {}, last.site, last.radius_km, k.meta.name, zone_offset(k.ev.t), zone_abbr(k.ev.t)};
    // The path is filled in second because map_span_s needs the rest of the input to tell how many
    // seconds the path must cover.
    in.path = transit_path(target, last.site, k.ev, sky, map_span_s(in));
    // Any ending but .geojson gets SVG text; for .png the flag to write_map_file tells it so.
    std::string bytes = ends_with(file, ".geojson") ? transit_geojson(in) : transit_map_svg(in);
    if (!write_map_file(file, bytes, ends_with(file, ".png")))
        fail("CAN'T WRITE FILE\n");
}
