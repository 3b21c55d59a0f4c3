// Transit lists' forms.
#include "output/transit_out.h"

#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Turns one transit event and its satellite's details into text, either as an indented block for
// reading or as one CSV or JSON record. The block takes its angles through deg and its other
// quantities through fin, so a value that is not finite prints as zero, and its times come from
// local_time. The record passes its numbers through exact and its moments through iso_ms, in UTC.
// Its fields are appended in a fixed order that the CSV header has to match. Nothing is kept
// between calls.
const char *body_word(Body b)
{
    return b == Body::sun ? "SUN" : "MOON";
}

// hhmm:ss.s of a local moment, and its civil day.
std::string local_time(double t, double offset, int32_t *day = nullptr)
{
    // The third argument is a tenth of a second in minutes, the same unit the digits are cut to
    // below.
    Civil c = civil_time(t, offset, 0.1 / 60);
    long tenths = std::lround(c.min * 600);
    // Held to 23:59:59.9, so the hour cannot print as 24. A minute of day of 754.5 gives 452700
    // tenths and prints as 1234:30.0.
    tenths = tenths < 0 ? 0 : tenths > 863999 ? 863999 : tenths;
    if (day)
        *day = c.day;
    char b[16];
    snprintf(b, sizeof b, "%02ld%02ld:%02ld.%ld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    return b;
}

// printf into a string; numbers that are not finite never reach it.
template <class... A> std::string fmt(const char *f, A... a)
{
    // snprintf cuts a longer result to 255 characters instead of overrunning. Strings must come in
    // as C strings, since the arguments go through C varargs.
    char b[256];
    snprintf(b, sizeof b, f, a...);
    return b;
}

double deg(double rad)
{
    return std::isfinite(rad) ? rad * ra2de : 0.0;
}

double fin(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

// The shortest text that reads back as x; 0 for a value that is not finite.
std::string exact(double x)
{
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, fin(x));
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    return std::string(b, r.ptr);
}

// A UTC moment, ISO 8601 to the millisecond.
std::string iso_ms(double t)
{
    Civil c = civil_time(t, 0, 1.0 / 60000);
    char date[date_len_max];
    char *e = put_iso_date(date, c.day);
    long ms = std::lround(c.min * 60000);
    ms = ms < 0 ? 0 : ms > 86399999 ? 86399999 : ms;
    return std::string(date, e) + fmt("T%02ld:%02ld:%02ld.%03ldZ", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string quoted(const std::string &s, bool json)
{
    std::string buf(6 * s.size() + 2, '\0');
    char *e = json ? put_json_text(buf.data(), s) : put_csv_text(buf.data(), s);
    buf.resize((size_t)(e - buf.data()));
    return buf;
}

std::string trimmed(const std::string &name)
{
    size_t end = name.find_last_not_of(" \t");
    // A name of blanks only, or an empty one, gives an empty string; leading blanks stay.
    return name.substr(0, end == std::string::npos ? 0 : end + 1);
}

} // namespace

std::string separation_text(double rad)
{
    double as = fin(rad) * ra2de * 3600;
    // The limit is 59.95 rather than 60 because one decimal would round anything above it to 60.0
    // arcseconds. So 59.9 stays in arcseconds, while 59.97 prints as 1.0 arcminutes.
    if (as < 59.95)
        return fmt("%.1f\"", as);
    return fmt("%.1f'", as / 60);
}

std::string transit_text(const TransitEvent &e, const TransitMeta &m, int n, double offset, bool with_name)
{
    int32_t day;
    // This call also sets day, so it must come before jdstr uses it.
    std::string when = local_time(e.t, offset, &day);
    std::string out = fmt("%3d  ", n);
    if (with_name)
        out += fmt("%-24s ", trimmed(m.name).substr(0, 24).c_str());
    out += fmt("%-11s %s  %-4s %7s  PA %3.0f  ", jdstr(day), when.c_str(), body_word(e.body),
               separation_text(e.sep).c_str(), deg(e.pa));
    // Chord moments are in minutes, hence the factor 60 for seconds. They print without a date,
    // even where the chord runs past midnight.
    if (e.crosses)
        out += fmt("chord %.2f s  %s-%s\n", fin((e.chord_to - e.chord_from) * 60), local_time(e.chord_from, offset).c_str(),
                   local_time(e.chord_to, offset).c_str());
    else
        out += "miss\n";
    const char *pad = "     ";
    out += fmt("%ssatellite  az %5.1f  el %4.1f  %.0f km  %.2f deg/s  %s\n", pad, deg(e.az), deg(e.el),
               fin(e.range_km), deg(e.rate), e.sunlit ? "sunlit" : "in shadow");
    // For the Sun, body_el already is the Sun's elevation; only the Moon's line adds sun_el.
    if (e.body == Body::sun)
        out += fmt("%ssky        sun el %4.1f  disc %s  moon %.0f%% lit\n", pad, deg(e.body_el),
                   separation_text(e.disc).c_str(), fin(e.moon_lit) * 100);
    else
        out += fmt("%ssky        moon el %4.1f  disc %s  %.0f%% lit  sun el %5.1f\n", pad, deg(e.body_el),
                   separation_text(e.disc).c_str(), fin(e.moon_lit) * 100, deg(e.sun_el));
    if (e.has_line)
        out += fmt("%scentre     %.2f km at %03.0f  %s  width %.2f km  chord there %.2f s\n", pad, fin(e.line_km),
                   deg(e.line_bearing), local_time(e.line_t, offset).c_str(), fin(e.width_km), fin(e.central_s));
    else
        out += fmt("%scentre     does not reach the ground\n", pad);
    out += fmt("%selements   %.1f days from epoch: within %.1f s, %.2f km across the path\n", pad, fin(e.age_days),
               fin(e.band_s), fin(e.band_km));
    return out;
}

const char *transit_csv_header()
{
    // The names must keep the order of the key calls in transit_record, as CSV rows carry no names
    // of their own.
    return "n,name,catalog,body,utc,sep_arcsec,pa,disc_arcsec,crosses,chord_s,chord_from,chord_to,"
           "az,el,range_km,rate_deg_s,sunlit,body_az,body_el,sun_el,moon_lit,"
           "line_utc,line_km,line_bearing,line_lat,line_lon,width_km,line_chord_s,"
           "age_days,band_s,band_km\n";
}

std::string transit_record(const TransitEvent &e, const TransitMeta &m, int n, bool json)
{
    std::string o;
    bool first = true;
    // Starts each field: JSON gets its opening brace or a comma and then the name, CSV just the
    // separating comma.
    auto key = [&](const char *k) {
        if (json)
            o += first ? fmt("{\"%s\":", k) : fmt(",\"%s\":", k);
        else if (!first)
            o += ',';
        first = false;
    };
    auto num = [&](const char *k, double v) {
        key(k);
        o += exact(v);
    };
    // Puts v in without escaping, so it suits only fixed words and timestamps; the satellite's
    // name goes through quoted instead.
    auto text = [&](const char *k, const std::string &v) {
        key(k);
        o += json ? "\"" + v + "\"" : v;
    };
    auto flag = [&](const char *k, bool v) {
        key(k);
        o += v ? "true" : "false";
    };
    // In CSV the field is empty but its comma is still written, so later columns keep their
    // places.
    auto none = [&](const char *k) {
        key(k);
        o += json ? "null" : "";
    };
    key("n");
    o += std::to_string(n);
    key("name");
    o += quoted(trimmed(m.name), json);
    key("catalog");
    o += m.catalog >= 0 ? std::to_string(m.catalog) : (json ? "null" : "");
    text("body", e.body == Body::sun ? "sun" : "moon");
    text("utc", iso_ms(e.t));
    num("sep_arcsec", e.sep * ra2de * 3600);
    num("pa", e.pa * ra2de);
    num("disc_arcsec", e.disc * ra2de * 3600);
    flag("crosses", e.crosses);
    // Both branches write the same three fields, which keeps every record the same width.
    if (e.crosses) {
        num("chord_s", (e.chord_to - e.chord_from) * 60);
        text("chord_from", iso_ms(e.chord_from));
        text("chord_to", iso_ms(e.chord_to));
    } else {
        none("chord_s");
        none("chord_from");
        none("chord_to");
    }
    num("az", e.az * ra2de);
    num("el", e.el * ra2de);
    num("range_km", e.range_km);
    num("rate_deg_s", e.rate * ra2de);
    flag("sunlit", e.sunlit);
    num("body_az", e.body_az * ra2de);
    num("body_el", e.body_el * ra2de);
    num("sun_el", e.sun_el * ra2de);
    num("moon_lit", e.moon_lit);
    if (e.has_line) {
        text("line_utc", iso_ms(e.line_t));
        num("line_km", e.line_km);
        num("line_bearing", e.line_bearing * ra2de);
        num("line_lat", e.line_lat * ra2de);
        num("line_lon", e.line_lon * ra2de);
        num("width_km", e.width_km);
        num("line_chord_s", e.central_s);
    } else {
        // Must name the same fields in the same order as the branch above.
        for (const char *k : {"line_utc", "line_km", "line_bearing", "line_lat", "line_lon", "width_km", "line_chord_s"})
            none(k);
    }
    num("age_days", e.age_days);
    num("band_s", e.band_s);
    num("band_km", e.band_km);
    o += json ? "}\n" : "\n";
    return o;
}
