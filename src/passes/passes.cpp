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
#include "passes/passes.h"
#include "util/trig.h"
#include "util/walk.h"

#include <algorithm>
#include <cmath>

namespace {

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

double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm3(const double a[3])
{
    return std::sqrt(dot3(a, a));
}

void cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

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

// The cosines of the Chebyshev nodes' angles, cos(pi j (k + 1/2) / n), for
// each number of nodes n; and the Chebyshev polynomials' coefficients as
// powers, T_k(u) = sum of p[k][j] u^j.
struct NodeTable {
    double c[fit_max + 1][fit_max][fit_max] = {};
    double p[fit_max][fit_max] = {};
    NodeTable()
    {
        for (int n = fit_min; n <= fit_max; n++)
            for (int j = 0; j < n; j++)
                for (int k = 0; k < n; k++)
                    c[n][j][k] = std::cos(pi * j * (k + 0.5) / n);
        p[0][0] = 1;
        p[1][1] = 1;
        for (int k = 2; k < fit_max; k++)
            for (int j = 0; j < fit_max; j++)
                p[k][j] = (j > 0 ? 2 * p[k - 1][j - 1] : 0.0) - p[k - 2][j];
    }
};
const NodeTable node_table;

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

// Brent's method for a root of f between a and b, f(a) and f(b) of opposite
// signs (or one of them 0). Returns the end of the final bracket on the side
// of a, so that a crossing found from below is never late, nor a setting
// early.
template <class F>
double brent_root(F &&f, double a, double fa, double b, double fb, double tol, bool &ok)
{
    const bool side = fa > 0;
    double c = a, fc = fa, d = b - a, e = d;
    for (int iter = 0; iter < 100; iter++) {
        if ((fb > 0) == (fc > 0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        double tol1 = 0.5 * tol;
        double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0)
            return fb == 0 || (fb > 0) == side ? b : c;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            double s = fb / fa, p, q;
            if (a == c) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                double qq = fa / fc, r = fb / fc;
                p = s * (2 * xm * qq * (qq - r) - (b - a) * (r - 1));
                q = (qq - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            p = std::fabs(p);
            if (2 * p < std::min(3 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        double next = b + (std::fabs(d) > tol1 ? d : (xm > 0 ? tol1 : -tol1));
        if (next == b)   // no moment left between the bracket's ends
            return (fb > 0) == side ? b : c;
        a = b;
        fa = fb;
        b = next;
        fb = f(b);
        if (!ok)
            return b;
    }
    return b;
}

// The moment at which f (the elevation above MINEL) crosses 0 between lo,
// where f <= 0, and hi, where f > 0 (either order in time): the
// Anderson-Bjorck method, stopped when |f| is within ftol or the bracket
// within tol. The moment returned lies on lo's side of the crossing, so that
// an AOS is never late nor a LOS early; last is the last moment evaluated
// (within milliseconds of it).
template <class F>
double crossing(F &&f, double lo, double flo, double hi, double fhi, double tol, double ftol,
                bool &ok, double &last, double *slope_out = nullptr)
{
    last = lo;
    if (slope_out)
        *slope_out = (fhi - flo) / (hi - lo);
    int side = 0;   // which end the last point replaced: -1 lo, 1 hi
    for (int iter = 0; iter < 60 && std::fabs(hi - lo) > tol; iter++) {
        double c = (lo * fhi - hi * flo) / (fhi - flo);
        if (!(std::fabs(c - lo) < std::fabs(hi - lo) && std::fabs(c - hi) < std::fabs(hi - lo)))
            c = 0.5 * (lo + hi);
        if (c == lo || c == hi)
            break;   // no moment left between the bracket's ends
        double fc = f(c);
        last = c;
        if (!ok)
            return c;
        // Close enough in f, and so in time at the bracket's rate of f: a
        // slow crossing needs f closer still.
        double slope = (fhi - flo) / (hi - lo);   // df/dt across the bracket
        if (slope_out)
            *slope_out = slope;
        bool near = std::fabs(fc) < ftol && std::fabs(fc / slope) < 0.25 * tol;
        if (near && fc <= 0)
            return c;
        if (near)
            return c - 2 * fc / slope;   // onto lo's side
        if (fc <= 0) {
            if (side == -1) {
                double m = 1 - fc / flo;
                fhi *= m > 0 ? m : 0.5;
            }
            lo = c;
            flo = fc;
            side = -1;
        } else {
            if (side == 1) {
                double m = 1 - fc / fhi;
                flo *= m > 0 ? m : 0.5;
            }
            hi = c;
            fhi = fc;
            side = 1;
        }
    }
    return lo;
}

// Brent's minimiser of f over [a, b], golden sections with parabolic steps.
// x is the start (the best point known) with fx = f(x); w and v, when given
// (fw, fv their values), are two more points known, so that the first step
// can already be parabolic.
template <class F>
double brent_min(F &&f, double a, double b, double x, double fx, double tol, bool &ok,
                 double w = NAN, double fw = 0, double v = NAN, double fv = 0)
{
    constexpr double cgold = 0.3819660112501051;
    double d = 0, e = 0;
    if (std::isnan(w) || std::isnan(v)) {
        w = v = x;
        fw = fv = fx;
    } else {
        e = b - a;
    }
    for (int iter = 0; iter < 100; iter++) {
        double xm = 0.5 * (a + b);
        double tol1 = tol / 3, tol2 = 2 * tol1;
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a))
            break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            q = std::fabs(q);
            double etemp = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * etemp) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                double u = x + d;
                if (u - a < tol2 || b - u < tol2)
                    d = xm >= x ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            e = (x >= xm ? a : b) - x;
            d = cgold * e;
        }
        double u = x + (std::fabs(d) >= tol1 ? d : (d > 0 ? tol1 : -tol1));
        if (u == x)
            break;   // no moment left to try beside x
        double fu = f(u);
        if (!ok)
            return x;
        if (fu <= fx) {
            (u >= x ? a : b) = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            (u < x ? a : b) = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}

class Finder {
public:
    Finder(const PassTarget &tg, const Site &o, const PassRules &rules,
           const std::function<bool()> &aborted, const std::function<void(const Pass &)> &found,
           double t0, double t1)
        : m_(*tg.model), tg_(tg), o_(o), rules_(rules), aborted_(aborted), found_(found),
          t0_(t0), t1_(t1), budget_(sample_budget(t0, t1))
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

// The greatest angular rate of the satellite about the Earth's centre near
// its position r, radians per minute: the angular momentum over the radius
// squared. Over the next minutes (the radius shrinking at most at the
// greatest radial speed); without them, for a span yet to be chosen, with
// the radius a tenth below.
double Finder::rate_at(const double r[3], double minutes) const
{
    double rl = std::max(r_lo_, std::isnan(minutes) ? 0.9 * norm3(r) : norm3(r) - vr_hi_ * minutes);
    return std::max(h_hi_ / (rl * rl), 1e-6);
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

// Fits the positions from t, where the satellite is at r, to b (at most
// fit_span() on, and the window's end), with as many nodes as the arc needs.
// A fit whose last coefficient is not small enough tries again over half the
// span, and the orbit's later spans are halved too; a model failure at a
// node leaves no fit, so that the failure is found where it happens.
void Finder::fit_from(double t, double b, const double r[3])
{
    double span = fit_span(r);
    b = std::min({b, t1_, t + span});
    if (!fits_ || !(b - t > 0.05 * span))
        return;   // too short to be worth its nodes
    // The coefficients of a circle's fit over an arc of 2x fall as
    // r x^k / (k! 2^(k-1)): as many nodes as bring the last below fit_tol,
    // for the orbit and for the site's turn with the Earth. The arc is the
    // greatest angular rate over the span times the span.
    auto nodes = [&](double span) {
        double rate = rate_at(r, span);
        int most = fit_min;
        for (auto [x, est] : {std::pair{0.5 * rate * span, r_hi_}, std::pair{0.5 * omega_max * span, 1.0}}) {
            int n = 1;
            for (; n < fit_max && est > fit_tol; n++)
                est *= x / (n * (n == 1 ? 1 : 2));
            most = std::max(most, n);
        }
        return std::min(most, fit_max);
    };
    int n = nodes(b - t);
    for (int attempt = 0; attempt < 3 && ok_; attempt++) {
        double mid = 0.5 * (t + b), half = 0.5 * (b - t);
        const double(*cs)[fit_max] = node_table.c[n];
        double rk[fit_max][Fit::channels] = {};   // the last channel stays 0
        const ElementSet &el = m_.elements();
        for (int k = 0; k < n; k++) {
            double tk = mid + half * cs[1][k];
            if (!tick())
                return;
            res_.propagations++;
            if (!m_.propagate_fast((tk - el.epoch) - tg_.toffs, rk[k]) || dot3(rk[k], rk[k]) < mean_r * mean_r)
                return;
            sincos_fast(gmst(tk) + o_.obslon, rk[k][4], rk[k][3]);
        }
        Fit f;
        f.a = t;
        f.b = b;
        f.inv = 1 / (b - t);
        f.n = n;
        // The Chebyshev coefficients, then the powers', channels innermost.
        double cheb[fit_max][Fit::channels] = {};
        for (int j = 0; j < n; j++) {
            double *cj = cheb[j];
            for (int k = 0; k < n; k++)
                for (int i = 0; i < Fit::channels; i++)
                    cj[i] += rk[k][i] * cs[j][k];
            double scale = (j == 0 ? 1.0 : 2.0) / n;
            for (int i = 0; i < Fit::channels; i++)
                cj[i] *= scale;
        }
        double last = 0;
        for (int i = 0; i < 5; i++)
            last = std::max(last, std::fabs(cheb[n - 1][i]) * (i < 3 ? 1.0 : o_.obsrho));
        for (int j = 0; j < n; j++)
            for (int k = j; k < n; k++)
                for (int i = 0; i < Fit::channels; i++)
                    f.coef[j][i] += cheb[k][i] * node_table.p[k][j];
        // The model's own positions wander from a smooth orbit by as much as
        // Kepler's equation is solved to, times the orbit's size; the fit
        // carries that from its nodes, and adds the terms it leaves out,
        // which lie below its last coefficient.
        f.err = (1 + fit_lebesgue) * e6a * r_hi_ + last;
        if (last <= fit_tol) {
            fit_[fit_next_] = f;
            fit_next_ ^= 1;
            if (last < 0.1 * fit_tol)
                span_scale_ = std::min(1.0, 1.25 * span_scale_);
            return;
        }
        span_scale_ = std::max(1.0 / 64, 0.5 * span_scale_);
        b = t + 0.5 * (b - t);
        n = nodes(b - t);
    }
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

// The cap of sky in which a satellite at radius r may be seen (its angle
// from the site seen from the Earth's centre), with psi_lim_'s margins.
double Finder::cap(double r) const
{
    return std::acos(std::min(1.0, sdist_ / r * std::cos(e0_))) - e0_;
}

// Where the geometry at s (below MINEL, with jump()'s bound) makes a pass
// sure, soon: the site lies well inside the swath the orbit sweeps, and the
// satellite runs towards it. Its stretch is fitted at once, so that the
// probes that find it and follow it cost no propagation; a wrong guess
// costs only the fit's nodes.
void Finder::fit_ahead(const Sample &s, double bound)
{
    if (!(geo_.t == s.t) || !fits_ || !(rate_lo_ > 0) || !(psi_lim_ < pi)
        || m_.elements().eo > 0.02 || geo_.lead > pi || fitted(s.t + bound))
        return;
    double psi = cap(norm3(s.r));
    if (!(geo_.d < psi))
        return;
    double w = std::acos(std::clamp(std::cos(psi) / std::cos(geo_.d), -1.0, 1.0));
    if (geo_.lead < w)
        return;   // in the swath already: the probes see to it
    double start = s.t + 0.99 * bound;
    double end = s.t + 1.01 * (geo_.lead + std::max(w, psi_lim_ + plane_wobble) + 0.02) / rate_lo_ + 0.05;
    if (end - start > fit_span(s.r))
        return;
    // The site's angle from the plane drifts with the Earth's turn until
    // then; the pass is sure with a margin for MINEL's lower edge.
    if (geo_.d + geo_.wobble + rate_plane_ * (end - s.t) > psi - 0.03)
        return;
    fit_from(start, end, s.r);
}

// One evaluation more: the abort poll every abort_every of them, and the
// budget of the window. False (and the search over) when either says stop.
bool Finder::tick()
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

bool Finder::position(double t, double r[3], bool exact)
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
        sincos_fast(gmst(t) + o_.obslon, fit_sn_, fit_cs_);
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
bool Finder::sample(double t, Sample &s, bool full, bool exact)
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
        Horizon h = horizon(o_, gmst(t) + o_.obslon, r);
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
void Finder::sun_at(double t, double v[3])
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
double Finder::sun_sine(const Sample &s, const double sun[3])
{
    // The zenith of the site in the inertial frame.
    double z[3] = {o_.coslat * s.cs, o_.coslat * s.sn, o_.sinlat};
    return dot3(z, sun);
}

// Of the sign of the Sun's elevation above the Earth's limb seen from the
// satellite at r (asin(x) + dip, the dip's tangent sqrt(h (2 + h))): the
// sine x less the sine of -dip, without the arcs.
double Finder::lit(const double r[3], const double sun[3])
{
    double rl = norm3(r), ht = rl - mean_r;
    return dot3(r, sun) / rl + std::sqrt(std::max(ht * (2.0 + ht), 0.0)) / (1 + ht);
}

// The azimuth of a sample, radians.
double Finder::azimuth(const Sample &s)
{
    double sez[3] = {s.r[0] - o_.obsrho * s.cs, s.r[1] - o_.obsrho * s.sn, s.r[2] + o_.obsmz};
    rotz(sez, s.sn, s.cs);
    roty(sez, o_.coslat, o_.sinlat);
    double az = std::atan2(sez[1], -sez[0]);
    return az < 0 ? az + twopi : az;
}

// The Sun's part of a sample.
void Finder::fill(Sample &s)
{
    double sun[3];
    sun_at(s.t, sun);
    s.sun_sin = sun_sine(s, sun);
    s.lit = lit(s.r, sun);
}

double Finder::elev(double t)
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
double Finder::fitted_el(const Fit &f, double t, double &tol)
{
    double v[Fit::channels];
    f.at(t, v);
    double x = v[0] - o_.obsrho * v[3], y = v[1] - o_.obsrho * v[4], w = v[2] + o_.obsmz;
    double z = (x * v[3] + y * v[4]) * o_.coslat + w * o_.sinlat;
    double rho = std::sqrt(x * x + y * y + w * w);
    tol = rho > 2 * f.err ? f.err / (rho - f.err) : pi;
    return rho > 0 ? std::asin(std::clamp(z / rho, -1.0, 1.0)) : 0.0;
}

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

// The satellite's angle from the site seen from the Earth's centre, radians.
double Finder::psi_of(const Sample &s)
{
    if (std::isnan(s.psi)) {
        double site[3];
        site_of(s, site);
        double sl = norm3(site), rl = norm3(s.r);
        s.psi = sl > 0 && rl > 0 ? std::acos(std::clamp(dot3(site, s.r) / (sl * rl), -1.0, 1.0)) : 0.0;
    }
    return s.psi;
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

// How long the elevation surely stays on its side of MINEL: the line of sight
// turns at most at vrel / range (the range shrinking at most at vrel) plus the
// Earth's turn of the zenith. Over tau minutes that is -log(1 - x) + k x,
// with x = vrel tau / range and k = omega range / vrel; as -log(1 - x) is at
// most x / (1 - x), the turn stays within delta up to the smaller root of
// k x^2 - (1 + k + delta) x + delta.
double Finder::hold(const Sample &s)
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
                Horizon h = horizon(o_, gmst(v.t) + o_.obslon, v.r);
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
        sincos_fast(gmst(x) + o_.obslon, q.sn, q.cs);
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

} // namespace

PassResult find_passes(const PassTarget &target, const Site &o, double t0, double t1,
                       const PassRules &rules, const std::function<bool()> &aborted,
                       const std::function<void(const Pass &)> &found)
{
    Finder f(target, o, rules, aborted, found, t0, t1);
    return f.run();
}

bool pass_sample(const PassTarget &target, const Site &o, double t, const PassRules &rules,
                 PassSample &out)
{
    double r[3];
    const ElementSet &el = target.model->elements();
    if (!target.model->propagate((t - el.epoch) - target.toffs, r) || dot3(r, r) < mean_r * mean_r)
        return false;
    double sun[3];
    sunpos(sun, t);
    static const Matrix3 unit = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    out.r = reduce(o, t, r, sun, unit, target.abmag, true);
    double az;
    direction_azel(o, t, sun, az, out.sun_el);
    out.sunlit = out.r.sun_limb > 0;
    out.visible = out.sunlit && out.sun_el <= rules.twilight;
    return true;
}

std::pair<int, double> pass_key(const Pass &p, bool mag_known, PassOrder order)
{
    switch (order) {
    case PassOrder::mag:
        if (p.visible && mag_known)
            return {0, p.peak_mag};
        return {1, p.aos.t};
    case PassOrder::el:
        return {0, -p.max.el};
    case PassOrder::aos:
        break;
    }
    return {0, p.aos.t};
}

void order_passes(std::vector<Pass> &passes, bool mag_known, PassOrder order)
{
    if (order == PassOrder::aos)
        return;
    std::stable_sort(passes.begin(), passes.end(), [&](const Pass &a, const Pass &b) {
        return pass_key(a, mag_known, order) < pass_key(b, mag_known, order);
    });
}

long days_from_epoch(double epoch, double t0, double t1)
{
    constexpr double minutes_per_day = 1440;
    constexpr double most_days = 1e15;   // beyond any calendar, within a long
    double d = std::max(std::fabs(t0 - epoch), std::fabs(t1 - epoch)) / minutes_per_day;
    if (!(d > trusted_days))
        return 0;
    return (long)std::ceil(std::min(d, most_days));
}
