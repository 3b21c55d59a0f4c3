// The pass finder's root finders and minimiser: bracketing methods on any
// function of time, as templates so that each call inlines its function.
#pragma once

#include <algorithm>
#include <cmath>

namespace pass_finder {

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

} // namespace pass_finder
