// ROTATOR and RIG: where the rotator's and the rig's daemons listen, and
// the rotator's range.
#include "driver/control.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "platform/hamlib_net.h"
#include "platform/zone.h"
#include "util/format.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Written only by setrot and setrig; control_settings hands out a copy, so a caller's values don't
// follow later commands.
ControlSettings settings;

// Whether the token is a decimal number, so that an optional number of a
// command can be told from the next command on the line.
bool looks_numeric(const char *w)
{
    // Callers pass tokp[1], which is null when the address was the last token on the line.
    if (!w)
        return false;
    char *end;
    double v = strtod(w, &end);
    return end != w && *end == '\0' && std::isfinite(v) && w[strspn(w, "0123456789+-.E")] == '\0';
}

// The host:port argument of ROTATOR or RIG, as typed.
bool address_arg(std::string &host, int &port)
{
    // Tokens are upper-cased, so raw_text is needed to get the host in the case it was typed.
    return parse_host_port(raw_text(needarg()), host, port);
}

// form must take exactly one double; text beyond 63 characters is cut.
std::string number_text(double v, const char *form)
{
    char b[64];
    snprintf(b, sizeof b, form, v);
    return b;
}

} // namespace

ControlSettings control_settings()
{
    return settings;
}

void setrot()
{
    // OFF clears only the flag; the stored address and range stay but are not shown.
    if (strcmp(needarg(), "OFF") == 0) {
        settings.rotator = false;
        return;
    }
    std::string host;
    int port;
    if (!address_arg(host, port))
        fail("ROTATOR TAKES <host>:<port> OR OFF\n");
    RotatorRange r;
    // The first number commits the line to three: "0 360" without a maximum elevation fails in
    // number_arg. A fourth number, the slew, is optional, and whatever is omitted keeps the
    // RotatorRange default.
    if (looks_numeric(tokp[1])) {
        tokp++;
        r.min_az = number_arg();
        tokp++;
        r.max_az = number_arg();
        tokp++;
        r.max_el = number_arg();
        if (looks_numeric(tokp[1])) {
            tokp++;
            r.slew = number_arg();
        }
    }
    // Defaults pass through these checks too; a slew of 0 is refused, 360 is accepted.
    if (!(r.slew > 0 && r.slew <= 360))
        fail("SLEW MUST BE ABOVE 0 AND AT MOST 360 DEGREES A SECOND\n");
    if (!range_valid(r))
        fail("ROTATOR RANGE: AZIMUTHS -360 TO 720, MIN BELOW MAX, AT MOST 540 APART; "
             "MAX EL 1 TO 180\n");
    // Stored only after every check has passed, so a refused command leaves the previous rotator
    // settings whole.
    settings.rotator = true;
    settings.rot_host = host;
    settings.rot_port = port;
    settings.range = r;
}

void setrig()
{
    // As with ROTATOR, OFF keeps the address, and a bad address fails before anything is stored.
    if (strcmp(needarg(), "OFF") == 0) {
        settings.rig = false;
        return;
    }
    std::string host;
    int port;
    if (!address_arg(host, port))
        fail("RIG TAKES <host>:<port> OR OFF\n");
    settings.rig = true;
    settings.rig_host = host;
    settings.rig_port = port;
}

std::string show_control_line()
{
    std::string s = "control   ROTATOR ";
    const ControlSettings &c = settings;
    // A host that contains colons is bracketed to keep the port apart: "::1" with port 4533 shows
    // as "[::1]:4533".
    auto addr = [](const std::string &h, int p) {
        return (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(p);
    };
    if (c.rotator)
        s += addr(c.rot_host, c.rot_port) + " " + number_text(c.range.min_az, "%g") + " " +
             number_text(c.range.max_az, "%g") + " " + number_text(c.range.max_el, "%g") + " " +
             number_text(c.range.slew, "%.1f");
    else
        s += "none";
    s += "  RIG " + (c.rig ? addr(c.rig_host, c.rig_port) : std::string("none"));
    return s;
}

std::string plan_text(const RotatorPlan &p)
{
    std::string s = plan_word(p.kind);
    if (p.kind == PlanKind::unwind) {
        char b[16];
        double t = p.unwind_t;
        // The zone offset is taken at the unwind's own moment, not at the present one, and the
        // time is handled to 1/60 minute, one second. put_clock returns the end of its text, which
        // sets the string's length.
        char *e = put_clock(b, civil_time(t, zone_offset(t), 1.0 / 60).min);
        s += " at " + std::string(b, (size_t)(e - b));
    }
    return s;
}

RotatorPlan plan_for_pass(const PassTarget &target, const Site &o, const Pass &p,
                          const RotatorRange &r, double dut1, const std::function<bool()> &aborted)
{
    // Times here are in minutes, so one sample a second is a step of 1/60.
    constexpr double second = 1.0 / 60;   // minutes
    return plan_rotator(pass_track(target, o, p, second, dut1), r, aborted);
}
