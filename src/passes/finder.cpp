// The pass finder's walk over the window: the step from one sample to the
// next, the crossings of MINEL refined, and each pass finished.
#include "passes/finder.h"
#include "passes/roots.h"

namespace pass_finder {

// A fitted sample whose elevation lies too near MINEL for its side to be
// sure is propagated instead. False when the model failed.
bool Finder::resolve(Sample &s)
{
    if (s.tol > 0 && std::fabs(s.el - rules_.minel) <= s.tol)
        return sample(s.t, s, true, true);
    return ok_;
}

// The crossing of MINEL between lo, below, and hi, above (either order in
// time), on lo's side of it; last is the last moment evaluated. Where a fit
// covers the bracket, the crossing is that of the fit's elevation raised by
// its error bound, which puts it on lo's side of the model's crossing too;
// where that bound moves it too far, the crossing is sought again by
// propagation, from that point.
double Finder::cross(const Sample &lo, const Sample &hi, double &last)
{
    const double minel = rules_.minel;
    auto exact = [&](double x) {
        Sample q;
        return sample(x, q, false, true) ? q.el - minel : 0.0;
    };
    const Fit *f = nullptr;
    for (const Fit &c : fit_)
        if (c.covers(lo.t) && c.covers(hi.t))
            f = &c;
    if (!f)
        return crossing(exact, lo.t, lo.el - minel, hi.t, hi.el - minel, tol_cross, ftol_cross, ok_, last);
    auto raised = [&](double x) {
        double tol, e = fitted_el(*f, x, tol);
        return e - minel + tol;
    };
    double slope = 0;
    double c = crossing(raised, lo.t, lo.el - minel + lo.tol, hi.t, hi.el - minel + hi.tol,
                        tol_cross_fit, ftol_cross, ok_, last, &slope);
    if (!ok_)
        return c;
    double tol;
    fitted_el(*f, c, tol);
    if (tol <= bias_max * std::fabs(slope))
        return c;
    Sample e;
    if (!sample(c, e, false, true))
        return c;
    double fe = e.el - minel;
    if (fe > 0)   // the bound did not hold: from lo again
        return crossing(exact, lo.t, lo.el - minel, c, fe, tol_cross, ftol_cross, ok_, last);
    return crossing(exact, c, fe, hi.t, hi.el - minel, tol_cross, ftol_cross, ok_, last);
}

PassResult Finder::run()
{
    const double minel = rules_.minel;
    Sample prev, pp;          // the last two samples below MINEL
    bool have_pp = false;
    bool safe_pp = true;      // no pass can lie between pp and prev
    if (!sample(t0_, prev, true))
        return res_;
    std::vector<Sample> in;
    bool up = prev.el > minel;
    bool clip_start = up;
    if (up) {
        in.push_back(prev);
        fit_from(t0_, t0_ + fit_span(prev.r), prev.r);
    }

    while (ok_ && (up || prev.t < t1_)) {
        if (prev.t >= t1_) {
            finish_pass(in, clip_start, true);   // still up at the window's end
            break;
        }
        Sample s;
        if (up) {
            // Up: samples a share of the orbit apart, for the maximum and
            // the visible stretch.
            // Within a fit, to its end at most, so that the next bracket
            // lies in one fit. Never less than the shortest step.
            double next = std::min(t1_, step_from(prev.t, step_max_));
            for (const Fit &f : fit_)
                if (f.covers(prev.t) && f.b < next && f.b > prev.t + std::max(0.1 * step_max_, min_time_step))
                    next = f.b;
            if (!fitted(next))
                fit_from(prev.t, in.size() >= 2 ? pass_end(in[in.size() - 2], prev) : prev.t + fit_span(prev.r),
                         prev.r);
            if (!sample(next, s, true) || !resolve(s))
                break;
            if (s.el > minel) {
                in.push_back(s);
            } else {
                double at;
                double tl = cross(s, prev, at);
                Sample l;
                if (!ok_ || !sample(at, l, true))
                    break;
                l.t = tl;
                in.push_back(l);
                finish_pass(in, clip_start, false);
                up = false;
            }
            have_pp = false;
            prev = s;
            continue;
        }

        // Below: jump as far as the bounds allow, and at least a probe.
        double bound = jump(prev, have_pp ? &pp : nullptr);
        fit_ahead(prev, bound);
        double dt = std::max(bound, probe_);
        // A probe within a fit goes to its end at most, where that is not
        // too near: it costs nothing there.
        for (const Fit &f : fit_)
            if (bound < probe_ && f.covers(prev.t) && f.b < prev.t + dt && f.b > prev.t + 0.1 * probe_)
                dt = f.b - prev.t;
        // A step shorter than the shortest is taken at the shortest: what
        // it skips is sought below, by the elevation's maximum between.
        const bool short_step = dt < min_time_step;
        if (!sample(std::min(t1_, step_from(prev.t, dt)), s, false) || !resolve(s))
            break;
        // No pass between prev and s when the bounds from both ends cover
        // the step (the elevation's and the geocentric angle's bounds hold
        // either way in time).
        double step = s.t - prev.t;
        bool safe = bound >= step || bound + hold(s) >= step
                    || (psi_lim_ < pi && psi_of(prev) + psi_of(s) - rate_psi_ * step >= 2 * psi_lim_);
        if (s.el > minel) {
            // No pass begins within the bound from prev: the fit starts
            // there, and so does the bracket, where its end is below.
            Sample lo = prev;
            double start = prev.t + 0.99 * bound;
            bool later = bound > 0.05 * step;
            if (!covered(prev.t, s.t))
                fit_from(later ? start : prev.t, pass_end(prev, s), prev.r);
            if (later && fitted(start)) {
                Sample q;
                if (!sample(start, q, false) || !resolve(q))
                    break;
                if (q.el <= minel)
                    lo = q;
            }
            double at;
            double ta = cross(lo, s, at);
            Sample a;
            if (!ok_ || !sample(at, a, true))
                break;
            a.t = ta;   // the point's moment on the near side; its values within milliseconds
            fill(s);
            in.assign({a, s});
            up = true;
            clip_start = false;
        } else {
            // A pass may have come and gone between probes where the
            // elevation turns: around prev, or at an end of the window.
            if (have_pp && prev.el > pp.el && prev.el >= s.el && !(safe && safe_pp)) {
                if (!hidden(safe_pp ? prev : pp, prev, safe ? prev : s))
                    break;
            } else if (!safe && (short_step || (!have_pp && prev.el > s.el) || (s.t >= t1_ && s.el > prev.el))) {
                if (!hidden(prev, prev.el > s.el ? prev : s, s))
                    break;
            }
        }
        if (!ok_)
            break;
        pp = prev;
        have_pp = !up;
        safe_pp = safe;
        prev = s;
    }
    if (stop_)
        res_.ended_early = false;
    return res_;
}

// Completes a pass from its samples in (AOS first, LOS last): the greatest
// elevation, the visible stretch and its brightest moment.
void Finder::finish_pass(std::vector<Sample> &in, bool clip_start, bool clip_end)
{
    Pass p;
    p.clipped_start = clip_start;
    p.clipped_end = clip_end;
    p.aos = point(in.front());
    p.los = point(in.back());

    size_t k = 0;
    for (size_t i = 1; i < in.size(); i++)
        if (in[i].el > in[k].el)
            k = i;
    double tm = in[k].t;
    auto negel = [&](double x) { return -elev(x); };
    bool found = false;
    if (!clip_start && !clip_end) {
        // A pass is nearly symmetric about its greatest elevation: a parabola
        // through three close points at the middle of AOS and LOS finds it
        // when it lies there.
        double tc = 0.5 * (p.aos.t + p.los.t);
        Sample sm, s0, sp;
        if (sample(tc - mid_h, sm, false) && sample(tc, s0, false) && sample(tc + mid_h, sp, false)) {
            double den = sp.el - 2 * s0.el + sm.el;
            double u = den < 0 ? -(sp.el - sm.el) / (2 * den) : 2;   // tv = tc + u mid_h
            if (std::fabs(u) <= 1) {
                // The position there from the parabola through the three
                // (a few metres at most over 12 seconds), reduced as ever.
                Sample v;
                v.t = tc + u * mid_h;
                double wm = 0.5 * u * (u - 1), w0 = 1 - u * u, wp = 0.5 * u * (u + 1);
                for (int i = 0; i < 3; i++)
                    v.r[i] = wm * sm.r[i] + w0 * s0.r[i] + wp * sp.r[i];
                Horizon h = horizon(o_, local_angle(v.t), v.r);
                double rho = norm3(h.sez);
                v.el = std::asin(std::clamp(h.sez[2] / rho, -1.0, 1.0));
                v.sn = h.sn;
                v.cs = h.cs;
                fill(v);
                // Near the zenith the elevation peaks too sharply for a
                // parabola (its top is a hyperbola's, whose drop over
                // mid_h must stay small beside the zenith distance): the
                // minimiser takes over there.
                double drop = s0.el - 0.5 * (sm.el + sp.el);
                bool blunt = drop < blunt_share * (0.5 * pi - s0.el);
                if (v.el >= s0.el && blunt) {
                    p.max = point(v);
                    found = true;
                } else if (v.el >= s0.el) {
                    double a = std::max(p.aos.t, v.t - 2 * mid_h), b = std::min(p.los.t, v.t + 2 * mid_h);
                    tm = brent_min(negel, a, b, v.t, -v.el, tol_sharp, ok_);
                    Sample mx;
                    if (!ok_ || !sample(tm, mx, true))
                        return;
                    if (mx.el < v.el)
                        mx = v;
                    p.max = point(mx);
                    found = true;
                }
            }
        }
    }
    if (found || !ok_) {
    } else if (k > 0 && k + 1 < in.size()) {
        tm = brent_min(negel, in[k - 1].t, in[k + 1].t, in[k].t, -in[k].el, tol_max, ok_,
                       in[k - 1].t, -in[k - 1].el, in[k + 1].t, -in[k + 1].el);
    } else if (in.size() > 1) {
        // The highest sample is an end of a clipped pass: the maximum lies
        // between it and its neighbour, or at the end itself.
        size_t j = k == 0 ? 1 : k - 1;
        double a = std::min(in[k].t, in[j].t), b = std::max(in[k].t, in[j].t);
        tm = brent_min(negel, a, b, in[k].t, -in[k].el, tol_max, ok_);
    }
    if (!ok_)
        return;
    if (!found) {
        Sample mx;
        if (!sample(tm, mx, true))
            return;
        if (mx.el > sharp_peak) {
            // A peak near the zenith: once more, closely around it.
            double a = std::max(p.aos.t, tm - 2 * tol_max), b = std::min(p.los.t, tm + 2 * tol_max);
            tm = brent_min(negel, a, b, tm, -mx.el, tol_sharp, ok_);
            if (!ok_ || !sample(tm, mx, true))
                return;
        }
        if (mx.el < in[k].el)
            mx = in[k];
        p.max = point(mx);
    }

    visible_part(p, in);
    if (!ok_)
        return;
    in.clear();

    if (rules_.visible_only && !p.visible)
        return;
    if (std::isfinite(rules_.brighter)
        && !(p.visible && tg_.mag_known && p.peak_mag <= rules_.brighter))
        return;
    if (found_)
        found_(p);
    else
        res_.passes.push_back(p);
}

} // namespace pass_finder
