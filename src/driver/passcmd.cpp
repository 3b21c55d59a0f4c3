// The pass list of the loaded satellite (PASSES) and the pass settings:
// MINEL, TWILIGHT, VISIBLE, BRIGHTER, ORDER.
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/control.h"
#include "driver/dut1.h"
#include "driver/internal.h"
#include "driver/radio.h"
#include "astro/astro.h"
#include "chart/chart.h"
#include "output/output.h"
#include "passes/passes.h"
#include "platform/console.h"
#include "platform/zone.h"
#include "readel/readel.h"
#include "readel/record.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

PassRules rules;   // MINEL, TWILIGHT, VISIBLE and BRIGHTER; MAGBIAS is the design's
PassOrder order = PassOrder::aos;   // ORDER

// A degree argument of -90 to 90.
double degrees_arg(const char *what)
{
    double v = number_arg();
    if (!(v >= -90 && v <= 90))
        fail("%s MUST BE -90 TO 90\n", what);
    return v * de2ra;
}

// The whole token as a decimal number; false for anything else.
bool whole_number(const char *text, double &v)
{
    char *end;
    v = strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(v) && number(text) == v;
}

// The cautions PASSES prints before its list, in this order.
void pass_cautions(const SatRecord &sat, const RunWindow &w)
{
    long days = days_from_epoch(nominal_epoch(), w.t, w.t + w.len);
    char old[64];
    snprintf(old, sizeof old, "CAUTION:  ELEMENTS %ld DAYS FROM EPOCH\n", days);
    const struct {
        bool when;
        const char *text;
    } cautions[] = {
        {!deep_model() && DeepSpace::applies(sat.el), "CAUTION:  DEEP-SPACE SET; DEEP IS OFF\n"},
        {days > 0, old},
    };
    for (const auto &c : cautions)
        if (c.when)
            printf("%s", c.text);
}

// A pass line with the rotator's plan at its end: in TEXT after the line
// padded to the title's width, in CSV as the last field, in JSON as the
// last member.
void print_with_plan(const Pass &p, const PassMeta &meta, const PassDoppler *doppler,
                     const std::string &plan)
{
    // The TEXT title's columns before "rotator", with and without Doppler.
    const size_t text_width = doppler ? 105 : 80;
    PassLineForm form = pass_line_form(false, p.aos.t, p.los.t);
    std::string line(pass_line_max(meta.name.size()), '\0');
    char *b = line.data();
    line.resize((size_t)(put_pass_line(b, form, p, meta.name, meta.catalog, meta.mag_source, doppler) - b));
    line.pop_back();   // its new line
    switch (form.fmt) {
    case Format::Text:
        if (line.size() < text_width)
            line.append(text_width - line.size(), ' ');
        line += " " + plan;
        break;
    case Format::Csv:
        line += "," + plan;
        break;
    case Format::Json:
        line.pop_back();   // its closing brace
        line += ",\"rotator_plan\":\"" + plan + "\"}";
        break;
    }
    line += "\n";
    pass_list_write(line, p.aos.t, form.zone.at(p.aos.t));
}

} // namespace

PassOrder pass_order()
{
    return order;
}

void setorder()
{
    const char *w = needarg();
    if (strcmp(w, "AOS") == 0)
        order = PassOrder::aos;
    else if (strcmp(w, "MAG") == 0)
        order = PassOrder::mag;
    else if (strcmp(w, "EL") == 0)
        order = PassOrder::el;
    else
        fail("ORDER IS AOS, MAG OR EL\n");
}

PassRules current_rules()
{
    PassRules r = rules;
    r.magbias = magbias;
    r.dut1 = dut1_seconds();
    return r;
}

void setminel()
{
    rules.minel = degrees_arg("MINEL");
}

void settwil()
{
    rules.twilight = degrees_arg("TWILIGHT");
}

void visible()
{
    rules.visible_only = toggle_arg(rules.visible_only);
    printf("%s\n", rules.visible_only ? "visible passes only" : "all passes");
}

void brighter()
{
    const char *w = needarg();
    double v;
    if (strcmp(w, "NONE") == 0)
        rules.brighter = HUGE_VAL;
    else if (whole_number(w, v))
        rules.brighter = v;
    else
        fail("BRIGHTER TAKES A MAGNITUDE OR NONE\n");
}

void passes()
{
    pflag = false;
    if (xno == 0)
        fail("NO ELEMENTS\n");
    RunWindow w = take_window();
    if (!(w.len >= 0 && w.len < 1e300))
        fail("BAD RUN WINDOW\n");
    check_window_days(w, w.min + w.len);
    // Typed elements outside the model's domain are refused, as LOAD
    // refuses them from a file.
    if (!in_element_domain(current_elements()))
        fail("ELEMENTS OUT OF RANGE\n");
    const Sgp4Model &model = current_model();
    const SatRecord sat = current_satellite();

    int32_t day = w.day;
    double min = w.min;
    day += (int32_t)std::floor(min / xmnpda);
    std::string title = name;
    title.append("   ").append(jdstr(day));
    if (zone_named())
        title.append(" ").append(zone_abbr(w.t));
    if (toffs != 0)
        title.append("   offset = ").append(timstr(toffs));
    title.append("\n");

    PassMeta meta{sat.name, sat.catalog, sat.mag_source};
    PassTarget target{&model, toffs, sat.abmag, sat.mag_known()};
    pass_cautions(sat, w);
    std::vector<ChartPassInput> first;   // the chart's snapshot, in the printed order
    size_t total = 0;
    // With RADIO on each line gains the downlink's Doppler; with a ROTATOR
    // set, the rotator's plan.
    const bool doppler = radio_on();
    const Frequencies freqs = nominal_frequencies();
    const ControlSettings control = control_settings();
    const double dut1 = dut1_seconds();
    auto keep = [&] { chart_keep_passes(first, total, site(), w.t, w.t + w.len, current_rules()); };
    // A key ends the list where it stands, while a pass is sought or its
    // rotator plan made.
    bool begun = false;   // the list's heading is out
    auto stopped = [&] {
        if (con_keyhit()) {
            if (begun)
                pass_list_end();
            keep();
            fail(nullptr);
        }
        return false;
    };
    auto show = [&](const Pass &p) {
        PassDoppler d;
        if (doppler && freqs.has_down)
            d = pass_doppler(target, site(), p, freqs.down_hz, dut1);
        if (control.rotator)
            print_with_plan(p, meta, doppler ? &d : nullptr,
                            plan_text(plan_for_pass(target, site(), p, control.range, dut1, stopped)));
        else
            pass_list_print(p, meta, false, doppler ? &d : nullptr);
        if (first.size() < chart_max_passes)
            first.push_back({p, model, toffs, sat.abmag, sat.mag_source, sat.name});
        total++;
        pflag = true;
    };
    // In time order each pass is printed as soon as it is found; in another
    // order the list is printed once it is whole.
    const bool in_time = order == PassOrder::aos;
    const char *extra = control.rotator ? "rotator" : nullptr;
    if (in_time) {
        pass_list_begin(title, false, w.t, true, doppler, extra);
        begun = true;
    }
    PassResult r = find_passes(target, site(), w.t, w.t + w.len, current_rules(), stopped,
                               in_time ? std::function<void(const Pass &)>(show) : nullptr);
    if (!in_time) {
        order_passes(r.passes, sat.mag_known(), order);
        pass_list_begin(title, false, w.t, false, doppler, extra);
        begun = true;
        for (const Pass &p : r.passes)
            show(p);
    }
    pass_list_end();
    keep();
    if (r.unsearchable)
        fail("ORBIT CANNOT BE SEARCHED\n");
    if (r.ended_early)
        fail("ELEMENTS OUT OF RANGE\n");
    tokp--;
}
