// The pass finder's own parts, shared by the files of passes/ that make it
// up and by no other module: its limits, the position fits, the samples and
// the Finder, with the members that every sample takes defined here, inline.
//
// Pass prediction. The elevation is sampled at moments far enough apart that
// no pass can begin between two of them, by bounds on how fast the satellite
// can approach the observer's sky: the site's distance from the orbital
// plane (which changes only with the Earth's turn), the satellite's lead
// along its orbit to the site's side of it, its angle from the site seen from
// the Earth's centre (which changes at most at its greatest angular rate),
// and the elevation itself (which changes at most at the relative speed over
// the range). Where the bounds allow no long step the elevation is probed,
// and where it turns between probes that the bounds do not cover, the peak
// between them is sought. Each crossing, each maximum and each end of the
// visible stretch is then refined with a bracketing root finder or minimiser.
#pragma once

#include "passes/passes.h"
#include "util/trig.h"
#include "util/walk.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pass_finder {

constexpr double omega_e = 0.0043752691;   // Earth's rotation, radians per minute
constexpr double omega_max = omega_e * 1.001;
constexpr double min_step = 1e-5;          // smallest step, minutes (0.6 ms)
constexpr double tol_cross = 1.5e-3;       // AOS and LOS, minutes (90 ms)
constexpr double ftol_cross = 1e-6;        // ... or elevation, radians (a few ms at any crossing rate)
constexpr double tol_max = 8e-3;           // greatest elevation, minutes (0.5 s)
constexpr double sharp_peak = 1.05;        // radians (60 degrees): above, a peak is sought once more closely
constexpr double blunt_share = 0.02;       // a parabola's drop over mid_h beside the zenith distance, at most
constexpr double tol_sharp = 4e-4;         // ... near the zenith, minutes (25 ms)
constexpr double mid_h = 0.1;              // half-width of the parabola at a pass's middle, minutes
constexpr double tol_vis = 5e-3;           // ends of the visible stretch, minutes (0.3 s)
constexpr double tol_mag = 0.2;            // brightest moment, minutes (12 s: the magnitude is flat there)
constexpr double normal_dt = 1.0;          // chord for the orbital plane, minutes
constexpr double plane_wobble = 0.01;      // short-period turn of the orbital plane, radians
constexpr double hold_far = 15.0;          // minutes: a jump this long needs no elevation bound
constexpr double plane_recheck = 15.0;     // minutes before a second propagation is spent on it again
constexpr double normal_reuse = 360.0;     // minutes over which a plane is used again
constexpr double plane_sine = 0.17;        // two samples span the plane when their angle's sine is at least this (10 degrees)
constexpr double psi_margin = 2e-3;        // radians added to the site's zenith tilt
constexpr int abort_every = 256;           // evaluations between two abort checks
constexpr double sun_window = 1440.0;      // minutes over which the Sun's direction is interpolated
constexpr int fit_min = 6, fit_max = 12;   // Chebyshev nodes of a position fit
constexpr double fit_arc = 1.6;            // radians of orbit one fit spans at most, at its start's rate
constexpr double fit_tol = 1.6e-6;         // Earth radii (10 m): a fit's last coefficient, at most
constexpr double fit_lebesgue = 2.6;       // the nodes' Lebesgue constant, at most: how far a fit
                                           // may carry a node's error
constexpr double tol_cross_fit = 2.5e-4;   // AOS and LOS on a fit, minutes (15 ms)
constexpr double bias_max = 5e-4;          // minutes (30 ms): a fit's error may move a crossing at most this much
constexpr double fast_err = 1e-11;         // Earth radii (0.07 mm): bound on propagate_fast's error

// The greatest in-pass step, as a fraction of the orbital period, so that the
// Sun's angle from the satellite and its elevation at the site turn at most
// once between two samples; a dip into the Earth's shadow or below the
// twilight limit that both miss is sought where their values leave room.
constexpr double pass_step_frac = 1.0 / 24;
constexpr double pass_step_max = 10.0;     // minutes

inline double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double norm3(const double a[3])
{
    return std::sqrt(dot3(a, a));
}

inline void cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The satellite's positions over a stretch of a pass, from a Chebyshev fit
// of the model's positions at the nodes. Over a fraction of a turn the fit
// follows the model to within metres (the model's own wander, as it solves
// Kepler's equation only so far), and a position from it costs a few dozen
// multiplications in place of a propagation. The cosine and sine of the
// local sidereal angle are fitted with it, which spares their computation
// too.
struct Fit {
    static constexpr int channels = 6;   // x, y, z, cos and sin of the local sidereal
                                         // angle, and a 0 that pairs the channels up
    double a = 0, b = -1;          // the moments it covers
    double err = 0;                // bound on a position's error, Earth radii
    double inv = 0;                // 1 / (b - a)
    int n = 0;                     // nodes, and so coefficients
    double coef[fit_max][channels] = {};   // of the powers of u, -1 at a to 1 at b

    bool covers(double t) const { return t >= a && t <= b; }

    // Horner's rule, all channels at once. Over [-1, 1] the powers lose
    // nothing that matters against the Chebyshev form's coefficients, which
    // fall fast.
    void at(double t, double v[channels]) const
    {
        double u = (2 * t - a - b) * inv;
        for (int i = 0; i < channels; i++)
            v[i] = coef[n - 1][i];
        for (int j = n - 2; j >= 0; j--)
            for (int i = 0; i < channels; i++)
                v[i] = v[i] * u + coef[j][i];
    }
};

// The satellite at one moment, reduced as far as the pass rules need.
struct Sample {
    double t = 0;
    double r[3] = {0, 0, 0};   // position, Earth radii
    double sn = 0, cs = 0;     // sine and cosine of the local sidereal angle
    double el = 0;         // elevation, radians
    double range = 0;      // Earth radii
    double lit = 0;        // > 0 sunlit: the sine of the Sun's elevation seen from the
                           // satellite above its horizon, less that of the limb's dip
    double sun_sin = 0;    // the sine of the Sun's elevation at the observer
    double tol = 0;        // bound on the elevation's error (from a fit), radians; 0: propagated
    mutable double psi = NAN, hold = NAN;   // psi_of() and hold(), once asked
};

class Finder {
public:
    Finder(const PassTarget &tg, const Site &o, const PassRules &rules,
           const std::function<bool()> &aborted, const std::function<void(const Pass &)> &found,
           double t0, double t1)
        : m_(*tg.model), tg_(tg), o_(o), rules_(rules), aborted_(aborted), found_(found),
          t0_(t0), t1_(t1), ut1_shift_(rules.dut1 / 60), budget_(sample_budget(t0, t1))
    {
        bounds();
    }

    PassResult run();

private:
    const Sgp4Model &m_;
    const PassTarget &tg_;
    const Site &o_;
    const PassRules &rules_;
    const std::function<bool()> &aborted_;
    const std::function<void(const Pass &)> &found_;
    double t0_, t1_;
    double ut1_shift_;      // UT1 - UTC, minutes: the Earth turns by UT1's sidereal angle

    bool ok_ = true;        // the model has not failed yet
    bool stop_ = false;     // aborted
    int count_ = 0;         // evaluations since the last abort check
    long samples_ = 0;      // evaluations so far
    long budget_;           // ... at most: beyond, the orbit cannot be searched
    PassResult res_;

    // Bounds of the orbit over the window.
    double psi_lim_ = pi;   // greatest geocentric angle from the site at which a pass may be
    double sin_psi_lim_ = 0;   // its sine
    double rate_psi_ = 0;   // greatest rate of that angle, radians per minute
    double rate_plane_ = 0; // greatest rate of the site's angle from the orbital plane
    double plane_next_ = -1e300;   // before this moment the plane bound is not asked again
    double node_rate_ = 0;         // greatest turn of the plane, radians per minute
    double plane_span_ = 0;        // two samples span the plane when at most this far apart, minutes
    double vrel_ = 0;       // greatest speed relative to the site, Earth radii per minute
    double step_max_ = pass_step_max;
    double probe_ = pass_step_max; // the step below MINEL where the bounds allow no more
    Sample last_[2];               // the last two samples taken, without the Sun's part
    int last_next_ = 0;            // the one to replace next
    bool have_last_ = false;
    double normal_[3] = {0, 0, 0}; // the last orbital plane's normal, along the motion
    double normal_t_ = NAN;        // when it was taken
    double sun_t0_ = NAN;          // the Sun's window: its start, and the Sun's direction at
    double sun_[3][3] = {};        // its start, middle and end
    Fit fit_[2];                   // the last two position fits
    int fit_next_ = 0;             // the one to replace next
    bool fits_ = false;            // positions may be fitted (else all are propagated)
    double h_hi_ = 0;              // greatest angular momentum, Earth radii^2 radians per minute
    double r_lo_ = 0;              // least radius, Earth radii
    double vr_hi_ = 0;             // greatest radial speed, Earth radii per minute
    double lit_rate_ = 0;          // greatest rate of lit(), per minute
    double span_most_ = 0;         // the longest span of a fit, minutes
    double span_scale_ = 1;        // spans shrink for an orbit whose fits have needed it
    double rate_lo_ = 0;           // least rate of the satellite's lead over the site, radians per minute
    double r_hi_ = 1;              // greatest radius, Earth radii
    double sdist_ = 0, e0_ = 0;    // the site's distance from the Earth's centre; the lowest
                                   // elevation from it at which a pass may be, radians

    struct Geometry {              // the orbit's place against the site at a sample, from jump()
        double t = NAN;            // the sample's moment
        double d = 0;              // the site's angle from the orbital plane, radians
        double lead = 0;           // the satellite's lead to the site's side along the orbit, 0..2 pi
        double wobble = 0;         // the plane's uncertainty, radians
    } geo_;
    double pos_err_ = 0;           // the last position's error bound, Earth radii; 0: propagated
    double fit_cs_ = 0, fit_sn_ = 0;   // with a fitted position, the local sidereal angle's cosine and sine

    void bounds();
    bool tick();
    void fit_from(double t, double b, const double r[3]);
    double rate_at(const double r[3], double minutes = NAN) const;
    double time_to_turn(double r, double dpsi) const;
    double fit_span(const double r[3]) const
    {
        return std::min(fit_arc / rate_at(r), span_most_) * span_scale_;
    }
    double pass_end(const Sample &prev, const Sample &s);
    double cap(double r) const;
    void fit_ahead(const Sample &s, double bound);
    bool covered(double a, double b) const
    {
        return (fit_[0].covers(a) && fit_[0].covers(b)) || (fit_[1].covers(a) && fit_[1].covers(b));
    }
    bool fitted(double t) const { return fit_[0].covers(t) || fit_[1].covers(t); }
    bool position(double t, double r[3], bool exact = false);
    bool sample(double t, Sample &s, bool full, bool exact = false);
    bool resolve(Sample &s);
    double cross(const Sample &lo, const Sample &hi, double &last);
    void fill(Sample &s);
    void sun_at(double t, double v[3]);
    double sun_sine(const Sample &s, const double sun[3]);
    double lit(const double r[3], const double sun[3]);
    double azimuth(const Sample &s);
    PassPoint point(const Sample &s) { return {s.t, azimuth(s), s.el}; }
    double elev(double t);
    double fitted_el(const Fit &f, double t, double &tol);
    double jump(const Sample &s, const Sample *before);
    double psi_of(const Sample &s);
    // The local sidereal angle at moment t (UTC), radians.
    double local_angle(double t) const { return gmst(t + ut1_shift_) + o_.obslon; }
    // The site's geocentric position in the inertial frame at sample s.
    void site_of(const Sample &s, double site[3]) const
    {
        site[0] = o_.obsrho * s.cs;
        site[1] = o_.obsrho * s.sn;
        site[2] = -o_.obsmz;
    }
    double hold(const Sample &s);
    bool graze(const Sample &lo, const Sample &b, const Sample &hi, Sample &top);
    bool hidden(const Sample &lo, const Sample &b, const Sample &hi);
    void finish_pass(std::vector<Sample> &in, bool clip_start, bool clip_end);
    void visible_part(Pass &p, const std::vector<Sample> &in);
};

// --- the members each sample takes ---

// The greatest angular rate of the satellite about the Earth's centre near
// its position r, radians per minute: the angular momentum over the radius
// squared. Over the next minutes (the radius shrinking at most at the
// greatest radial speed); without them, for a span yet to be chosen, with
// the radius a tenth below.
inline double Finder::rate_at(const double r[3], double minutes) const
{
    double rl = std::max(r_lo_, std::isnan(minutes) ? 0.9 * norm3(r) : norm3(r) - vr_hi_ * minutes);
    return std::max(h_hi_ / (rl * rl), 1e-6);
}

// The cap of sky in which a satellite at radius r may be seen (its angle
// from the site seen from the Earth's centre), with psi_lim_'s margins.
inline double Finder::cap(double r) const
{
    return std::acos(std::min(1.0, sdist_ / r * std::cos(e0_))) - e0_;
}

// One evaluation more: the abort poll every abort_every of them, and the
// budget of the window. False (and the search over) when either says stop.
inline bool Finder::tick()
{
    if (++count_ >= abort_every) {
        count_ = 0;
        if (aborted_ && aborted_()) {
            stop_ = true;
            ok_ = false;
            return false;
        }
    }
    if (++samples_ > budget_) {
        ok_ = false;
        res_.unsearchable = true;
        return false;
    }
    return true;
}

inline bool Finder::position(double t, double r[3], bool exact)
{
    if (!ok_ || !tick())
        return false;
    const ElementSet &el = m_.elements();
    bool good = true;
    pos_err_ = 0;
    const Fit *f = exact ? nullptr : fit_[0].covers(t) ? &fit_[0] : fit_[1].covers(t) ? &fit_[1] : nullptr;
    if (f) {
        double v[Fit::channels];
        f->at(t, v);
        std::copy(v, v + 3, r);
        fit_cs_ = v[3];
        fit_sn_ = v[4];
        pos_err_ = f->err;
    } else if (exact || m_.is_deep()) {
        good = m_.propagate((t - el.epoch) - tg_.toffs, r);
        res_.propagations++;
    } else {
        // The quicker propagation, with its bound; the sidereal angle's
        // cosine and sine are then taken as a fit's are.
        good = m_.propagate_fast((t - el.epoch) - tg_.toffs, r);
        res_.propagations++;
        sincos_fast(local_angle(t), fit_sn_, fit_cs_);
        pos_err_ = fast_err;
    }
    if (!good || dot3(r, r) < mean_r * mean_r) {
        ok_ = false;
        res_.ended_early = true;
        res_.end_t = t;
        return false;
    }
    return true;
}

// The elevation as a RUN row computes it, from the propagated position or
// from a fit's (whose error bound it carries); when full, also the Sun's
// part.
inline bool Finder::sample(double t, Sample &s, bool full, bool exact)
{
    // A root finder's last points are often asked again. Such a sample
    // counts as one taken, so that a loop asking it over and over still
    // meets the abort poll and the budget.
    for (const Sample &c : last_) {
        if (t == c.t && have_last_ && (!exact || c.tol == 0)) {
            if (!ok_ || !tick())
                return false;
            s = c;
            if (full)
                fill(s);
            return true;
        }
    }
    double *r = s.r;
    if (!position(t, r, exact))
        return false;
    s.t = t;
    s.psi = s.hold = NAN;
    double rho, z;
    if (pos_err_ > 0) {
        // The horizon frame's zenith component, as horizon() turns it.
        s.cs = fit_cs_;
        s.sn = fit_sn_;
        double x = r[0] - o_.obsrho * s.cs, y = r[1] - o_.obsrho * s.sn, w = r[2] + o_.obsmz;
        double south = x * s.cs + y * s.sn;
        z = south * o_.coslat + w * o_.sinlat;
        rho = std::sqrt(x * x + y * y + w * w);
    } else {
        Horizon h = horizon(o_, local_angle(t), r);
        s.sn = h.sn;
        s.cs = h.cs;
        rho = norm3(h.sez);
        z = h.sez[2];
    }
    s.range = rho;
    s.el = rho > 0 ? std::asin(std::clamp(z / rho, -1.0, 1.0)) : 0.0;
    // A position off by e turns the line of sight by at most e / (rho - e).
    s.tol = pos_err_ > 0 ? (rho > 2 * pos_err_ ? pos_err_ / (rho - pos_err_) : pi) : 0.0;
    last_[last_next_] = s;
    last_next_ ^= 1;
    have_last_ = true;
    if (full)
        fill(s);
    return true;
}

// The Sun's unit direction at t: exact at the start, middle and end of a
// window of a day, and the parabola through them in between (its error
// there is below 1e-7 radians).
inline void Finder::sun_at(double t, double v[3])
{
    if (!(t >= sun_t0_ && t <= sun_t0_ + sun_window)) {
        sun_t0_ = t;
        for (int k = 0; k < 3; k++)
            sunpos(sun_[k], t + 0.5 * k * sun_window);
    }
    double u = (t - sun_t0_) / sun_window;
    double w0 = (1 - u) * (1 - 2 * u), w1 = 4 * u * (1 - u), w2 = u * (2 * u - 1);
    for (int i = 0; i < 3; i++)
        v[i] = w0 * sun_[0][i] + w1 * sun_[1][i] + w2 * sun_[2][i];
    double inv = 1 / norm3(v);
    for (int i = 0; i < 3; i++)
        v[i] *= inv;
}

// The sine of the Sun's elevation at the observer, for the local sidereal
// angle of s.
inline double Finder::sun_sine(const Sample &s, const double sun[3])
{
    // The zenith of the site in the inertial frame.
    double z[3] = {o_.coslat * s.cs, o_.coslat * s.sn, o_.sinlat};
    return dot3(z, sun);
}

// Of the sign of the Sun's elevation above the Earth's limb seen from the
// satellite at r (asin(x) + dip, the dip's tangent sqrt(h (2 + h))): the
// sine x less the sine of -dip, without the arcs.
inline double Finder::lit(const double r[3], const double sun[3])
{
    double rl = norm3(r), ht = rl - mean_r;
    return dot3(r, sun) / rl + std::sqrt(std::max(ht * (2.0 + ht), 0.0)) / (1 + ht);
}

// The azimuth of a sample, radians.
inline double Finder::azimuth(const Sample &s)
{
    double sez[3] = {s.r[0] - o_.obsrho * s.cs, s.r[1] - o_.obsrho * s.sn, s.r[2] + o_.obsmz};
    rotz(sez, s.sn, s.cs);
    roty(sez, o_.coslat, o_.sinlat);
    double az = std::atan2(sez[1], -sez[0]);
    return az < 0 ? az + twopi : az;
}

// The Sun's part of a sample.
inline void Finder::fill(Sample &s)
{
    double sun[3];
    sun_at(s.t, sun);
    s.sun_sin = sun_sine(s, sun);
    s.lit = lit(s.r, sun);
}

inline double Finder::elev(double t)
{
    double tol;
    for (const Fit &f : fit_)
        if (f.covers(t))
            return fitted_el(f, t, tol);
    Sample s;
    return sample(t, s, false) ? s.el : 0.0;
}

// The elevation from fit f at t, as sample() computes it, without the rest
// of a sample; tol its error bound.
inline double Finder::fitted_el(const Fit &f, double t, double &tol)
{
    double v[Fit::channels];
    f.at(t, v);
    double x = v[0] - o_.obsrho * v[3], y = v[1] - o_.obsrho * v[4], w = v[2] + o_.obsmz;
    double z = (x * v[3] + y * v[4]) * o_.coslat + w * o_.sinlat;
    double rho = std::sqrt(x * x + y * y + w * w);
    tol = rho > 2 * f.err ? f.err / (rho - f.err) : pi;
    return rho > 0 ? std::asin(std::clamp(z / rho, -1.0, 1.0)) : 0.0;
}

// The satellite's angle from the site seen from the Earth's centre, radians.
inline double Finder::psi_of(const Sample &s)
{
    if (std::isnan(s.psi)) {
        double site[3];
        site_of(s, site);
        double sl = norm3(site), rl = norm3(s.r);
        s.psi = sl > 0 && rl > 0 ? std::acos(std::clamp(dot3(site, s.r) / (sl * rl), -1.0, 1.0)) : 0.0;
    }
    return s.psi;
}

// How long the elevation surely stays on its side of MINEL: the line of sight
// turns at most at vrel / range (the range shrinking at most at vrel) plus the
// Earth's turn of the zenith. Over tau minutes that is -log(1 - x) + k x,
// with x = vrel tau / range and k = omega range / vrel; as -log(1 - x) is at
// most x / (1 - x), the turn stays within delta up to the smaller root of
// k x^2 - (1 + k + delta) x + delta.
inline double Finder::hold(const Sample &s)
{
    if (!std::isnan(s.hold))
        return s.hold;
    double delta = std::fabs(s.el - rules_.minel) - s.tol;
    if (!(s.range > 0) || !(vrel_ > 0) || !(delta > 0))
        return s.hold = min_step;
    double k = omega_max * s.range / vrel_, b = 1 + k + delta;
    double x = 2 * delta / (b + std::sqrt(std::max(b * b - 4 * k * delta, 0.0)));
    return s.hold = std::max(0.999 * x * s.range / vrel_, min_step);
}

} // namespace pass_finder
