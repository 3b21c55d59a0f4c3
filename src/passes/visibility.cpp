// The pass finder's visibility: the Earth's shadow and the twilight limit,
// the dips into them that samples may miss, and a pass's visible stretch
// with its brightest moment.
#include "passes/finder.h"
#include "passes/roots.h"

namespace pass_finder {

// Whether a pass hides between samples lo and hi (both below MINEL) around
// their highest sample b: the greatest elevation there, sought from the
// parabola through the three, and given up as soon as a point rises above
// MINEL (top).
bool Finder::graze(const Sample &lo, const Sample &b, const Sample &hi, Sample &top)
{
    const double minel = rules_.minel;
    bool go = true;   // false once a point above MINEL is found, or the model fails
    double above = NAN;
    auto negel = [&](double x) {
        Sample q;
        if (sample(x, q, false) && q.el > minel - q.tol)
            resolve(q);
        if (!ok_ || q.el > minel) {
            above = x;
            go = false;
        }
        return -q.el;
    };
    double tm;
    if (b.t > lo.t && b.t < hi.t)
        tm = brent_min(negel, lo.t, hi.t, b.t, -b.el, tol_max, go, lo.t, -lo.el, hi.t, -hi.el);
    else
        tm = brent_min(negel, lo.t, hi.t, b.t, -b.el, tol_max, go);
    if (!ok_)
        return false;
    return sample(std::isnan(above) ? tm : above, top, true) && resolve(top) && top.el > minel;
}

// Looks between samples lo and hi, both below MINEL, around their highest
// sample b, for a pass that none of them shows, and lists it. False when the
// model failed.
bool Finder::hidden(const Sample &lo, const Sample &b, const Sample &hi)
{
    Sample top;
    if (!graze(lo, b, hi, top))
        return ok_;
    if (!fitted(lo.t) || !fitted(hi.t))
        fit_from(lo.t, hi.t, lo.r);
    double at, lt;
    double ta = cross(lo, top, at);
    Sample a, l;
    if (!ok_ || !sample(at, a, true))
        return false;
    double tl = cross(hi, top, lt);
    if (!ok_ || !sample(lt, l, true))
        return false;
    a.t = ta;
    l.t = tl;
    std::vector<Sample> in = {a, top, l};
    finish_pass(in, false, false);
    return ok_;
}

// The longest stretch of the pass in which the satellite is sunlit and the
// Sun at the observer is at or below the twilight limit, and its brightest
// magnitude.
void Finder::visible_part(Pass &p, const std::vector<Sample> &in)
{
    const double tw = std::sin(rules_.twilight);   // compared as sines
    auto lit = [](const Sample &s) { return s.lit > 0; };
    auto dark = [&](const Sample &s) { return s.sun_sin <= tw; };

    // Every moment at which either condition changes, refined.
    std::vector<double> cuts;
    // The twilight limit first: it needs no propagation. Between two samples
    // the Sun's elevation at the site (and so its sine) changes at most with
    // the Earth's turn,
    // so a dip below the limit (or a rise above it) that both samples miss
    // can only be where their values leave room for it.
    auto tw_minus_sun = [&](double x) {
        double sun[3];
        sun_at(x, sun);
        Sample q;
        sincos_fast(local_angle(x), q.sn, q.cs);
        return tw - sun_sine(q, sun);
    };
    bool any_dark = false;
    std::vector<char> dark_between(in.size(), 0);   // [i]: dark somewhere between in[i-1] and in[i]
    for (size_t i = 0; i < in.size(); i++) {
        any_dark |= dark(in[i]);
        if (i == 0)
            continue;
        const Sample &u = in[i - 1], &w = in[i];
        double fu = tw - u.sun_sin, fw = tw - w.sun_sin;
        dark_between[i] = dark(u) || dark(w);
        if (dark(u) != dark(w)) {
            cuts.push_back(brent_root(tw_minus_sun, u.t, fu, w.t, fw, tol_vis, ok_));
            any_dark = true;
        } else if (std::fabs(fu) + std::fabs(fw) < omega_max * (w.t - u.t)) {
            // Look for the turn between them: where it crosses, two cuts.
            double sg = fu > 0 ? 1 : -1;   // +1: both not dark, look for the Sun's lowest
            auto h = [&](double x) { return sg * tw_minus_sun(x); };
            auto neg = [&](double x) { return -h(x); };
            double tx = brent_min(neg, u.t, w.t, 0.5 * (u.t + w.t), neg(0.5 * (u.t + w.t)), tol_vis, ok_);
            double fx = tw_minus_sun(tx);
            if ((fx > 0) != (fu > 0)) {
                cuts.push_back(brent_root(tw_minus_sun, u.t, fu, tx, fx, tol_vis, ok_));
                cuts.push_back(brent_root(tw_minus_sun, tx, fx, w.t, fw, tol_vis, ok_));
                dark_between[i] = true;
                any_dark = true;
            }
        }
    }
    // With no dark sky anywhere in the pass, nothing is visible and the
    // Earth's shadow need not be found.
    if (!ok_ || !any_dark)
        return;
    auto g = [&](double x) {
        double r[3], sun[3];
        if (!position(x, r))
            return 0.0;
        sun_at(x, sun);
        return this->lit(r, sun);
    };
    for (size_t i = 1; i < in.size(); i++) {
        const Sample &u = in[i - 1], &w = in[i];
        if (lit(u) != lit(w)) {
            cuts.push_back(brent_root(g, u.t, u.lit, w.t, w.lit, tol_vis, ok_));
        } else if (dark_between[i] && std::fabs(u.lit) + std::fabs(w.lit) < lit_rate_ * (w.t - u.t)) {
            // A graze of the shadow's edge may enter and leave it (or its
            // light) between two samples: look for lit()'s turn between
            // them; where it crosses, two cuts.
            double sg = lit(u) ? 1 : -1;   // +1: both sunlit, look for the least
            auto h = [&](double x) { return sg * g(x); };
            double tx = brent_min(h, u.t, w.t, 0.5 * (u.t + w.t), h(0.5 * (u.t + w.t)), tol_vis, ok_);
            double gx = g(tx);
            if (ok_ && (gx > 0) != lit(u)) {
                cuts.push_back(brent_root(g, u.t, u.lit, tx, gx, tol_vis, ok_));
                cuts.push_back(brent_root(g, tx, gx, w.t, w.lit, tol_vis, ok_));
            }
        }
        if (!ok_)
            return;
    }
    std::sort(cuts.begin(), cuts.end());

    // Segments between the cuts; each is visible or not throughout.
    double from = p.aos.t;
    double best_len = -1;
    double run_from = 0;
    bool in_run = false;
    auto close_run = [&](double to) {
        if (in_run && to - run_from > best_len) {
            best_len = to - run_from;
            p.vis_from = run_from;
            p.vis_to = to;
        }
        in_run = false;
    };
    cuts.push_back(p.los.t);
    for (double to : cuts) {
        if (to <= from)
            continue;
        Sample s;
        if (!sample(0.5 * (from + to), s, true))
            return;
        bool vis = lit(s) && dark(s);
        if (vis && !in_run) {
            in_run = true;
            run_from = from;
        } else if (!vis) {
            close_run(from);
        }
        from = to;
    }
    close_run(p.los.t);
    if (best_len < 0)
        return;
    p.visible = true;

    // The brightest moment: the best of the stretch's ends and samples, refined.
    // In the elements' own frame, as pass_sample() reduces it.
    auto mag = [&](double x) {
        Sample q;
        if (!sample(x, q, false))
            return 0.0;
        double top[3] = {q.r[0] - o_.obsrho * q.cs, q.r[1] - o_.obsrho * q.sn, q.r[2] + o_.obsmz};
        double sun[3];
        sun_at(x, sun);
        return magnitude(norm3(top), dot3(top, sun), tg_.abmag);
    };
    double bt = p.vis_from, bm = mag(bt);
    std::vector<double> ts = {p.vis_to};
    for (const Sample &s : in)
        if (s.t > p.vis_from && s.t < p.vis_to)
            ts.push_back(s.t);
    for (double x : ts) {
        double m = mag(x);
        if (m < bm) {
            bm = m;
            bt = x;
        }
    }
    if (!ok_)
        return;
    double lo = p.vis_from, hi = p.vis_to;   // the nearest samples on either side of bt
    for (double x : ts) {
        if (x < bt && x > lo)
            lo = x;
        if (x > bt && x < hi)
            hi = x;
    }
    if (lo < hi) {
        double tb = brent_min(mag, lo, hi, bt, bm, tol_mag, ok_);
        double m = mag(tb);
        if (m < bm)
            bm = m;
    }
    p.peak_mag = bm + rules_.magbias;
}

} // namespace pass_finder
