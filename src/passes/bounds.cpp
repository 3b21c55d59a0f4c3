// The pass finder's bounds on the orbit over the window, and the steps they
// allow: how far the satellite is from any pass, and when it can come near.
#include "passes/finder.h"

namespace pass_finder {

namespace {

// The angle along the orbit of unit normal nv (along the motion) from the
// satellite at r forward to the foot pr of the site on the plane (the site
// at site, sl from the centre, the sine of its angle from the plane sd),
// -pi to pi.
double lead_of(const double r[3], const double site[3], double sl, double sd, const double nv[3],
               double pr[3])
{
    for (int i = 0; i < 3; i++)
        pr[i] = site[i] - sd * sl * nv[i];
    double cr[3];
    cross3(r, pr, cr);
    return std::atan2(dot3(cr, nv), dot3(r, pr));
}

} // namespace

// Greatest mean motion, radius and speed over the window, with margins for
// drag, eccentricity changes and the periodic terms.
void Finder::bounds()
{
    const Sgp4State &c = m_.coefficients();
    const ElementSet &el = m_.elements();
    double ts[3] = {t0_ - el.epoch - tg_.toffs, 0.5 * (t0_ + t1_) - el.epoch - tg_.toffs,
                    t1_ - el.epoch - tg_.toffs};
    double ta_min = 1, ta_max = 1;
    for (double t : ts) {
        double tempa = 1 - c.c1 * t;
        if (c.isimp == 0)
            tempa -= ((c.d4 * t + c.d3) * t + c.d2) * t * t;
        ta_min = std::min(ta_min, tempa);
        ta_max = std::max(ta_max, tempa);
    }
    ta_min = std::max(ta_min, 0.3);
    ta_max = std::min(ta_max, 3.0);
    // The eccentricity drifts with drag (and, for long periods, with the
    // Sun's and Moon's pull): as far as the drag terms reach over the
    // window, and a margin.
    double tmax = std::max(std::fabs(ts[0]), std::fabs(ts[2]));
    double drift = std::fabs(el.bstar * c.c4) * tmax + 2 * std::fabs(el.bstar * c.c5);
    double period = twopi / c.xnodp;
    double e_hi = std::min(el.eo * 1.01 + drift + (period >= 225 ? 0.01 : 0.002), 0.99);
    double a_lo = c.aodp * ta_min * ta_min, a_hi = c.aodp * ta_max * ta_max;
    double n_hi = c.xnodp / (ta_min * ta_min * ta_min);
    double r_lo = a_lo * (1 - e_hi) * 0.99 - 0.002;
    double r_hi = a_hi * (1 + e_hi) * 1.01 + 0.002;
    r_hi_ = std::isfinite(r_hi) ? r_hi : 1;
    rate_psi_ = 1.01 * n_hi * (1 + e_hi) * (1 + e_hi) / std::pow(1 - e_hi * e_hi, 1.5) + omega_max;
    node_rate_ = 1.5 * std::fabs(c.xnodot) + 1e-7;
    rate_plane_ = omega_max + node_rate_;
    double vp = 1.05 * xke * std::sqrt((1 + e_hi) / (a_lo * (1 - e_hi)));
    vrel_ = vp + omega_max * o_.obsrho;
    step_max_ = std::min(pass_step_max, twopi / c.xnodp * pass_step_frac);
    // Below MINEL, probes a share of the orbit apart where the bounds allow
    // no longer step; a pass that slips between two probes shows as a rise
    // and fall of their elevations, which the search for hidden passes
    // follows.
    probe_ = step_max_;
    plane_span_ = 0.5 * pi / rate_psi_;   // a quarter turn at the fastest
    // The deep-space model's resonance terms are integrated in steps: its
    // positions are propagated one by one.
    fits_ = !m_.is_deep() && r_lo > 0;
    double e_lo = std::max(0.0, el.eo * 0.99 - drift - 0.002);
    h_hi_ = 1.02 * n_hi * a_hi * a_hi * std::sqrt(1 - e_lo * e_lo);
    // Kepler's radial speed is at most e sqrt(mu / p); the periodic terms add
    // a little.
    vr_hi_ = 1.1 * e_hi * xke / std::sqrt(a_lo * (1 - e_hi * e_hi)) + 3e-4;
    r_lo_ = r_lo;
    // lit() is the cosine of the Sun's angle from the satellite's direction,
    // which turns at most at rate_psi_ (the Sun's own motion is within its
    // margin for the Earth's turn), plus the dip's sine f(h) =
    // sqrt(h (2 + h)) / (1 + h), whose slope 1 / (sqrt(h (2 + h)) (1 + h)^2)
    // is greatest at the lowest height.
    double h_lo = std::max(r_lo - mean_r, 1e-4);
    lit_rate_ = rate_psi_ + vr_hi_ / (std::sqrt(h_lo * (2 + h_lo)) * (1 + h_lo) * (1 + h_lo));
    span_most_ = period / 4;
    double n_lo = c.xnodp / (ta_max * ta_max * ta_max);
    rate_lo_ = n_lo * (1 - e_hi) * (1 - e_hi) / std::pow(1 - e_hi * e_hi, 1.5) - omega_max;

    // The site's zenith leans from its geocentric direction by the
    // difference of its latitudes; the pass may begin that much lower.
    double sdist = std::hypot(o_.obsrho, o_.obsmz);
    double e0 = rules_.minel - psi_margin;
    if (sdist > 0) {
        double cosd = std::clamp((o_.coslat * o_.obsrho - o_.sinlat * o_.obsmz) / sdist, -1.0, 1.0);
        e0 -= std::acos(cosd);
    }
    sdist_ = sdist;
    e0_ = e0;
    if (!(sdist > 0) || sdist > 0.999 * r_lo || e0 <= -pi / 2 || !std::isfinite(r_hi)) {
        psi_lim_ = pi;
    } else {
        double x = std::min(1.0, sdist / r_hi * std::cos(e0));
        psi_lim_ = std::clamp(std::acos(x) - e0, 0.0, pi);
    }
    sin_psi_lim_ = std::sin(psi_lim_);
}

// How long the geocentric angle between the satellite, at radius r now, and
// the site takes at least to shrink by dpsi: the satellite turns at h / r^2
// while its radius shrinks at most at vr_hi_ (down to r_lo_), and the site
// at omega_max besides. Never shorter than at the greatest rate.
double Finder::time_to_turn(double r, double dpsi) const
{
    double least = dpsi / rate_psi_;
    if (!(dpsi > 0) || !(r > r_lo_) || !(h_hi_ > 0))
        return least;
    // Until the radius reaches r_lo_: the angle turned in x minutes is
    // h x / (r (r - v x)) + omega x, whose equality with dpsi is a quadratic.
    const double h = h_hi_, v = vr_hi_, w = omega_max;
    double x1 = (r - r_lo_) / v;   // when r_lo_ is reached, at the fastest
    double turned1 = h * x1 / (r * r_lo_) + w * x1;
    double x;
    if (turned1 >= dpsi) {
        double a = w * r * v, b = h + w * r * r + dpsi * r * v, c = dpsi * r * r;
        x = 2 * c / (b + std::sqrt(std::max(b * b - 4 * a * c, 0.0)));
    } else {
        x = x1 + (dpsi - turned1) / (h / (r_lo_ * r_lo_) + w);
    }
    return std::max(least, 0.999 * x);
}

// When the satellite, up at s with prev the sample before it, will have left
// the cap of sky it may be seen in: by the arc it has still to run past the
// site along its orbit, at its least rate. An estimate for the span of the
// pass's fit only.
double Finder::pass_end(const Sample &prev, const Sample &s)
{
    double longest = s.t + fit_span(s.r);
    if (!(psi_lim_ < pi) || !(rate_lo_ > 0))
        return longest;
    double nv[3];
    cross3(prev.r, s.r, nv);
    double nl = norm3(nv), rl = norm3(s.r);
    if (nl > 0.03 * norm3(prev.r) * rl) {
        for (double &x : nv)
            x /= nl;
    } else if (std::fabs(s.t - normal_t_) < normal_reuse) {
        std::copy(normal_, normal_ + 3, nv);
    } else {
        return longest;
    }
    double site[3];
    site_of(s, site);
    double sl = norm3(site);
    if (!(sl > 0) || !(rl > 0))
        return longest;
    double sd = dot3(site, nv) / sl;
    double d = std::asin(std::min(1.0, std::fabs(sd)));
    double psi = cap(1.002 * rl);
    if (d >= psi)
        return longest;
    // Half the arc of the orbit inside the cap, and the site's place on it.
    double w = std::acos(std::clamp(std::cos(psi) / std::cos(d), -1.0, 1.0));
    double pr[3];
    double lead = lead_of(s.r, site, sl, sd, nv, pr);
    // And beyond, until the lead past the site lets the probes jump (see
    // jump()).
    double remain = std::max(0.0, lead + std::max(w, psi_lim_ + plane_wobble) + 0.02);
    return std::min(longest, s.t + 1.01 * remain / rate_lo_ + 0.05);
}

// How long the satellite, below MINEL at s, stays surely below. before, when
// given, is the sample before s, whose position may give the orbital plane.
double Finder::jump(const Sample &s, const Sample *before)
{
    const double *r = s.r;
    double best = min_step;
    double site[3];
    site_of(s, site);
    double sl = norm3(site), rl = norm3(r);
    if (psi_lim_ < pi && sl > 0 && rl > 0) {
        double psi = psi_of(s);
        best = std::max(best, time_to_turn(rl, psi - psi_lim_));
        // The orbital plane, its normal along the motion: from the sample
        // before when the two positions are far enough apart to span it but
        // less than a quarter turn, else from a second propagation, asked
        // only when the angle says little and not again for a while.
        double nv[3], nl = 0;
        if (before && s.t - before->t < plane_span_) {
            const double *q = before->r;
            cross3(q, r, nv);
            nl = norm3(nv);
            if (nl < plane_sine * norm3(q) * rl)
                nl = 0;
        }
        if (nl > 0) {
            for (double &x : nv)
                x /= nl;
            std::copy(nv, nv + 3, normal_);
            normal_t_ = s.t;
        } else if (std::fabs(s.t - normal_t_) < normal_reuse) {
            // The plane turns only with the node's slow drift.
            std::copy(normal_, normal_ + 3, nv);
            nl = 1;
        } else if (best < 30.0 && s.t >= plane_next_) {
            double r2[3];
            const ElementSet &el = m_.elements();
            res_.propagations++;
            if (m_.propagate_fast((s.t + normal_dt - el.epoch) - tg_.toffs, r2)) {
                cross3(r, r2, nv);
                nl = norm3(nv);
                if (nl > 0) {
                    for (double &x : nv)
                        x /= nl;
                    std::copy(nv, nv + 3, normal_);
                    normal_t_ = s.t;
                }
            }
            plane_next_ = s.t + plane_recheck;
        }
        if (nl > 0) {
            double wobble = plane_wobble + node_rate_ * std::fabs(s.t - normal_t_);
            // Across the plane: the site's angle from it changes only with
            // the Earth's turn and the node's drift. Both turn the site
            // about the axis relative to the plane, which moves the sine of
            // that angle at most at their rate times the site's distance
            // from the axis and the sine of the plane's tilt.
            double sd = dot3(site, nv) / sl;
            double d = std::asin(std::min(1.0, std::fabs(sd)));
            double jp = (d - wobble - psi_lim_) / rate_plane_;
            if (d - wobble > psi_lim_ && psi_lim_ < 0.5 * pi) {
                double tilt = std::min(1.0, std::sqrt(std::max(0.0, 1 - nv[2] * nv[2])) + wobble);
                double rate = rate_plane_ * std::min(1.0, o_.obsrho / sl) * tilt;
                if (rate > 0) {
                    // sin(d - wobble), from d's sine
                    double sw, cw, sind = std::min(1.0, std::fabs(sd));
                    sincos_fast(wobble, sw, cw);
                    double sdw = sind * cw - std::sqrt(1 - sind * sind) * sw;
                    jp = std::max(jp, (sdw - sin_psi_lim_) / rate);
                }
            }
            if (jp > best) {
                best = jp;
                plane_next_ = std::max(plane_next_, s.t + jp);
            }
            // Along the plane: the satellite runs forward and reaches the
            // site's side of the orbit no sooner than its lead allows.
            double pr[3];
            double lead = lead_of(r, site, sl, sd, nv, pr);
            if (norm3(pr) > 1e-6 * sl) {
                if (lead < 0)
                    lead += twopi;
                geo_ = {s.t, d, lead, wobble};
                // Only once it has left the site's side behind it: within
                // the cap, a rising radius may still lift it.
                if (twopi - lead > psi_lim_ + wobble)
                    best = std::max(best, (lead - psi_lim_ - wobble) / rate_psi_);
            }
        }
    }
    // The elevation's own bound matters only near the sky.
    return best > hold_far ? best : std::max(best, hold(s));
}

} // namespace pass_finder
