// The run window (STEP, START, STOP, SPAN, CENTER) and the RUN loop that
// prints one table row per step at which the satellite is reported.
#include "driver/driver.h"
#include "driver/internal.h"
#include "driver/radio.h"
#include "driver/dut1.h"
#include "astro/astro.h"
#include "chart/chart.h"
#include "output/output.h"
#include "platform/console.h"
#include "readel/record.h"
#include "platform/zone.h"
#include "sgp4/sgp4.h"
#include "util/trig.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

double tstep;   // STEP, minutes; main sets 1
bool pflag;

namespace {

DateTime t1;        // START or CENTER as typed: local day number and minutes
double tstop;       // STOP, minutes since Julian date 0, UT
double tspan;       // SPAN, minutes
bool startflag, stopflag, spanflag, centerflag;   // given since the last RUN
int runmode;        // 0 none yet, 1 START to STOP, 2 SPAN around CENTER, 3 SPAN from START

// The calendar routines hold 16-bit years; a table stays within them.
constexpr int year_first = -32767;
constexpr int year_last = 32767;

// Rows of a window of len minutes at step minutes: trunc(len / step + 1.95),
// so the last row lies at most 0.05 step short of the end, or one step past
// it. A count below 1 (negative STEP or SPAN), not finite, or beyond 64 bits
// is refused.
int64_t rowcount(double len, double step)
{
    double q = len / step + 1.95;
    if (!(q >= 1.0) || q >= 9.2e18)
        fail("BAD RUN WINDOW\n");
    return (int64_t)q;
}

// Refuses a window whose local minutes from min to last of day (either
// order) would leave the calendar's years.
void check_days(int32_t day, double min, double last)
{
    double lo = day + std::floor(std::fmin(min, last) / xmnpda);
    double hi = day + std::floor(std::fmax(min, last) / xmnpda);
    if (!(lo >= julday(year_first, 0, 1) && hi <= julday(year_last, 11, 31)))
        fail("BAD RUN WINDOW\n");
}

// Brings min into 0 <= min < 1440 by whole days carried into day, in
// either direction.
void carry_days(int32_t &day, double &min)
{
    double k = std::floor(min / xmnpda);
    day += (int32_t)k;
    min -= k * xmnpda;
}

// With a named zone: the local minutes lo <= min < hi of the day that keep
// the offset in force at moment t (local minutes min); outside them a row
// needs another look at the zone.
void offset_bounds(double t, double min, double &lo, double &hi)
{
    double until = t + (xmnpda - min), since = t - min;
    double next = zone_next_change(t, until), prev = zone_prev_change(t, since);
    hi = next == until ? xmnpda : std::fmin(xmnpda, min + (next - t));
    lo = prev == since ? 0 : std::fmax(0.0, min - (t - prev));
}

// A date line of the table; with a named zone it names the abbreviation in
// force at moment t.
void date_line(int32_t day, double t)
{
    if (zone_named())
        printf("%s %s\n", jdstr(day), zone_abbr(t).c_str());
    else
        printf("%s\n", jdstr(day));
}

// The quick test's margins, Earth radii: far beyond the error of
// propagate_fast (1e-11 at most) and of the inline sines and cosines and the
// rounding in the horizon test (below 1e-13 within quick_r_max).
constexpr double quick_margin = 1e-9;
constexpr double quick_r_max = 100.0;   // far beyond every near-Earth orbit
bool quick_on = true;                   // test hook: off, every step takes sgp4 and xyztop

// Whether the quicker propagation settles that the satellite at tsince
// minutes after the epoch of the near-Earth model m (moment t) is below the
// site's horizon, above the Earth's mean sphere and well inside the model's
// domain. When it does not, the design's sgp4 and xyztop decide.
bool surely_below(const Sgp4Model &m, const Site &o, double tsince, double t)
{
    double r[3];
    if (!m.propagate_fast(tsince, r))
        return false;
    double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    constexpr double lo = (mean_r + quick_margin) * (mean_r + quick_margin);
    if (!(r2 > lo && r2 < quick_r_max * quick_r_max))
        return false;
    // The horizon frame's zenith component, as horizon() turns it.
    double sn, cs;
    sincos_fast(gmst(ut1_of(t, dut1_seconds())) + o.obslon, sn, cs);
    double x = r[0] - o.obsrho * cs, y = r[1] - o.obsrho * sn, w = r[2] + o.obsmz;
    return (x * cs + y * sn) * o.coslat + w * o.sinlat < -quick_margin;
}

// Runs the table when the command just handled ends its line; steps tokp
// forward again over RUN's step back, onto the command's last token.
void autorun()
{
    if (!tokp[1]) {
        run();
        tokp++;
    }
}

} // namespace

void run_quick_for_test(bool on)
{
    quick_on = on;
}

void setstp()
{
    tstep = atomin(needarg());
    autorun();
}

void setsta()
{
    tokjum(t1);
    startflag = true;
    centerflag = false;
    autorun();
}

void setsto()
{
    tstop = tokmin();
    stopflag = true;
    centerflag = false;
    autorun();
}

void setspn()
{
    tspan = atomin(needarg());
    spanflag = true;
    autorun();
}

void setcen()
{
    tokjum(t1);
    centerflag = true;
    startflag = false;
    stopflag = false;
    autorun();
}

void set_start_stop(const DateTime &start, double stop)
{
    t1 = start;
    tstop = stop;
    startflag = stopflag = true;
    centerflag = false;
}

WindowSettings window_settings()
{
    WindowSettings w;
    w.mode = startflag && stopflag ? 1 : spanflag && startflag ? 3 : spanflag && centerflag ? 2 : runmode;
    w.at = t1;
    w.stop = tstop;
    w.span = tspan;
    return w;
}

RunWindow take_window()
{
    RunWindow w;
    w.day = t1.day;
    w.min = t1.min;

    if (startflag && stopflag)
        runmode = 1;
    else if (spanflag && startflag)
        runmode = 3;
    else if (spanflag && centerflag)
        runmode = 2;
    startflag = stopflag = spanflag = centerflag = false;

    // The first moment, minutes since Julian date 0, UT.
    w.t = zone_local_to_ut(w.day, w.min);
    switch (runmode) {
    case 1:
        w.len = tstop - w.t;
        if (w.len < 0)
            fail("STOP < START\n");
        break;
    case 2: {
        double h = 0.5 * tspan;
        w.min -= h;
        w.t -= h;
        w.len = tspan;
        break;
    }
    case 3:
        w.len = tspan;
        break;
    default:
        fail("NOT ENOUGH RUN PARAMETERS\n");
    }
    // A named zone: the local time of the first moment in the offset in
    // force then, which may differ from the one the typed time was read in
    // (a time in a gap, a CENTER window across a change).
    if (zone_named())
        w.min += zone_offset(w.t) - std::round((w.day * xmnpda - 720.0 + w.min - w.t) * 60) / 60;
    return w;
}

void check_window_days(const RunWindow &w, double last)
{
    check_days(w.day, w.min, last);
}

void run()
{
    pflag = false;
    if (xno == 0)
        fail("NO ELEMENTS\n");
    RunWindow w = take_window();
    int32_t day = w.day;   // local calendar day of the row
    double min = w.min;    // local minutes after midnight of day
    double t = w.t;
    double len = w.len;
    if (tstep == 0)
        fail("STEP = 0\n");
    int64_t n = rowcount(len, tstep);
    check_days(day, min, min + (double)(n - 1) * tstep);

    // A first moment before local midnight belongs to an earlier date: the
    // header shows it.
    if (min < 0)
        carry_days(day, min);
    bool named = zone_named();
    double off = zone_offset(t);
    double lo = 0, hi = xmnpda;   // local minutes of the day without a new date or offset
    if (named)
        offset_bounds(t, min, lo, hi);
    bool changed = false;         // the offset changed since the last printed row

    // With records chosen, one record a row takes the place of the table.
    const bool records = output_format() != Format::Text;
    PassMeta meta;
    if (records) {
        SatRecord sat = current_satellite();
        meta = {sat.name, sat.catalog, sat.mag_source};
        run_records_begin();
    } else {
        printf("%s   ", name);
        printf("%s", jdstr(day));
        if (named)
            printf(" %s", zone_abbr(t).c_str());
        if (toffs != 0)
            printf("   offset = %s", timstr(toffs));
        printf("\n");
        if (radio_on())
            radio_table_header();
        else
            printf("  time   az el   R.A.    dec    range sun  phs    mag    alt  lat    lon\n");
    }
    const bool links = records || radio_on();
    // The table of typed elements outside the model's domain is printed as
    // ever, but CHART refuses to draw it, as PASSES refuses such elements.
    if (in_element_domain(current_elements()))
        chart_begin_table(name, site(), t, t + (double)(n - 1) * tstep);
    else
        chart_reset();

    // With ALL off a step below the horizon prints nothing: near-Earth sets
    // may settle that by surely_below, once the first step's propagation
    // has initialised the model (or refused the set) as always.
    const Sgp4Model *quick = nullptr;
    bool first = !aflag && quick_on;
    const Site &o = site();

    t -= epoch;
    for (int64_t i = n; i > 0; i--) {
        if (con_keyhit())
            fail(nullptr);
        if (min >= hi || min < lo) {
            if (named) {
                double now = zone_offset(t + epoch);
                if (now != off) {
                    min += now - off;
                    off = now;
                    changed = true;
                }
            }
            if (min >= xmnpda || min < 0) {
                carry_days(day, min);
                if (!records)
                    date_line(day, t + epoch);
            }
            if (named)
                offset_bounds(t + epoch, min, lo, hi);
        }
        if (quick && surely_below(*quick, o, t - toffs, t + epoch)) {
            min += tstep;
            t += tstep;
            continue;
        }
        sgp4(t - toffs);
        if (first) {
            first = false;
            if (!current_model().is_deep())
                quick = &current_model();
        }
        if (xyztop(t + epoch)) {
            Link link;
            if (links)
                link = current_link(t - toffs, t + epoch);
            if (records) {
                run_record(meta, t + epoch, day, min, magbias, link);
                changed = false;
            } else if (changed) {
                printf("%s %s\n", zone_abbr(t + epoch).c_str(), offset_text(off).c_str());
                changed = false;
            }
            if (!records) {
                if (radio_on())
                    radio_row(min, link);
                else
                    ephlin(min);
            }
            chart_keep_row(t + epoch, azel[0], azel[1], row_reduction().sun_limb > 0);
            pflag = true;
        }
        min += tstep;
        t += tstep;
    }
    tokp--;
}
