// TRACK: the loaded satellite from now on, one screen (at a terminal) or
// one line (through a pipe) a second, with the rotator and the rig driven
// over their daemons' links.
//
// Each second's values are computed while the second before runs; at the
// second itself the screen or line goes out, and the rotator gets its
// position. Between seconds the loop waits on the links' sockets with a
// short timeout, so that answers, the rig's updates, deadlines and the
// abort key are all seen within a few milliseconds.
#include "driver/control.h"
#include "driver/driver.h"
#include "driver/radio.h"
#include "driver/internal.h"
#include "driver/track.h"
#include "output/output.h"
#include "passes/live.h"
#include "passes/passes.h"
#include "passes/rotplan.h"
#include "platform/console.h"
#include "platform/hamlib_net.h"
#include "platform/zone.h"
#include "readel/record.h"
#include "sgp4/sgp4.h"
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr double unix0 = 3514446000.0;        // 1970 Jan 1 0h UT, minutes since Julian date 0
constexpr double second = 1.0 / 60;           // minutes
constexpr double preposition = 2.0;           // minutes before AOS the rotator is sent out, at least
constexpr double look_ahead = 1440.0;         // minutes searched for the next pass
constexpr double longest = 7 * 1440.0;        // minutes TRACK runs at most without a time
constexpr int tick_ms = 10;                   // the longest wait between two looks at the links

// The system clock, minutes since Julian date 0, UT.
double wall_now()
{
    using namespace std::chrono;
    double s = duration<double>(system_clock::now().time_since_epoch()).count();
    return unix0 + s / 60;
}

// The name without its trailing blanks, up to a NUL.
std::string trimmed_name(const std::string &name)
{
    size_t end = name.find_last_not_of(" \t");
    std::string s = name.substr(0, end == std::string::npos ? 0 : end + 1);
    return s.substr(0, s.find('\0'));
}

// What one second shows.
struct Second {
    double t;                  // the moment, minutes since Julian date 0, UT
    LiveSample sat;
    bool up = false;           // within a pass
    double event_t = NAN;      // the next AOS, or the LOS of the pass under way
    bool rot_cmd = false;      // a rotator position is commanded for this second
    double rot_az = 0, rot_el = 0;
};

// The state of one daemon's link as the view names it.
struct LinkView {
    std::unique_ptr<DaemonLink> link;
    bool answered = false;     // the last exchange was answered
    bool refused = false;      // ... with an error code (RPRT below 0)
    bool tried = false;        // an exchange was tried
    std::string word() const
    {
        if (!tried)
            return "waiting";
        return !answered ? "no answer" : refused ? "refused" : "ok";
    }
};

class Tracker {
public:
    // From t0 (minutes since Julian date 0, UT) to t_end, one moment every
    // period_s seconds (TRACK: 1); lines go to out, or the records' stream.
    Tracker(double t0, double t_end, double period_s = 1, FILE *out = nullptr)
        : period_(period_s / 60), out_(out), target_{&current_model(), toffs, 0, false}, o_(site()), t_end_(t_end),
          rules_(current_rules()), freqs_(nominal_frequencies()), control_(control_settings()), sat_(current_satellite())
    {
        if (control_.rotator)
            rot_.link = std::make_unique<DaemonLink>(control_.rot_host, control_.rot_port);
        if (control_.rig)
            rig_.link = std::make_unique<DaemonLink>(control_.rig_host, control_.rig_port);
        find_pass(t0);
    }
    void run();
    const TrackLateness &lateness() const { return late_; }

private:
    void find_pass(double t);
    Second compute(double t);
    void emit(const Second &s);
    void screen(const Second &s);
    void line(const Second &s);
    void wait_until(double t);
    void service(double now_min);
    void rotator_second(const Second &s);
    double ideal(int vfo, double t_min) const;

    double period_;            // minutes between two moments
    FILE *out_;
    TrackLateness late_;
    PassTarget target_;
    Site o_;
    double t_end_;
    PassRules rules_;          // as they stood at the start, DUT1 among them
    Frequencies freqs_;
    ControlSettings control_;
    SatRecord sat_;
    bool tty_ = !out_ && con_interactive() && output_format() == Format::Text;
    Format fmt_ = output_format();

    bool have_pass_ = false;   // pass_ is the next or current pass
    Pass pass_;
    RotatorPlan plan_;
    double searched_to_ = -1e300;   // no pass before this moment
    // Minutes before AOS the rotator goes out: two, or the time a slow
    // rotator takes to cross its whole range and elevation.
    double lead_ = std::max(preposition, (control_.range.max_az - control_.range.min_az +
                                          control_.range.max_el) / control_.range.slew / 60);

    LinkView rot_, rig_;
    bool rot_reported_ = false;
    double rep_az_ = 0, rep_el_ = 0;
    bool want_report_ = false;      // ask the rotator's position after its command
    bool rot_pending_ = false;      // a position waits for the link
    double pend_az_ = 0, pend_el_ = 0;
    VfoTuner tune_[2];
    int rig_vfo_ = -1;              // the VFO of the rig's exchange under way
    double rig_value_ = 0;
    long lines_ = 0;                // lines written through the pipe
    int32_t last_day_ = 0;
};

void Tracker::find_pass(double t)
{
    have_pass_ = false;
    if (t < searched_to_)
        return;
    bool stop = false;
    PassResult r = find_passes(target_, o_, t, t + look_ahead, rules_, [&] {
        stop = stop || con_keyhit();
        return stop;
    });
    if (stop)
        fail(nullptr);
    for (const Pass &p : r.passes) {
        if (p.los.t > t) {
            pass_ = p;
            have_pass_ = true;
            break;
        }
    }
    if (!have_pass_) {
        searched_to_ = r.ended_early ? 1e300 : t + look_ahead;
        return;
    }
    if (control_.rotator) {
        plan_ = plan_for_pass(target_, o_, pass_, control_.range, rules_.dut1, [&] {
            stop = stop || con_keyhit();
            return stop;
        });
        if (stop)
            fail(nullptr);
    }
}

Second Tracker::compute(double t)
{
    Second s;
    s.t = t;
    s.sat = live_sample(target_, o_, t, freqs_.has_down ? freqs_.down_hz : 0,
                        freqs_.has_up ? freqs_.up_hz : 0, rules_.dut1);
    if (have_pass_ && t > pass_.los.t)
        find_pass(t);
    if (!have_pass_ && t >= searched_to_)
        find_pass(t);
    if (have_pass_) {
        s.up = t >= pass_.aos.t && t <= pass_.los.t;
        s.event_t = s.up ? pass_.los.t : pass_.aos.t;
        if (control_.rotator && s.sat.ok && t >= pass_.aos.t - lead_) {
            // Before AOS the rotator waits at the pass's first position.
            if (t < pass_.aos.t && !plan_.t.empty()) {
                LiveSample a = live_sample(target_, o_, pass_.aos.t, 0, 0, rules_.dut1);
                plan_position(plan_, control_.range, pass_.aos.t, a.az, std::max(0.0, a.el), s.rot_az,
                              s.rot_el);
            } else {
                plan_position(plan_, control_.range, t, s.sat.az, s.sat.el, s.rot_az, s.rot_el);
            }
            s.rot_cmd = true;
        }
    }
    return s;
}

double Tracker::ideal(int vfo, double t_min) const
{
    LiveSample s = live_sample(target_, o_, t_min, vfo == 0 && freqs_.has_down ? freqs_.down_hz : 0,
                               vfo == 1 && freqs_.has_up ? freqs_.up_hz : 0, rules_.dut1);
    if (!s.ok)
        return NAN;
    return vfo == 0 ? s.down_hz : s.up_hz;
}

// Moves the links on: answers taken, the rotator's pending position and
// query sent, the rig's VFOs tuned when due.
void Tracker::service(double now_min)
{
    double now = link_clock();
    for (LinkView *lv : {&rot_, &rig_}) {
        if (!lv->link)
            continue;
        lv->link->pump(now);
        DaemonLink::Answer a;
        if (lv->link->take(a)) {
            lv->tried = true;
            lv->answered = a.outcome != DaemonLink::Outcome::no_answer;
            lv->refused = a.outcome == DaemonLink::Outcome::refused;
            if (lv == &rot_ && a.lines.size() == 2)
                rot_reported_ = rot_read_position(a, rep_az_, rep_el_);
            if (lv == &rot_ && !lv->answered)
                rot_reported_ = false;
            if (lv == &rig_ && rig_vfo_ >= 0) {
                if (a.outcome == DaemonLink::Outcome::ok)
                    tune_[rig_vfo_].sent(a.sent, rig_value_);
                else
                    tune_[rig_vfo_].failed(a.sent);
                rig_vfo_ = -1;
            }
        }
    }
    if (rot_.link && !rot_.link->busy()) {
        if (rot_pending_) {
            rot_pending_ = false;
            if (rot_send_position(*rot_.link, pend_az_, pend_el_, now)) {
                want_report_ = true;
            } else {
                rot_.tried = true;
                rot_.answered = false;
            }
        } else if (want_report_) {
            want_report_ = false;
            rot_ask_position(*rot_.link, now);
        }
    }
    if (rig_.link && !rig_.link->busy()) {
        // Sends now take effect after about half the measured round trip.
        double lead = rig_.link->round_trip() / 2;
        for (int vfo = 0; vfo < 2; vfo++) {
            double v;
            double base_s = now, base_min = now_min;
            auto f = [&](double s) { return ideal(vfo, base_min + (s - base_s) / 60); };
            if (tune_[vfo].due(now, lead, f, v) && rig_send_frequency(*rig_.link, vfo, v, now)) {
                rig_vfo_ = vfo;
                rig_value_ = v;
                break;
            }
        }
    }
}

// Waits for the moment t (minutes since Julian date 0, UT, the system
// clock), serving the links and watching for the abort key meanwhile.
void Tracker::wait_until(double t)
{
    for (;;) {
        if (con_keyhit())
            fail(nullptr);
        double now = wall_now();
        service(now);
        double left_ms = (t - now) * 60000;
        if (left_ms <= 0)
            return;
        // To the nanosecond: a wait in whole milliseconds would wake up to
        // one late.
        long ns = (long)(std::min(left_ms, (double)tick_ms) * 1e6);
        timespec ts{ns / 1000000000L, ns % 1000000000L};
        std::vector<pollfd> fds;
        for (LinkView *lv : {&rot_, &rig_})
            if (lv->link && lv->link->fd() >= 0)
                fds.push_back({lv->link->fd(), (short)(POLLIN | (lv->link->wants_write() ? POLLOUT : 0)), 0});
        ppoll(fds.data(), fds.size(), &ts, nullptr);
    }
}

void Tracker::rotator_second(const Second &s)
{
    if (!rot_.link || !s.rot_cmd)
        return;
    pend_az_ = s.rot_az;
    pend_el_ = s.rot_el;
    rot_pending_ = true;
    want_report_ = false;
}

// hh:mm:ss of a count of minutes, rounded down to the second.
std::string countdown(double minutes)
{
    long s = (long)std::floor(std::max(0.0, minutes) * 60 + 1e-6);
    char b[32];
    snprintf(b, sizeof b, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return b;
}

std::string hz_text(double hz)
{
    if (!std::isfinite(hz))
        return "";
    char b[32];
    snprintf(b, sizeof b, "%.1f", hz);
    return b;
}

// The date and clock of a moment at the offset (minutes).
std::string civil_text(double t, double offset)
{
    Civil c = civil_time(t, offset, second);
    char b[64];
    char *e = put_date(b, c.day);
    *e++ = ' ';
    *e++ = ' ';
    e = put_clock(e, c.min);
    return std::string(b, (size_t)(e - b));
}

std::string format(const char *form, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *form, ...)
{
    char b[256];
    va_list ap;
    va_start(ap, form);
    vsnprintf(b, sizeof b, form, ap);
    va_end(ap);
    return b;
}

void Tracker::screen(const Second &s)
{
    std::string v = "TRACK  " + trimmed_name(sat_.name) + "\n\n";
    v += "UTC    " + civil_text(s.t, 0) + "\n";
    v += "local  " + civil_text(s.t, zone_offset(s.t)) + " " + zone_abbr(s.t) + "\n\n";
    if (!s.sat.ok) {
        v += "ELEMENTS OUT OF RANGE\n";
    } else {
        v += format("az %6.1f   el %5.1f\n", s.sat.az, s.sat.el);
        if (rot_.link) {
            v += s.rot_cmd ? format("rotator  commanded %6.1f %5.1f", s.rot_az, s.rot_el)
                           : std::string("rotator  commanded      -     -");
            v += rot_reported_ ? format("   reported %6.1f %5.1f\n", rep_az_, rep_el_)
                               : std::string("   reported      -     -\n");
            if (have_pass_)
                v += "plan     " + plan_text(plan_) + "\n";
        }
        v += format("range %8.1f km   rate %7.3f km/s\n", s.sat.range_km, s.sat.rdot_kms);
        v += format("downlink %13s Hz   uplink %13s Hz\n", hz_text(s.sat.down_hz).c_str(),
                    hz_text(s.sat.up_hz).c_str());
        v += s.sat.sunlit ? "sunlit\n" : "in shadow\n";
    }
    if (!std::isnan(s.event_t))
        v += std::string(s.up ? "LOS" : "AOS") + " in " + countdown(s.event_t - s.t) + "\n";
    else
        v += "no pass within a day\n";
    v += "\n";
    if (rot_.link)
        v += "rotator: " + rot_.word() + "   ";
    if (rig_.link)
        v += "rig: " + rig_.word();
    v += "\n\npress a key to stop\n";
    con_screen(v);
}

void Tracker::line(const Second &s)
{
    FILE *f = out_ ? out_ : record_out();
    char buf[512];
    std::string name = trimmed_name(sat_.name);
    const bool json = fmt_ == Format::Json;
    if (fmt_ == Format::Text) {
        Civil c = civil_time(s.t, 0, second);
        if (lines_ == 0 || c.day != last_day_) {
            if (lines_ == 0)
                fprintf(f, "%s   %s UTC\n", name.c_str(), jdstr(c.day));
            else
                fprintf(f, "%s\n", jdstr(c.day));
            if (lines_ == 0)
                fprintf(f, "    time     az    el    range   rate       downlink         uplink sun   "
                           "event%s\n",
                        rot_.link ? "        rot az rot el" : "");
        }
        last_day_ = c.day;
        char *e = put_clock(buf, c.min);
        *e = 0;
        fprintf(f, "%8s", buf);
        if (s.sat.ok)
            fprintf(f, " %6.1f %5.1f %8.1f %6.3f %14s %14s %-5s", s.sat.az, s.sat.el, s.sat.range_km,
                    s.sat.rdot_kms, hz_text(s.sat.down_hz).c_str(), hz_text(s.sat.up_hz).c_str(),
                    s.sat.sunlit ? "lit" : "dark");
        else
            fprintf(f, " %6s %5s %8s %6s %14s %14s %-5s", "", "", "", "", "", "", "");
        if (!std::isnan(s.event_t))
            fprintf(f, " %s %s", s.up ? "LOS" : "AOS", countdown(s.event_t - s.t).c_str());
        else
            fprintf(f, " %12s", "");
        if (rot_.link) {
            if (s.rot_cmd)
                fprintf(f, " %6.1f %5.1f", s.rot_az, s.rot_el);
        }
        // A link's state where it is not well: "no answer" or "refused".
        for (const LinkView *lv : {&rot_, &rig_})
            if (lv->link && lv->tried && (!lv->answered || lv->refused))
                fprintf(f, " %s: %s", lv == &rot_ ? "rotator" : "rig", lv->word().c_str());
        fprintf(f, "\n");
    } else {
        if (lines_ == 0 && !json)
            fputs("name,catalog,utc,az,el,range_km,range_rate_km_s,downlink_hz,uplink_hz,sunlit,event,"
                  "event_in_s,rotator_az,rotator_el,rotator,rig\n",
                  f);
        std::string o;
        auto key = [&](const char *k) {
            if (json)
                o.append(o.empty() ? "{\"" : ",\"").append(k).append("\":");
            else if (!o.empty())
                o += ",";
        };
        auto num = [&](const char *k, double v, const char *form, bool have) {
            key(k);
            if (have && std::isfinite(v)) {
                snprintf(buf, sizeof buf, form, v);
                o += buf;
            } else if (json) {
                o += "null";
            }
        };
        auto text = [&](const char *k, const std::string &v, bool have) {
            key(k);
            if (!have)
                o += json ? "null" : "";
            else if (json)
                o.append("\"").append(v).append("\"");
            else
                o += v;
        };
        key("name");
        char *e = json ? put_json_text(buf, name.substr(0, 64)) : put_csv_text(buf, name.substr(0, 64));
        o += std::string(buf, (size_t)(e - buf));
        num("catalog", (double)sat_.catalog, "%.0f", sat_.catalog >= 0);
        key("utc");
        e = put_iso(buf, s.t);
        if (json)
            o += '"';
        o.append(buf, (size_t)(e - buf));
        if (json)
            o += '"';
        num("az", s.sat.az, "%.2f", s.sat.ok);
        num("el", s.sat.el, "%.2f", s.sat.ok);
        num("range_km", s.sat.range_km, "%.1f", s.sat.ok);
        num("range_rate_km_s", s.sat.rdot_kms, "%.4f", s.sat.ok);
        num("downlink_hz", s.sat.down_hz, "%.1f", s.sat.ok);
        num("uplink_hz", s.sat.up_hz, "%.1f", s.sat.ok);
        key("sunlit");
        o += !s.sat.ok ? (json ? "null" : "") : s.sat.sunlit ? "true" : "false";
        text("event", s.up ? "LOS" : "AOS", !std::isnan(s.event_t));
        num("event_in_s", std::floor((s.event_t - s.t) * 60 + 1e-6), "%.0f", !std::isnan(s.event_t));
        num("rotator_az", s.rot_az, "%.2f", s.rot_cmd && rot_.link);
        num("rotator_el", s.rot_el, "%.2f", s.rot_cmd && rot_.link);
        text("rotator", rot_.word(), (bool)rot_.link);
        text("rig", rig_.word(), (bool)rig_.link);
        o += json ? "}\n" : "\n";
        fputs(o.c_str(), f);
    }
    fflush(f);
    lines_++;
}

void Tracker::emit(const Second &s)
{
    if (tty_)
        screen(s);
    else
        line(s);
}

void Tracker::run()
{
    // The first whole second (period) after now, then every one to the end.
    double next = std::ceil((wall_now() - unix0) / period_) * period_ + unix0;
    const double last = std::min(t_end_, next + longest);
    while (next <= last + 1e-9) {
        Second s = compute(next);
        wait_until(next);
        rotator_second(s);
        service(wall_now());   // the rotator's command first, then the view
        emit(s);
        double late_ms = (wall_now() - next) * 60000;
        late_.lines++;
        late_.mean_ms += (late_ms - late_.mean_ms) / (double)late_.lines;
        late_.max_ms = std::max(late_.max_ms, late_ms);
        service(wall_now());
        next = std::ceil((wall_now() - unix0) / period_) * period_ + unix0;
        // A moment missed (a slow search) is skipped, never shown late;
        // the loop still moves at least one period on.
        next = std::max(next, s.t + period_);
    }
}

} // namespace

void track()
{
    double len = -1;   // minutes; none: until a key (at a terminal)
    if (*tokp) {
        len = atomin(needarg());
        if (!(len >= 0 && len <= longest))
            fail("TRACK TAKES A TIME OF 0 TO 168 HOURS\n");
    } else {
        tokp--;
    }
    if (len < 0 && !con_keyboard())
        fail("TRACK NEEDS A TIME\n");
    if (xno == 0)
        fail("NO ELEMENTS\n");
    double t0 = wall_now();
    Tracker tr(t0, len < 0 ? t0 + longest : t0 + len);
    tr.run();
}

TrackLateness track_lateness_for_bench(double period_s, int count, FILE *out)
{
    if (xno == 0 || !(period_s > 0) || count < 1)
        return {};
    double t0 = wall_now();
    Tracker tr(t0, t0 + period_s * count / 60, period_s, out);
    tr.run();
    return tr.lateness();
}
