// The pass finder's position fits: Chebyshev fits of the model's positions
// over stretches of a pass, made where a pass may come.
#include "passes/finder.h"

namespace pass_finder {

namespace {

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

} // namespace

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
            sincos_fast(local_angle(tk), rk[k][4], rk[k][3]);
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

} // namespace pass_finder
