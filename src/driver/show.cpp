// SHOW: the settings in force, one line each on the message stream. A new
// setting goes onto a line here: a line of its own is one entry of
// show_lines.
#include "driver/driver.h"
#include "driver/internal.h"
#include "driver/control.h"
#include "driver/dut1.h"
#include "driver/radio.h"
#include "astro/astro.h"
#include "output/output.h"
#include "passes/passes.h"
#include "platform/zone.h"
#include "readel/catalog.h"
#include "readel/magtable.h"
#include "readel/readel.h"
#include "readel/record.h"
#include "sgp4/sgp4.h"
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// v with that many decimals; a value that rounds to zero has no sign.
std::string fixed(double v, int decimals)
{
    char buf[400];
    snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string t = buf;
    if (t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos)
        t.erase(0, 1);
    return t;
}

// A time as typed: hhmm, with :ss only when it has seconds.
std::string time_text(double minutes)
{
    std::string t = timstr(minutes);
    if (t.size() > 3 && t.compare(t.size() - 3, 3, ":00") == 0)
        t.erase(t.size() - 3);
    return t;
}

std::string date_time_text(int32_t day, double min)
{
    return std::string(jdstr(day)) + " " + time_text(min);
}

// A moment's local date and time in the zone in force, to the minute; "out
// of range" for one beyond the calendar's days, as a typed EPOCH of ten
// digits of days gives.
std::string moment_text(double t)
{
    if (!civil_in_range(t))
        return "out of range";
    Civil c = civil_time(t, zone_offset(t), 1);
    return date_time_text(c.day, c.min);
}

const char *on_off(bool on)
{
    return on ? "on" : "off";
}

// The moment the window starts at, and the word for it, or none.
bool window_moment(double &t, const char *&word)
{
    WindowSettings w = window_settings();
    if (w.mode == 0)
        return false;
    t = zone_local_to_ut(w.at.day, w.at.min);
    word = w.mode == 2 ? "CENTER" : "START";
    return true;
}

std::string site_text()
{
    const SiteTyped &s = site_typed();
    return fixed(std::fabs(s.lat), 4) + (s.lat < 0 ? " S  " : " N  ") + fixed(std::fabs(s.lon), 4) +
           (s.lon < 0 ? " W  " : " E  ") + fixed(s.km, 3) + " km";
}

std::string zone_text()
{
    if (!zone_named())
        return offset_text(tzone);
    double t;
    const char *word;
    bool at_window = window_moment(t, word);
    if (!at_window)
        t = clock_now();
    return zone_name() + ", " + offset_text(zone_offset(t)) + (at_window ? std::string(" at ") + word : " now");
}

std::string window_text()
{
    WindowSettings w = window_settings();
    std::string step = "  STEP " + time_text(tstep);
    switch (w.mode) {
    case 1: return "START " + date_time_text(w.at.day, w.at.min) + "  STOP " + moment_text(w.stop) + step;
    case 2: return "CENTER " + date_time_text(w.at.day, w.at.min) + "  SPAN " + time_text(w.span) + step;
    case 3: return "START " + date_time_text(w.at.day, w.at.min) + "  SPAN " + time_text(w.span) + step;
    }
    return "none";
}

std::string toggles_text()
{
    return std::string("ALL ") + on_off(aflag) + "  MERIDIAN " + (gflag ? "Greenwich" : "local") +
           "  DEEP " + on_off(deep_model()) + "  VISIBLE " + on_off(current_rules().visible_only);
}

std::string passes_text()
{
    PassRules r = current_rules();
    const char *order = pass_order() == PassOrder::mag ? "MAG" : pass_order() == PassOrder::el ? "EL" : "AOS";
    return "MINEL " + fixed(r.minel * ra2de, 1) + "  TWILIGHT " + fixed(r.twilight * ra2de, 1) +
           "  BRIGHTER " + (std::isinf(r.brighter) ? std::string("none") : fixed(r.brighter, 1)) +
           "  ORDER " + order;
}

std::string output_text()
{
    const char *form = output_format() == Format::Csv ? "CSV" : output_format() == Format::Json ? "JSON" : "TEXT";
    return std::string("FORMAT ") + form + "  THREADS " + std::to_string(search_threads()) + "  MAXAGE " +
           time_text(fetch_maxage());
}

std::string elements_text()
{
    std::string file = element_file_shown();
    std::string text = file.empty() ? "none"
                                    : file + ", " + std::to_string(catalog_snapshot()->size()) + " sets";
    const Magnitudes &m = known_magnitudes();
    if (m.standard_count() || m.rcs_count())
        text += "; magnitudes " + std::to_string(m.standard_count()) + " read, " +
                std::to_string(m.rcs_count()) + " from RCS";
    return text;
}

const char *source_text(MagSource s)
{
    switch (s) {
    case MagSource::line: return "name line";
    case MagSource::typed: return "MAG";
    case MagSource::table: return "table";
    case MagSource::rcs: return "RCS";
    case MagSource::none: break;
    }
    return "";
}

std::string loaded_text()
{
    if (xno == 0)
        return "none";
    SatRecord sat = current_satellite();
    std::string text = std::string(trim_space(sat.name));
    if (sat.catalog >= 0)
        text.append(" ").append(std::to_string(sat.catalog));
    double epoch = nominal_epoch();
    text += ", epoch " + moment_text(epoch);
    double t;
    const char *word;
    if (window_moment(t, word)) {
        double days = (t - epoch) / xmnpda;
        text += ", " + fixed(std::fabs(days), 1) + (days < 0 ? " days after " : " days before ") + word;
    }
    if (sat.mag_known())
        text += ", magnitude " + fixed(sat.abmag, 1) + " (" + source_text(sat.mag_source) + ")";
    else
        text += ", magnitude none";
    return text;
}

// The lines of SHOW, in order: a label and the text after it.
const struct {
    const char *label;
    std::string (*text)();
} show_lines[] = {
    {"site", site_text},     {"zone", zone_text},         {"window", window_text},
    {"toggles", toggles_text}, {"passes", passes_text},   {"output", output_text},
    {"elements", elements_text}, {"loaded", loaded_text},
};

// The lines of settings that other commands own, label included.
std::string (*const owned_lines[])() = {show_radio_line, show_control_line, show_precise_line,
                                        show_transit_line};

} // namespace

void show()
{
    for (const auto &line : show_lines)
        printf("%-10s%s\n", line.label, line.text().c_str());
    for (auto line : owned_lines)
        printf("%s\n", line().c_str());
    tokp--;
}
