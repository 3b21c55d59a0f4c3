// The rotator plan as a shortest path: each sample of the pass may be
// commanded in a few ways (flipped or not, with turns of 360 degrees), and
// the path through them that costs least wins. A step costs much for every
// degree it moves beyond the satellite's own step (an unwind), less for
// every degree the slew cannot make in the time between the samples, and a
// trace for leaving the plain counting, so that an ordinary pass stays
// normal.
#include "passes/rotplan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmor.h"

namespace {

constexpr int turns_max = 2;            // turns of 360 tried either way
constexpr double allowance = 1.0;       // degrees a step may exceed the satellite's own
constexpr double unwind_cost = 1e6;     // a degree of unneeded travel
constexpr double lag_cost = 1.0;        // a degree the slew cannot make
constexpr double wrap_cost = 1e-3;      // a sample outside the plain counting
constexpr double flip_cost = 2e-3;      // a flipped sample

// An angle in -180 .. 180, degrees.
double signed_angle(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

struct Choice {
    PlanStep step;
    double az, el;      // the rotator's position
    double pref;        // the trace of cost for being outside the plain counting
};

// The positions within the range that point at az, el (degrees).
std::vector<Choice> choices(const RotatorRange &r, double az, double el)
{
    std::vector<Choice> out;
    el = std::max(0.0, el);
    double base = r.min_az + std::fmod(std::fmod(az - r.min_az, 360.0) + 360.0, 360.0);
    const int flips = r.max_el > 90 ? 2 : 1;
    for (int flip = 0; flip < flips; flip++) {
        double a = flip ? base + 180 : base;
        double e = flip ? 180 - el : el;
        if (e > r.max_el + 1e-9 && !(flip == 0 && e <= 90))
            continue;
        for (int k = -turns_max - 1; k <= turns_max; k++) {
            double x = a + 360.0 * k;
            if (x < r.min_az - 1e-9 || x > r.max_az + 1e-9)
                continue;
            bool plain = !flip && k == 0;
            out.push_back({{flip == 1, k}, x, std::min(e, r.max_el),
                           plain ? 0 : flip ? flip_cost : wrap_cost});
        }
    }
    if (out.empty()) {
        // A range too narrow for this azimuth: the nearest end.
        double x = std::clamp(base, r.min_az, r.max_az);
        out.push_back({{false, 0}, x, std::min(el, r.max_el), 0});
    }
    return out;
}

// The angle between two directions given as azimuth and elevation, degrees.
double separation(double az1, double el1, double az2, double el2)
{
    double c = std::sin(el1 * de2ra) * std::sin(el2 * de2ra) +
               std::cos(el1 * de2ra) * std::cos(el2 * de2ra) * std::cos((az1 - az2) * de2ra);
    return std::acos(std::clamp(c, -1.0, 1.0)) / de2ra;
}

// The rotator's az, el as a direction on the sky (a flipped elevation
// points over the zenith to the other side).
void pointing(double a, double e, double &az, double &el)
{
    az = e > 90 ? a + 180 : a;
    el = e > 90 ? 180 - e : e;
}

// Near the zenith: the held choices of a sample of the satellite at az, el,
// azimuths on a grid of the range with this sample's elevation, in either
// sense, wherever they point close enough to the satellite.
constexpr double hold_el = 80;     // degrees of elevation from which azimuths may be held
constexpr double hold_grid = 2;    // degrees between the held azimuths tried
void add_held(std::vector<Choice> &out, const RotatorRange &r, double az, double el)
{
    if (el < hold_el)
        return;
    const int flips = r.max_el > 90 ? 2 : 1;
    for (int flip = 0; flip < flips; flip++) {
        double e = flip ? 180 - el : el;
        if (e > r.max_el + 1e-9)
            continue;
        for (double a = r.min_az; a <= r.max_az + 1e-9; a += hold_grid) {
            double pa, pe;
            pointing(a, e, pa, pe);
            if (separation(pa, pe, az, el) > hold_tolerance)
                continue;
            int turns = (int)std::floor((a - r.min_az) / 360.0);
            out.push_back({{flip == 1, turns, true, a}, a, e, flip ? flip_cost : wrap_cost});
        }
    }
}

double step_size(const Choice &a, const Choice &b)
{
    return std::max(std::fabs(b.az - a.az), std::fabs(b.el - a.el));
}

// Where a sample's held choices lie among its choices: after the others,
// in runs of one sense of flip, each in rising azimuth (as add_held makes
// them). ok is false when they do not, and every choice is then looked at.
struct HeldBlocks {
    bool ok = false;
    size_t first = 0;                                // the first held choice
    std::vector<std::pair<size_t, size_t>> blocks;   // [begin, end) of each run
};

HeldBlocks held_blocks(const std::vector<Choice> &cs)
{
    HeldBlocks h;
    size_t k = 0;
    while (k < cs.size() && !cs[k].step.held)
        k++;
    h.first = k;
    while (k < cs.size()) {
        size_t s = k++;
        while (k < cs.size() && cs[k].step.held && cs[k].step.flipped == cs[s].step.flipped &&
               cs[k].az >= cs[k - 1].az)
            k++;
        if (k < cs.size() && (!cs[k].step.held || cs[k].step.flipped == cs[s].step.flipped))
            return HeldBlocks{};   // out of order
        h.blocks.push_back({s, k});
    }
    h.ok = !h.blocks.empty();
    return h;
}

} // namespace

bool range_valid(const RotatorRange &r)
{
    return std::isfinite(r.min_az) && std::isfinite(r.max_az) && r.min_az < r.max_az &&
           r.max_az - r.min_az <= 540 && r.min_az >= -360 && r.max_az <= 720 && r.max_el >= 1 &&
           r.max_el <= 180 && r.slew > 0 && std::isfinite(r.slew);
}

const char *plan_word(PlanKind k)
{
    switch (k) {
    case PlanKind::normal: return "normal";
    case PlanKind::wrap: return "wrap";
    case PlanKind::flip: return "flip";
    case PlanKind::unwind: return "unwind";
    }
    return "normal";
}

RotatorPlan plan_rotator(const std::vector<TrackPoint> &track, const RotatorRange &r,
                         const std::function<bool()> &aborted)
{
    RotatorPlan plan;
    const size_t n = track.size();
    if (n == 0)
        return plan;
    std::vector<std::vector<Choice>> c(n);
    std::vector<std::vector<double>> cost(n);
    std::vector<std::vector<int>> from(n);
    for (size_t i = 0; i < n; i++) {
        if (aborted && aborted())
            return RotatorPlan{};
        c[i] = choices(r, track[i].az, track[i].el);
        add_held(c[i], r, track[i].az, track[i].el);
        cost[i].assign(c[i].size(), std::numeric_limits<double>::infinity());
        from[i].assign(c[i].size(), -1);
    }
    for (size_t j = 0; j < c[0].size(); j++)
        cost[0][j] = c[0][j].pref;
    for (size_t i = 1; i < n; i++) {
        if (aborted && aborted())
            return RotatorPlan{};
        const TrackPoint &p = track[i - 1], &q = track[i];
        double own = std::max(std::fabs(signed_angle(q.az - p.az)),
                              std::fabs(std::max(0.0, q.el) - std::max(0.0, p.el)));
        double reach = r.slew * std::max(0.0, q.t - p.t);
        const std::vector<Choice> &pc = c[i - 1];
        const std::vector<double> &last = cost[i - 1];
        const HeldBlocks held = held_blocks(pc);
        const double least = *std::min_element(last.begin(), last.end());
        const double free_step = own + allowance;   // a step up to this costs no unwind
        for (size_t b = 0; b < c[i].size(); b++) {
            double best = std::numeric_limits<double>::infinity();
            int best_a = -1;
            // The least cost, and of equal ones the first start, in
            // whatever order the starts are looked at.
            auto consider = [&](size_t a) {
                double d = step_size(pc[a], c[i][b]);
                double x = last[a] + unwind_cost * std::max(0.0, d - own - allowance) +
                           lag_cost * std::max(0.0, d - reach) + c[i][b].pref;
                if (x < best || (x == best && (int)a < best_a)) {
                    best = x;
                    best_a = (int)a;
                }
            };
            if (!held.ok) {
                for (size_t a = 0; a < pc.size(); a++)
                    consider(a);
            } else {
                for (size_t a = 0; a < held.first; a++)
                    consider(a);
                // The held starts, hundreds a sample near the zenith, from
                // the choice's azimuth outwards: one D degrees of azimuth
                // away costs at least the cheapest start's cost and a
                // million a degree of D beyond the free step, so that the
                // look ends where that exceeds the best found (by a margin
                // far beyond rounding).
                const double az = c[i][b].az;
                auto beyond = [&](double D) {
                    return D > free_step && unwind_cost * (D - free_step) > (best - least) * (1 + 1e-9) + 1;
                };
                for (auto [lo, hi] : held.blocks) {
                    auto az_below = [](const Choice &ch, double v) { return ch.az < v; };
                    const size_t m = (size_t)(std::lower_bound(pc.begin() + (long)lo, pc.begin() + (long)hi, az,
                                                               az_below) - pc.begin());
                    for (size_t a = m; a < hi && !beyond(pc[a].az - az); a++)
                        consider(a);
                    for (size_t a = m; a > lo && !beyond(az - pc[a - 1].az); a--)
                        consider(a - 1);
                }
            }
            cost[i][b] = best;
            from[i][b] = best_a;
        }
    }
    std::vector<int> pick(n);
    pick[n - 1] = (int)(std::min_element(cost[n - 1].begin(), cost[n - 1].end()) - cost[n - 1].begin());
    for (size_t i = n - 1; i > 0; i--)
        pick[i - 1] = from[i][pick[i]];

    bool wrapped = false, flipped = false, unwound = false;
    plan.t.resize(n);
    plan.steps.resize(n);
    for (size_t i = 0; i < n; i++) {
        const Choice &ch = c[i][pick[i]];
        plan.t[i] = track[i].t;
        plan.steps[i] = ch.step;
        flipped |= ch.step.flipped;
        wrapped |= ch.step.turns != 0;
        if (i > 0 && !unwound) {
            const TrackPoint &p = track[i - 1], &q = track[i];
            double own = std::max(std::fabs(signed_angle(q.az - p.az)),
                                  std::fabs(std::max(0.0, q.el) - std::max(0.0, p.el)));
            if (step_size(c[i - 1][pick[i - 1]], ch) > own + allowance) {
                unwound = true;
                plan.unwind_t = q.t;
            }
        }
    }
    plan.kind = unwound ? PlanKind::unwind
                : flipped ? PlanKind::flip
                : wrapped ? PlanKind::wrap
                          : PlanKind::normal;
    return plan;
}

void plain_position(const RotatorRange &r, double az, double el, double &rot_az, double &rot_el)
{
    if (!std::isfinite(az))
        az = r.min_az;
    if (!std::isfinite(el))
        el = 0;
    double base = r.min_az + std::fmod(std::fmod(az - r.min_az, 360.0) + 360.0, 360.0);
    rot_az = std::clamp(base, r.min_az, r.max_az);
    rot_el = std::clamp(el, 0.0, r.max_el);
}

void plan_position(const RotatorPlan &p, const RotatorRange &r, double t, double az, double el,
                   double &rot_az, double &rot_el)
{
    plain_position(r, az, el, rot_az, rot_el);
    if (p.t.empty() || !std::isfinite(t) || !std::isfinite(az))
        return;
    size_t i = (size_t)(std::lower_bound(p.t.begin(), p.t.end(), t) - p.t.begin());
    if (i == p.t.size() || (i > 0 && t - p.t[i - 1] < p.t[i] - t))
        i = i == 0 ? 0 : i - 1;
    const PlanStep &s = p.steps[i];
    if (s.held) {
        double e = std::max(0.0, std::isfinite(el) ? el : 0.0);
        rot_az = std::clamp(s.hold_az, r.min_az, r.max_az);
        rot_el = std::clamp(s.flipped ? 180 - e : e, 0.0, r.max_el);
        return;
    }
    double base = r.min_az + std::fmod(std::fmod(az - r.min_az, 360.0) + 360.0, 360.0);
    double e = std::max(0.0, std::isfinite(el) ? el : 0.0);
    double a = base + 360.0 * s.turns;
    if (s.flipped) {
        a += 180;
        e = 180 - e;
    }
    rot_az = std::clamp(a, r.min_az, r.max_az);
    rot_el = std::clamp(e, 0.0, r.max_el);
}

std::vector<TrackPoint> pass_track(const PassTarget &target, const Site &o, const Pass &p, double step,
                                   double dut1)
{
    std::vector<TrackPoint> out;
    double len = p.los.t - p.aos.t;
    if (!(len >= 0) || !(step > 0))
        return out;
    step = std::max(step, len / (double)(track_max - 1));
    const size_t n = (size_t)std::floor(len / step) + 1;   // whole steps from AOS, LOS added
    PassRules rules;
    rules.dut1 = dut1;
    PassSample s;
    auto add = [&](double t) {
        if (pass_sample(target, o, t, rules, s))
            out.push_back({t, s.r.az / de2ra, s.r.el / de2ra});
    };
    for (size_t i = 0; i < n; i++)
        add(p.aos.t + (double)i * step);
    if (out.empty() || out.back().t < p.los.t - 1e-9)
        add(p.los.t);
    return out;
}
