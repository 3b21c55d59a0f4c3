// Near-Earth SGP4 model of Spacetrack Report No. 3 with WGS-72 constants:
// the coefficient set is derived once per element set, then each call
// evaluates the position at one moment; deep-space sets go to deep.cpp when
// asked. Distances in Earth radii, times in minutes, angles in radians.
#include "sgp4/sgp4.h"

#include <cmath>
#include <initializer_list>

#include "astro/astro.h"
#include "sgp4/common.h"
#include "sgp4/sgp4_detail.h"
#include "util/trig.h"
#include "velmor.h"

using namespace sgp4_common;

namespace {

// The design's propagation of the program-wide element set: the model of
// the last successful initialisation, and its coefficients with the Kepler
// passes of the last propagation, for the tests.
std::optional<Sgp4Model> model;
Sgp4State st;
DeepCache cache;        // the integrator states of the design's propagation
bool deep_on = false;   // DEEP

constexpr double a3ovk2 = 2.53881e-06 / 0.000541308;   // -J3 / k2, WGS-72 (xj3 = -2.53881e-06)

const double hsimp = 220.0;     // perigee height below which drag is simplified, km
const double hdens = 156.0;     // perigee height below which s is lowered, km
const double hlow = 98.0;       // perigee height at or below which h stays hmin, km
const double hmin = 20.0;       // lowest density parameter height, km
const double q0 = 120.0;        // density parameter q0, km above the surface
const double s0 = 78.0;         // density parameter s0, km above the surface
const double xlcofmin = 1.5e-12;  // least divisor 1 + cos i of xlcof (i near 180 degrees)
const int maxpass = 10;         // Kepler passes at most

[[noreturn]] void out_of_range()
{
    fail("ELEMENTS OUT OF RANGE\n");
}

} // namespace

// Derives the coefficient set from the element set; none for a set outside
// the model's domain.
std::optional<Sgp4Model> Sgp4Model::make(const ElementSet &el, bool deep)
{
    if (deep && DeepSpace::applies(el)) {
        std::optional<DeepSpace> d = DeepSpace::make(el);
        if (!d)
            return std::nullopt;
        Sgp4Model m;
        m.el_ = el;
        m.deep_ = std::move(d);
        return m;
    }
    const double xno = el.xno, eo = el.eo, xincl = el.xincl, omegao = el.omegao;
    const double xmo = el.xmo, xndt2o = el.xndt2o;
    if (!finite_all({xno, eo, xincl, omegao, xmo, el.xnodeo, el.bstar, xndt2o})
        || !(xno > 0) || !(eo >= 0 && eo < 1))
        return std::nullopt;

    // Mean motion and semi-major axis, cleared of the J2 contribution.
    double a1 = std::pow(xke / xno, tothrd);
    double cosio = std::cos(xincl);
    double theta2 = cosio * cosio;
    double x3thm1 = 3 * theta2 - 1;
    double eosq = eo * eo;
    double betao2 = 1 - eosq;
    double betao = std::sqrt(betao2);
    double del1 = 1.5 * ck2 * x3thm1 / (a1 * a1 * betao * betao2);
    double ao = a1 * (1 - del1 * (0.5 * tothrd + del1 * (1 + 1.654320987654321 * del1)));  // 134/81
    double delo = 1.5 * ck2 * x3thm1 / (ao * ao * betao * betao2);
    double xnodp = xno / (1 + delo);
    double aodp = ao / (1 - delo);

    int isimp = aodp * (1 - eo) < 1 + hsimp / xkmper ? 1 : 0;

    // Density parameters for a low perigee.
    double s4 = s;
    double qoms24 = qoms2t;
    double perige = (aodp * (1 - eo) - 1) * xkmper;
    if (perige < hdens) {
        double h = perige > hlow ? perige - s0 : hmin;
        qoms24 = std::pow((q0 - h) / xkmper, 4);
        s4 = h / xkmper + 1;
    }
    // A semi-major axis inside the density sphere has no drag model.
    if (!(aodp > s4))
        return std::nullopt;

    double pinvsq = 1 / (aodp * aodp * betao2 * betao2);
    double tsi = 1 / (aodp - s4);
    double eta = aodp * eo * tsi;
    double etasq = eta * eta;
    double eeta = eo * eta;
    double psisq = std::fabs(1 - etasq);
    double coef = qoms24 * std::pow(tsi, 4);
    double coef1 = coef / std::pow(psisq, 3.5);
    double c2 = coef1 * xnodp * (aodp * (1 + 1.5 * etasq + eeta * (4 + etasq))
        + 0.75 * ck2 * tsi / psisq * x3thm1 * (8 + 3 * etasq * (8 + etasq)));

    // B* of 0 is estimated from ndot/2; stored in bstar only on success.
    double bst = el.bstar;
    if (bst == 0 && xndt2o != 0)
        bst = tothrd * xndt2o / (xno * c2);

    double c1 = bst * c2;
    double sinio = std::sin(xincl);
    double c3 = eo != 0 ? coef * tsi * a3ovk2 * xnodp * sinio / eo : 0;
    double x1mth2 = 1 - theta2;
    double c4 = 2 * xnodp * coef1 * aodp * betao2 * (eta * (2 + 0.5 * etasq)
        + eo * (0.5 + 2 * etasq)
        - 2 * ck2 * tsi / (aodp * psisq)
            * (-3 * x3thm1 * (1 - 2 * eeta + etasq * (1.5 - 0.5 * eeta))
               + 0.75 * x1mth2 * (2 * etasq - eeta * (1 + etasq)) * std::cos(2 * omegao)));
    double c5 = 2 * coef1 * aodp * betao2 * (1 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates.
    double theta4 = theta2 * theta2;
    double temp1 = 3 * ck2 * pinvsq * xnodp;
    double temp2 = temp1 * ck2 * pinvsq;
    double temp3 = 1.25 * ck4 * pinvsq * pinvsq * xnodp;
    double xmdot = xnodp + 0.5 * temp1 * betao * x3thm1
        + 0.0625 * temp2 * betao * (13 - 78 * theta2 + 137 * theta4);
    double x1m5th = 1 - 5 * theta2;
    double omgdot = -0.5 * temp1 * x1m5th + 0.0625 * temp2 * (7 - 114 * theta2 + 395 * theta4)
        + temp3 * (3 - 36 * theta2 + 49 * theta4);
    double xhdot1 = -temp1 * cosio;
    double xnodot = xhdot1 + (0.5 * temp2 * (4 - 19 * theta2) + 2 * temp3 * (3 - 7 * theta2)) * cosio;

    // Drag and long-period coefficients.
    double omgcof = bst * c3 * std::cos(omegao);
    double xmcof = eeta != 0 ? -tothrd * coef * bst / eeta : 0;
    double xnodcf = 3.5 * betao2 * xhdot1 * c1;
    double t2cof = 1.5 * c1;
    double opcosio = std::fmax(1 + cosio, xlcofmin);
    double xlcof = 0.125 * a3ovk2 * sinio * (3 + 5 * cosio) / opcosio;
    double aycof = 0.25 * a3ovk2 * sinio;
    double delmo = std::pow(1 + eta * std::cos(xmo), 3);
    double sinmo = std::sin(xmo);
    double x7thm1 = 7 * theta2 - 1;

    double d2 = 0, d3 = 0, d4 = 0, t3cof = 0, t4cof = 0, t5cof = 0;
    if (isimp == 0) {
        double c1sq = c1 * c1;
        d2 = 4 * aodp * tsi * c1sq;
        double dtemp = d2 * tsi * c1 / 3;
        d3 = (17 * aodp + s4) * dtemp;
        d4 = 0.5 * dtemp * aodp * tsi * (221 * aodp + 31 * s4) * c1;
        t3cof = d2 + 2 * c1sq;
        t4cof = 0.25 * (3 * d3 + c1 * (12 * d2 + 10 * c1sq));
        t5cof = 0.2 * (3 * d4 + 12 * c1 * d3 + 6 * d2 * d2 + 15 * c1sq * (2 * d2 + c1sq));
    }

    if (!finite_all({aodp, xnodp, eta, cosio, sinio, x3thm1, x1mth2, x7thm1, xmdot, omgdot,
                     xnodot, c1, c4, c5, xnodcf, t2cof, t3cof, t4cof, t5cof, d2, d3, d4,
                     omgcof, xmcof, delmo, sinmo, xlcof, aycof, s4, qoms24, perige, bst}))
        return std::nullopt;

    Sgp4Model m;
    m.el_ = el;
    m.el_.bstar = bst;
    m.c_ = Sgp4State{
        .isimp = isimp, .aodp = aodp, .xnodp = xnodp, .eta = eta,
        .cosio = cosio, .sinio = sinio,
        .x3thm1 = x3thm1, .x1mth2 = x1mth2, .x7thm1 = x7thm1,
        .xmdot = xmdot, .omgdot = omgdot, .xnodot = xnodot,
        .c1 = c1, .c4 = c4, .c5 = c5, .xnodcf = xnodcf,
        .t2cof = t2cof, .t3cof = t3cof, .t4cof = t4cof, .t5cof = t5cof,
        .d2 = d2, .d3 = d3, .d4 = d4, .omgcof = omgcof, .xmcof = xmcof,
        .delmo = delmo, .sinmo = sinmo, .xlcof = xlcof, .aycof = aycof,
        .s4 = s4, .qoms24 = qoms24, .perige = perige, .npass = 0,
    };
    return m;
}

namespace {

// The trigonometry of a propagation: the C library's, which every printed
// position takes.
struct LibraryTrig {
    static void sincos(double x, double &s, double &c)
    {
        s = std::sin(x);
        c = std::cos(x);
    }
    // The cosine of x; the inline form keeps the sine too, to turn from.
    static void cosine(double x, double &, double &c) { c = std::cos(x); }
    // Those of x, which lies d beyond an angle whose sine and cosine are
    // known: the inline form turns them by d.
    static void sincos_near(double x, double, double, double, double &s, double &c)
    {
        s = std::sin(x);
        c = std::cos(x);
    }
    static double sin_near(double x, double, double, double) { return std::sin(x); }
    static bool undecided(double, int) { return false; }
    static bool too_eccentric(double) { return false; }
    // The position at radius rk and argument of latitude u - du, with u
    // from its sine and cosine, on the plane of node xnodek and inclination
    // xincl + di.
    static bool place(const Sgp4State &, double rk, double sinu, double cosu, double du,
                      double xnodek, double xincl, double di, double pos[3])
    {
        double u = std::atan2(sinu, cosu);
        return orient(rk, u - du, xnodek, xincl + di, pos);
    }
};

// The inline one, to within a few units of the last place: u - du is turned
// from u's sine and cosine, without the arc. Where the two could take
// different numbers of Kepler passes, the propagation is left to the C
// library's.
struct InlineTrig {
    static void sincos(double x, double &s, double &c) { sincos_fast(x, s, c); }
    static void cosine(double x, double &s, double &c) { sincos_fast(x, s, c); }
    static void sincos_near(double x, double d, double s0, double c0, double &s, double &c)
    {
        sincos_turned(x, d, s0, c0, s, c);
    }
    static double sin_near(double x, double d, double s0, double c0)
    {
        double s, c;
        sincos_turned(x, d, s0, c0, s, c);
        return s;
    }
    // Whether Kepler's pass npass, whose step was dx, might end the
    // iteration where the C library's trigonometry would not, or the other
    // way round: their values differ by a few units of the last place. An
    // iteration that runs to its last pass has not converged, and may
    // magnify that difference.
    static bool undecided(double dx, int npass)
    {
        return npass == maxpass || std::fabs(std::fabs(dx) - e6a) < 1e-11;
    }
    // Near a parabola (a decayed orbit running away, in this model) Kepler's
    // equation magnifies them by 1 / (1 - e) and more.
    static bool too_eccentric(double elsq) { return elsq > 0.81; }
    static bool place(const Sgp4State &st, double rk, double sinu, double cosu, double du,
                      double xnodek, double xincl, double di, double pos[3])
    {
        double l = std::sqrt(sinu * sinu + cosu * cosu), su = sinu / l, cu = cosu / l;
        double sd, cd, sn, cn, si, ci;
        sincos_turned(du, du, 0, 1, sd, cd);   // du's own, turned from 0
        sincos_fast(xnodek, sn, cn);
        double xinck = xincl + di;
        sincos_turned(xinck, xinck - xincl, st.sinio, st.cosio, si, ci);
        return orient(rk, su * cd - cu * sd, cu * cd + su * sd, sn, cn, si, ci, pos);
    }
};

enum class Outcome { failed, done, undecided };

// The position at tsince; with vel (Trig the C library's), the velocity too
// from the report's velocity terms, Earth radii per minute.
template <class Trig>
Outcome near_earth(const ElementSet &el, const Sgp4State &st, double tsince, double pos[3],
                   int *npass_out, double *vel = nullptr)
{
    const double xmo = el.xmo, omegao = el.omegao, xnodeo = el.xnodeo;
    const double eo = el.eo, xincl = el.xincl, bstar = el.bstar;
    const double t = tsince;

    // Secular effects of gravity and first drag terms.
    double xmdf = xmo + st.xmdot * t;
    double omgadf = omegao + st.omgdot * t;
    double xnoddf = xnodeo + st.xnodot * t;
    double omega = omgadf;
    double xmp = xmdf;
    double tsq = t * t;
    double xnode = xnoddf + st.xnodcf * tsq;
    double tempa = 1 - st.c1 * t;
    double tempe = bstar * st.c4 * t;
    double templ = st.t2cof * tsq;
    if (st.isimp == 0) {
        double delomg = st.omgcof * t;
        double sinmdf = 0, cosmdf;
        Trig::cosine(xmdf, sinmdf, cosmdf);
        double etacm = 1 + st.eta * cosmdf;
        double delm = st.xmcof * (etacm * etacm * etacm - st.delmo);
        double temp = delomg + delm;
        xmp = xmdf + temp;
        omega = omgadf - temp;
        double tcube = tsq * t;
        double tfour = t * tcube;
        tempa = tempa - st.d2 * tsq - st.d3 * tcube - st.d4 * tfour;
        tempe = tempe + bstar * st.c5 * (Trig::sin_near(xmp, xmp - xmdf, sinmdf, cosmdf) - st.sinmo);
        templ = templ + st.t3cof * tcube + tfour * (st.t4cof + t * st.t5cof);
    }
    // The drag factor's root is where the orbit has decayed.
    if (!(tempa > 0))
        return Outcome::failed;

    // Elements at t.
    double a = st.aodp * tempa * tempa;
    double e = eo - tempe;
    if (!(e > -1 && e < 1))
        return Outcome::failed;
    double xl = xmp + omega + xnode + st.xnodp * templ;
    double beta = std::sqrt(1 - e * e);

    // Long-period periodics.
    double sinomg, cosomg;
    Trig::sincos(omega, sinomg, cosomg);
    double axn = e * cosomg;
    double temp = 1 / (a * beta * beta);
    double xll = st.xlcof * axn * temp;
    double aynl = st.aycof * temp;
    double xlt = xl + xll;
    double ayn = e * sinomg + aynl;
    if (!finite_all({a, xlt, xnode, axn, ayn}))
        return Outcome::failed;

    if (Trig::too_eccentric(axn * axn + ayn * ayn))
        return Outcome::undecided;

    // Kepler's equation for epw = E + omega; the sine and cosine of the
    // iterate that entered the last pass go on.
    double capu = fmod2p(xlt - xnode);
    double epw = capu;
    double sinepw, cosepw;
    int npass = 0;
    Trig::sincos(epw, sinepw, cosepw);
    for (;;) {
        double next = epw + (capu - ayn * cosepw + axn * sinepw - epw)
            / (1 - axn * cosepw - ayn * sinepw);
        npass++;
        if (Trig::undecided(next - epw, npass))
            return Outcome::undecided;
        if (std::fabs(next - epw) <= e6a || npass == maxpass)
            break;
        Trig::sincos_near(next, next - epw, sinepw, cosepw, sinepw, cosepw);
        epw = next;
    }
    if (npass_out)
        *npass_out = npass;
    double ecose = axn * cosepw + ayn * sinepw;
    double esine = axn * sinepw - ayn * cosepw;

    // Short-period preliminaries.
    double elsq = axn * axn + ayn * ayn;
    if (!(elsq < 1))
        return Outcome::failed;
    double pl = a * (1 - elsq);
    double r = a * (1 - ecose);
    if (!(pl > 0 && r > 0))
        return Outcome::failed;
    double betal = std::sqrt(1 - elsq);
    double temp3 = esine / (1 + betal);
    double cosu = a / r * (cosepw - axn + ayn * temp3);
    double sinu = a / r * (sinepw - ayn - axn * temp3);
    double sin2u = 2 * sinu * cosu;
    double cos2u = 2 * cosu * cosu - 1;

    // Short-period periodics.
    double temp1 = ck2 / pl;
    double temp2 = temp1 / pl;
    double rk = r * (1 - 1.5 * temp2 * betal * st.x3thm1) + 0.5 * temp1 * st.x1mth2 * cos2u;
    double duk = 0.25 * temp2 * st.x7thm1 * sin2u;   // uk = u - duk
    double xnodek = xnode + 1.5 * temp2 * st.cosio * sin2u;
    double dinck = 1.5 * temp2 * st.cosio * st.sinio * cos2u;   // xinck = xincl + dinck
    // With e 0 at the critical inclination c4 is 0: no eccentricity drift
    // stops a drag factor that grows with time (B* negative, or a moment
    // before the epoch), and the radius runs away.
    if (!(std::fabs(rk) < rkmax))
        return Outcome::failed;

    if (vel) {
        // The radius' rate and r du/dt of the osculating orbit, with their
        // short-period corrections.
        double xn = xke / std::pow(a, 1.5);
        double rdot = xke * std::sqrt(a) * esine / r;
        double rfdot = xke * std::sqrt(pl) / r;
        double rdotk = rdot - xn * temp1 * st.x1mth2 * sin2u;
        double rfdotk = rfdot + xn * temp1 * (st.x1mth2 * cos2u + 1.5 * st.x3thm1);
        double uk = std::atan2(sinu, cosu) - duk;
        return orient_rv(rk, rdotk, rfdotk, uk, xnodek, xincl + dinck, pos, vel) ? Outcome::done
                                                                                  : Outcome::failed;
    }
    return Trig::place(st, rk, sinu, cosu, duk, xnodek, xincl, dinck, pos) ? Outcome::done
                                                                          : Outcome::failed;
}

} // namespace

bool Sgp4Model::propagate(double tsince, double pos[3], int *npass_out, DeepCache *dc) const
{
    if (deep_)
        return deep_->propagate(tsince, pos, npass_out, dc);
    return near_earth<LibraryTrig>(el_, c_, tsince, pos, npass_out) == Outcome::done;
}

bool Sgp4Model::propagate_rv(double tsince, double pos[3], double vel[3], DeepCache *dc) const
{
    if (deep_)
        return deep_->propagate_rv(tsince, pos, vel, dc);
    return near_earth<LibraryTrig>(el_, c_, tsince, pos, nullptr, vel) == Outcome::done;
}

bool Sgp4Model::propagate_fast(double tsince, double pos[3]) const
{
    // A failure too is left to the C library's, so that the two fail alike.
    if (deep_ || near_earth<InlineTrig>(el_, c_, tsince, pos, nullptr) != Outcome::done)
        return propagate(tsince, pos);
    return true;
}

ElementSet current_elements()
{
    return ElementSet{epoch, xmo, xnodeo, omegao, eo, xincl, xno, xndt2o, xndd6o, bstar};
}

const Sgp4State &sgp4_state()
{
    return st;
}

// A set outside the model's domain is refused before anything is stored:
// the previous model, bstar and iflag are then left as they were.
const Sgp4Model &current_model()
{
    if (iflag) {
        std::optional<Sgp4Model> m = Sgp4Model::make(current_elements(), deep_on);
        if (!m)
            out_of_range();
        model = m;
        st = m->coefficients();
        bstar = m->elements().bstar;
        iflag = 0;
    }
    // No element set, or one never initialised.
    if (xno == 0 || !model)
        out_of_range();
    return *model;
}

void sgp4(double tsince)
{
    if (!current_model().propagate(tsince, sat, &st.npass, &cache))
        out_of_range();
}

bool deep_model()
{
    return deep_on;
}

void set_deep_model(bool on)
{
    deep_on = on;
    iflag = 1;
}
