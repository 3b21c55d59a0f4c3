// One pass of the kept list among the stars: the sky of the pass's greatest
// elevation (stars and constellation figures precessed from J2000, reduced
// without refraction), and the track placed by each point's right ascension
// and declination in that same sky, so that it crosses the stars the
// satellite will cross.
#include "chart/chart.h"

#include "chart/chart_detail.h"
#include "util/util.h"
#include "util/walk.h"
#include "velmor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace chart_detail;

namespace {

constexpr double degree = 0.0174532925199433;   // radians
constexpr double figure_step = 2 * degree;       // longest straight piece of a figure line
constexpr double share_label = 0.5 * degree;     // bright stars this close share one label
constexpr double tick_ahead = 2.0 / 60;          // a tick's direction: the place this much later, minutes

// Proper names of the stars of magnitude 1.5 or brighter, by HR number.
struct ProperName {
    int hr;
    const char *name;
};
const ProperName proper_names[] = {
    {2491, "Sirius"},   {2326, "Canopus"},   {5340, "Arcturus"},  {5459, "Rigil Kentaurus"},
    {7001, "Vega"},     {1708, "Capella"},   {1713, "Rigel"},     {2943, "Procyon"},
    {472, "Achernar"},  {2061, "Betelgeuse"}, {5267, "Hadar"},    {7557, "Altair"},
    {1457, "Aldebaran"}, {6134, "Antares"},  {5056, "Spica"},     {2990, "Pollux"},
    {8728, "Fomalhaut"}, {7924, "Deneb"},    {4853, "Mimosa"},    {5460, "Rigil Kentaurus"},
    {4730, "Acrux"},    {3982, "Regulus"},   {2618, "Adhara"},
};

std::string star_title(const CatalogStar &s)
{
    char mag[32];
    snprintf(mag, sizeof mag, ", mag %.2f", s.mag);
    return (s.code.empty() ? "HR " + std::to_string(s.hr) : s.code) + mag;
}

std::string star_label(const CatalogStar &s)
{
    for (const ProperName &p : proper_names)
        if (p.hr == s.hr)
            return p.name;
    return s.code.empty() ? "HR " + std::to_string(s.hr) : s.code;
}

void unit(double ra, double dec, double v[3])
{
    v[0] = std::cos(dec) * std::cos(ra);
    v[1] = std::cos(dec) * std::sin(ra);
    v[2] = std::sin(dec);
}

double angle(const double a[3], const double b[3])
{
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// The stars above the horizon; the bright ones labelled, one label a place.
std::vector<SkyStar> sky_stars(const std::vector<CatalogStar> &cat, const SkyAt &sky)
{
    std::vector<SkyStar> out;
    std::vector<std::pair<const CatalogStar *, size_t>> bright;   // and its place in out
    for (const CatalogStar &s : cat) {
        double az, el;
        sky.azel(s.ra, s.dec, az, el);
        if (el < 0)
            continue;
        if (s.mag <= sky_label_limit)
            bright.push_back({&s, out.size()});
        out.push_back({az, el, s.mag, star_title(s), ""});
    }
    std::stable_sort(bright.begin(), bright.end(), [](auto &a, auto &b) { return a.first->mag < b.first->mag; });
    std::vector<const CatalogStar *> named;
    for (const auto &[s, at] : bright) {
        double v[3], w[3];
        unit(s->ra, s->dec, v);
        bool shared = std::any_of(named.begin(), named.end(), [&](const CatalogStar *o) {
            unit(o->ra, o->dec, w);
            return angle(v, w) < share_label;
        });
        if (!shared) {
            named.push_back(s);
            out[at].label = star_label(*s);
        }
    }
    return out;
}

// The figure lines above the horizon: each segment a great circle, in
// pieces of at most figure_step, cut where it meets the horizon.
std::vector<std::vector<SkyPlace>> sky_figures(const std::vector<FigureSegment> &segs, const SkyAt &sky)
{
    std::vector<std::vector<SkyPlace>> out;
    for (const FigureSegment &g : segs) {
        double a[3], b[3];
        unit(g.ra1, g.dec1, a);
        unit(g.ra2, g.dec2, b);
        size_t n = std::max<size_t>(1, (size_t)std::ceil(angle(a, b) / figure_step));
        auto at = [&](double f) {
            double v[3] = {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
            SkyPlace p;
            sky.azel(v, p.az, p.el);
            return std::pair{f, p};
        };
        std::vector<SkyPlace> run;
        auto prev = at(0);
        if (prev.second.el >= 0)
            run.push_back(prev.second);
        for (size_t i = 1; i <= n; i++) {
            auto cur = at((double)i / (double)n);
            bool up = cur.second.el >= 0, was = prev.second.el >= 0;
            if (up != was) {   // the crossing, by the elevations' straight line
                double f = prev.first + (cur.first - prev.first) * prev.second.el / (prev.second.el - cur.second.el);
                SkyPlace x = at(f).second;
                x.el = 0;
                run.push_back(x);
                if (!up) {
                    out.push_back(std::move(run));
                    run.clear();
                }
            }
            if (up)
                run.push_back(cur.second);
            prev = cur;
        }
        if (run.size() > 1)
            out.push_back(std::move(run));
    }
    return out;
}

// The satellite's place among the stars of the chart's moment, from its
// right ascension and declination in the elements' frame.
struct TrackSky {
    const ChartPassInput &in;
    const Site &o;
    const PassRules &rules;
    SkyAt sky;

    bool at(double t, SkyPlace &p, PassSample &s) const
    {
        PassTarget target{&in.model, in.toffs, in.abmag, in.mag_source != MagSource::none};
        if (!pass_sample(target, o, t, rules, s))
            return false;
        sky.azel(s.r.ra, s.r.dec, p.az, p.el);
        return true;
    }
    bool at(double t, SkyPlace &p) const
    {
        PassSample s;
        return at(t, p, s);
    }
    double el(double t) const
    {
        SkyPlace p;
        return at(t, p) ? p.el : -1;
    }
    // The moment between a and b at which the placed track meets the horizon.
    double horizon(double a, double b) const
    {
        bool rising = el(b) >= 0;
        for (int i = 0; i < 24; i++) {   // to well under a millisecond
            double m = 0.5 * (a + b);
            ((el(m) >= 0) == rising ? b : a) = m;
        }
        return 0.5 * (a + b);
    }
};

// The track's stretches above the horizon, each cut where it meets it, and
// the moments of the first and the last point drawn.
void place_track(SkyChart &c, const TrackSky &ts, const std::vector<TrackSample> &samples, double &first,
                 double &last)
{
    bool open = false;
    first = last = NAN;
    for (size_t i = 0; i < samples.size(); i++) {
        const TrackSample &s = samples[i];
        SkyPlace p;
        ts.sky.azel(s.r.ra, s.r.dec, p.az, p.el);
        bool up = p.el >= 0;
        if (up != open) {
            double t = s.t;
            ChartPoint edge{};
            if (i > 0) {
                t = ts.horizon(samples[i - 1].t, s.t);
                SkyPlace x = p;
                ts.at(t, x);
                edge = {x.az, 0, samples[i - 1].sunlit, samples[i - 1].visible};
            }
            if (up) {
                c.runs.emplace_back();
                if (i > 0)
                    c.runs.back().push_back(edge);
                if (std::isnan(first))
                    first = t;
            } else {
                c.runs.back().push_back(edge);
                last = t;
            }
        }
        open = up;
        if (up) {
            c.runs.back().push_back({p.az, p.el, s.sunlit, s.visible});
            last = s.t;
        }
    }
}

} // namespace

size_t chart_sky_passes()
{
    return kept_list().passes.size();
}

std::optional<SkyChart> chart_sky(size_t n, const std::optional<std::vector<CatalogStar>> &stars,
                                  const std::optional<std::vector<FigureSegment>> &figures,
                                  const std::function<bool()> &aborted)
{
    const KeptList &l = kept_list();
    if (n == 0 || n > l.passes.size())
        return std::nullopt;
    const KeptPass &kp = l.passes[n - 1];
    const Pass &p = kp.in.pass;
    const KeptZone &z = kp.zone;
    auto local = [&](double t) { return local_of(t, z.at(t)); };

    // The stretch drawn, s0 to s1, and the moment of the sky.
    double t_sky = p.max.t, s0 = p.aos.t, s1 = p.los.t;
    std::string stretch;
    if (s1 - s0 > sky_longest_drawn) {
        if (p.visible && p.vis_to - p.vis_from < sky_longest_drawn) {
            s0 = p.vis_from;
            s1 = p.vis_to;
            stretch = "the visible stretch";
            if (t_sky < s0 || t_sky > s1)
                t_sky = 0.5 * (s0 + s1);
        } else {
            s0 = std::clamp(p.max.t - sky_longest_drawn / 2, p.aos.t, p.los.t - sky_longest_drawn);
            s1 = s0 + sky_longest_drawn;
            stretch = "the hour around the greatest elevation";
        }
    }

    SkyChart c;
    c.number = n;
    c.site = l.site;
    c.zone = z.text;
    c.moment = date_time(local(t_sky));
    c.moment_is = t_sky == p.max.t ? "the greatest elevation" : "the middle of the visible stretch";
    if (!stretch.empty()) {
        long len = std::lround(p.los.t - p.aos.t);
        char of[64];
        snprintf(of, sizeof of, " of a pass %ld h %02ld min long", len / 60, len % 60);
        c.drawn = "Drawn: " + stretch + ", " + hms(local(s0)) + " to " + hms(local(s1)) + of +
                  (p.clipped_start || p.clipped_end ? " in the window" : "");
    }
    c.track = pass_track(kp, l.o, l.rules.dut1);
    c.mag_limit = sky_mag_limit;

    // The sky turns with the Earth: its frame is taken at UT1.
    const double ut1_sky = ut1_of(t_sky, l.rules.dut1);
    SkyAt star_sky(l.o, ut1_sky, j2000);
    if ((c.stars_read = stars.has_value()))
        c.stars = sky_stars(*stars, star_sky);
    if ((c.figures_read = figures.has_value()))
        c.figures = sky_figures(*figures, star_sky);

    TrackSky ts{kp.in, l.o, l.rules, SkyAt(l.o, ut1_sky, kp.in.model.elements().epoch)};
    ChartPassInput part = kp.in;   // the stretch drawn, as a pass of its own
    part.pass.aos.t = s0;
    part.pass.los.t = s1;
    std::vector<TrackSample> samples = track_samples(part, l.o, l.rules);
    double first, last;
    place_track(c, ts, samples, first, last);
    if (c.runs.empty())
        return c;
    auto mark = [&](const ChartPoint &q, double t) { return ChartMark{q.az, q.el, hms(local(t))}; };
    c.start = mark(c.runs.front().front(), first);
    c.end = mark(c.runs.back().back(), last);
    c.start_is = first > s0             ? TrackEnd::horizon
                 : s0 > p.aos.t         ? TrackEnd::stretch
                 : p.clipped_start      ? TrackEnd::window
                                        : TrackEnd::pass;
    c.end_is = last < s1                ? TrackEnd::horizon
               : s1 < p.los.t           ? TrackEnd::stretch
               : p.clipped_end          ? TrackEnd::window
                                        : TrackEnd::pass;
    SkyPlace top;
    c.top_up = p.max.t >= s0 && p.max.t <= s1 && ts.at(p.max.t, top) && top.el >= 0;
    c.top = {top.az, top.el, hms(local(p.max.t))};

    // A tick at each whole local minute; the time on the even ones. Each
    // search starts half a minute past the last tick, so that no rounding
    // of the moment takes it again or skips the next.
    AbortPoll poll(aborted, 64);
    for (double t = s0;;) {
        if (poll())
            return std::nullopt;
        double off = z.at(t);
        double tick = std::ceil(t + off) - off;
        if (tick > s1)
            break;
        SkyTick k;
        if (ts.at(tick, k.at) && k.at.el >= 0 && ts.at(tick + tick_ahead, k.ahead)) {
            Local lt = local(tick);
            if (lt.sec / 60 % 2 == 0)
                k.label = hms(lt).substr(0, 5);
            c.ticks.push_back(k);
        }
        t = tick + 0.5;
    }

    // The peak magnitude where it occurs: the brightest sample of the
    // visible stretch, refined by a golden-section search.
    double v0 = std::max(p.vis_from, s0), v1 = std::min(p.vis_to, s1);
    if (p.visible && v0 <= v1) {
        PassTarget target{&kp.in.model, kp.in.toffs, kp.in.abmag, kp.in.mag_source != MagSource::none};
        auto mag = [&](double t) {
            PassSample s;
            return pass_sample(target, l.o, t, l.rules, s) ? s.r.mag : INFINITY;
        };
        double best = v0, bm = mag(best);
        for (const TrackSample &s : samples)
            if (s.t >= v0 && s.t <= v1 && s.r.mag < bm) {
                best = s.t;
                bm = s.r.mag;
            }
        double span = 2 * (s1 - s0) / (double)std::max<size_t>(samples.size(), 2);
        double a = std::max(v0, best - span), b = std::min(v1, best + span);
        const double g = 0.6180339887498949;   // the golden section, (sqrt 5 - 1) / 2
        for (int i = 0; i < 30; i++) {   // to a millionth of the bracket
            double x1 = b - g * (b - a), x2 = a + g * (b - a);
            if (mag(x1) < mag(x2))
                b = x2;
            else
                a = x1;
        }
        SkyPlace q;
        if (ts.at(0.5 * (a + b), q) && q.el >= 0) {
            c.peak_shown = true;
            c.peak = {q.az, q.el, hms(local(0.5 * (a + b)))};
        }
    }
    return c;
}
