// Transit finder. The passes are found first; within each, the separation
// between satellite and body seen from the site is sampled with steps
// bounded by how fast it can shrink (the satellite moves at most at escape
// speed relative to the site, the body's direction hardly at all), so that
// far stretches are crossed in a few jumps and no approach below the limit
// slips between samples; each minimum found is refined in its bracket. All
// vectors are km in the frame of the elements (TEME of date).
#include "passes/transit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double flat = earth_flat;
constexpr double v_escape = 12.0;         // km/s: bound on any satellite's speed relative to the site
constexpr double body_rate = 1e-5;        // rad/s: bound on the body's motion seen from the site
constexpr double body_el_rate = 8e-5;     // rad/s: bound on the rate of the body's elevation
constexpr double omega_earth = 7.292115e-5;   // rad/s: the Earth's rotation
constexpr double fine_s = 0.5;            // s: the least step, near the body
constexpr double pass_margin_s = 2.0;     // s: the passes widened by this at both ends
const double minel_margin = 0.5 * de2ra;   // the passes found this much below MINEL
constexpr double tol_min = 1e-8;          // minutes (0.6 us): refinement of moments
constexpr int poll_every = 256;           // samples between two polls
constexpr double sec = 1.0 / 60;          // a second in minutes

using V3 = double[3];

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}
void cross(const double a[3], const double b[3], double c[3])
{
    double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
void unit(double a[3])
{
    double n = norm(a);
    if (n > 0)
        for (int i = 0; i < 3; i++)
            a[i] /= n;
}
// The angle between a and b, accurate at any size.
double angle(const double a[3], const double b[3])
{
    V3 c;
    cross(a, b, c);
    return std::atan2(norm(c), dot(a, b));
}
// v turned by a about the z axis.
void rotz_by(const double v[3], double a, double out[3])
{
    double c = std::cos(a), s = std::sin(a);
    double x = c * v[0] - s * v[1], y = s * v[0] + c * v[1];
    out[0] = x;
    out[1] = y;
    out[2] = v[2];
}

double body_radius_km(Body b)
{
    return b == Body::sun ? sun_radius_km : moon_radius_km;
}

// Golden-section search for the least f in [a, c], to tol.
template <class F> double golden_min(F f, double a, double c, double tol)
{
    const double g = 0.3819660112501051;
    double x1 = a + g * (c - a), x2 = c - g * (c - a);
    double f1 = f(x1), f2 = f(x2);
    for (int k = 0; k < 200 && c - a > tol; k++) {
        if (f1 <= f2) {
            c = x2;
            x2 = x1;
            f2 = f1;
            x1 = a + g * (c - a);
            f1 = f(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = c - g * (c - a);
            f2 = f(x2);
        }
    }
    return f1 <= f2 ? x1 : x2;
}

// The root of f in [a, b], where f(a) and f(b) differ in sign, by bisection.
template <class F> double bisect(F f, double a, double b, double tol)
{
    bool fa = f(a) > 0;
    for (int k = 0; k < 200 && std::fabs(b - a) > tol; k++) {
        double m = 0.5 * (a + b);
        if ((f(m) > 0) == fa)
            a = m;
        else
            b = m;
    }
    return 0.5 * (a + b);
}

// The geometry of one satellite, site and sky.
class Geometry {
public:
    Geometry(const PassTarget &tg, const Site &o, TransitSky &sky) : tg_(tg), o_(o), eph_(&sky)
    {
        // The site fixed to the Earth, from its position at any moment, and
        // the ellipsoid through it on which the centre line is drawn.
        V3 s;
        double th = theta(tg.model->elements().epoch, s);
        rotz_by(s, -th, site_ef_);
        double rho2 = site_ef_[0] * site_ef_[0] + site_ef_[1] * site_ef_[1];
        double zf = site_ef_[2] / (1 - flat);
        a_ = std::sqrt(rho2 + zf * zf);
        c_ = a_ * (1 - flat);
        double cl = std::cos(o.obslon), sl = std::sin(o.obslon);
        east_[0] = -sl, east_[1] = cl, east_[2] = 0;
        north_[0] = -o.sinlat * cl, north_[1] = -o.sinlat * sl, north_[2] = o.coslat;
        up_[0] = o.coslat * cl, up_[1] = o.coslat * sl, up_[2] = o.sinlat;
    }

    // The Earth's angle at t (the site's position s less its longitude).
    double theta(double t, double s[3]) const
    {
        eph_->site(o_, t, s);
        return std::atan2(s[1], s[0]) - o_.obslon;
    }

    bool sat(double t, double x[3]) const
    {
        double r[3];
        const ElementSet &el = tg_.model->elements();
        if (!tg_.model->propagate_fast((t - el.epoch) - tg_.toffs, r) || dot(r, r) < mean_r * mean_r)
            return false;
        for (int i = 0; i < 3; i++)
            x[i] = r[i] * xkmper;
        return true;
    }
    bool body(Body b, double t, double x[3]) const { return eph_->body(b, t, x); }

    // Elevation and azimuth of direction v at the observer whose local
    // frame turns with the Earth by th.
    void azel(const double v[3], double th, double &az, double &el) const
    {
        double c = std::cos(th), s = std::sin(th);
        const double e[3] = {c * east_[0] - s * east_[1], s * east_[0] + c * east_[1], east_[2]};
        const double n[3] = {c * north_[0] - s * north_[1], s * north_[0] + c * north_[1], north_[2]};
        const double u[3] = {c * up_[0] - s * up_[1], s * up_[0] + c * up_[1], up_[2]};
        double len = norm(v);
        el = std::asin(std::clamp(dot(v, u) / len, -1.0, 1.0));
        az = std::atan2(dot(v, e), dot(v, n));
        if (az < 0)
            az += twopi;
    }

    // Where the ray from p along d meets the ground; false when it does not.
    bool ground(const double p[3], const double d[3], double g[3]) const
    {
        double ps[3] = {p[0] / a_, p[1] / a_, p[2] / c_}, ds[3] = {d[0] / a_, d[1] / a_, d[2] / c_};
        double qa = dot(ds, ds), qb = dot(ps, ds), qc = dot(ps, ps) - 1;
        double disc = qb * qb - qa * qc;
        if (disc < 0 || qa == 0)
            return false;
        double lam = (-qb - std::sqrt(disc)) / qa;
        if (!(lam > 0))
            return false;
        for (int i = 0; i < 3; i++)
            g[i] = p[i] + lam * d[i];
        return true;
    }

    // The centre line's point at t, fixed to the Earth.
    bool centre(Body b, double t, double g_ef[3]) const
    {
        V3 x, bd, d, s, g;
        if (!sat(t, x) || !body(b, t, bd))
            return false;
        for (int i = 0; i < 3; i++)
            d[i] = x[i] - bd[i];
        unit(d);
        if (!ground(x, d, g))
            return false;
        rotz_by(g, -theta(t, s), g_ef);
        return true;
    }

    // The point p fixed to the Earth east and north of the site, km.
    void local(const double p[3], double &x, double &y) const
    {
        double r[3] = {p[0] - site_ef_[0], p[1] - site_ef_[1], p[2] - site_ef_[2]};
        x = dot(r, east_);
        y = dot(r, north_);
    }
    // Its geodetic latitude and longitude on the ellipsoid.
    static void latlon(const double p[3], double &lat, double &lon)
    {
        lon = std::atan2(p[1], p[0]);
        lat = std::atan2(p[2], (1 - flat) * (1 - flat) * std::hypot(p[0], p[1]));
    }
    // The ellipsoid's normal at p.
    static void normal(const double p[3], double n[3])
    {
        double lat, lon;
        latlon(p, lat, lon);
        n[0] = std::cos(lat) * std::cos(lon);
        n[1] = std::cos(lat) * std::sin(lon);
        n[2] = std::sin(lat);
    }

    // The observer fixed to the Earth at obs_ef (none: the site) at t.
    void observer(const double *obs_ef, double t, double o[3], double &th) const
    {
        V3 s;
        th = theta(t, s);
        if (obs_ef)
            rotz_by(obs_ef, th, o);
        else
            for (int i = 0; i < 3; i++)
                o[i] = s[i];
    }

    // Satellite and body seen from the observer at t.
    struct Look {
        V3 u, b;         // satellite, body, from the observer
        V3 x;            // satellite, from the Earth's centre
        V3 o;            // the observer, from the Earth's centre
        double sep;
        double th;
    };
    // The elevation of v seen from the site at l (the site's own look).
    double site_el(const Look &l, const double v[3]) const
    {
        double rho = std::hypot(l.o[0], l.o[1]);
        double up[3] = {o_.coslat * l.o[0] / rho, o_.coslat * l.o[1] / rho, o_.sinlat};
        return std::asin(std::clamp(dot(v, up) / norm(v), -1.0, 1.0));
    }
    bool look(Body body_, double t, const double *obs_ef, Look &l) const
    {
        V3 bd;
        observer(obs_ef, t, l.o, l.th);
        if (!sat(t, l.x) || !body(body_, t, bd))
            return false;
        for (int i = 0; i < 3; i++) {
            l.u[i] = l.x[i] - l.o[i];
            l.b[i] = bd[i] - l.o[i];
        }
        l.sep = angle(l.u, l.b);
        return true;
    }

    const double *site_ef() const { return site_ef_; }
    const PassTarget &target() const { return tg_; }

private:
    const PassTarget &tg_;
    const Site &o_;
    TransitSky *eph_;   // its caches change; the geometry does not
    V3 site_ef_, east_, north_, up_;
    double a_ = 0, c_ = 0;   // the ellipsoid through the site, km
};

// The separation seen from obs at t; a large value where the model fails.
double sep_at(const Geometry &g, Body b, double t, const double *obs)
{
    Geometry::Look l;
    return g.look(b, t, obs, l) ? l.sep : 10.0;
}

// The angular radius of the body at t seen from obs.
double disc_at(const Geometry &g, Body b, double t, const double *obs)
{
    Geometry::Look l;
    if (!g.look(b, t, obs, l))
        return 0;
    return std::asin(std::min(1.0, body_radius_km(b) / norm(l.b)));
}

// The chord across the disc seen from obs around its closest moment tm:
// the moments at the limb; false when it misses.
bool chord(const Geometry &g, Body b, double tm, const double *obs, double &from, double &to)
{
    double disc = disc_at(g, b, tm, obs);
    auto f = [&](double t) { return sep_at(g, b, t, obs) - disc; };
    if (f(tm) >= 0)
        return false;
    double ends[2];
    for (int side = 0; side < 2; side++) {
        // Outward in growing steps until past the limb.
        double dir = side == 0 ? -1 : 1, in = tm, out = tm, step = 0.05 * sec;
        bool found = false;
        for (int k = 0; k < 60 && !found; k++) {
            in = out;
            out += dir * step;
            step *= 1.5;
            found = f(out) > 0;
        }
        if (!found)
            return false;
        ends[side] = bisect(f, in, out, tol_min);
    }
    from = ends[0];
    to = ends[1];
    return true;
}

// The direction of the path on the ground at t and the across direction w
// (to the left of it), both in the ground's tangent plane at p.
bool path_dirs(const Geometry &g, Body b, double t, const double p[3], double w[3])
{
    V3 p1, p2, n;
    if (!g.centre(b, t - 0.1 * sec, p1) || !g.centre(b, t + 0.1 * sec, p2))
        return false;
    double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    Geometry::normal(p, n);
    double un = dot(u, n);
    for (int i = 0; i < 3; i++)
        u[i] -= un * n[i];
    if (norm(u) == 0)
        return false;
    unit(u);
    cross(n, u, w);
    return true;
}

// The path's two edges at t across w: the points of the ground from which
// the satellite stands on the limb (the cone of lines through it tangent
// to the body), farthest to either side of the centre point p.
bool path_edges(const Geometry &g, Body b, double t, const double p[3], const double w[3], double left[3],
                double right[3])
{
    V3 x, bd, d, e1, e2, s;
    if (!g.sat(t, x) || !g.body(b, t, bd))
        return false;
    for (int i = 0; i < 3; i++)
        d[i] = x[i] - bd[i];
    double dist = norm(d);
    unit(d);
    double alpha = std::asin(std::min(1.0, body_radius_km(b) / dist));
    const double z[3] = {0, 0, 1};
    cross(d, z, e1);
    if (norm(e1) < 1e-9) {
        const double xa[3] = {1, 0, 0};
        cross(d, xa, e1);
    }
    unit(e1);
    cross(d, e1, e2);
    const double th = g.theta(t, s);
    auto point = [&](double phi, double out[3]) {
        double k[3], gp[3];
        for (int i = 0; i < 3; i++)
            k[i] = std::cos(alpha) * d[i] + std::sin(alpha) * (std::cos(phi) * e1[i] + std::sin(phi) * e2[i]);
        if (!g.ground(x, k, gp))
            return false;
        rotz_by(gp, -th, out);
        return true;
    };
    auto across = [&](double phi) {
        V3 q;
        if (!point(phi, q))
            return (double)NAN;
        return (q[0] - p[0]) * w[0] + (q[1] - p[1]) * w[1] + (q[2] - p[2]) * w[2];
    };
    constexpr int n = 72;
    int best[2] = {-1, -1};
    double val[2] = {-HUGE_VAL, HUGE_VAL};
    for (int k = 0; k < n; k++) {
        double q = across(twopi * k / n);
        if (std::isnan(q))
            return false;
        if (q > val[0])
            val[0] = q, best[0] = k;
        if (q < val[1])
            val[1] = q, best[1] = k;
    }
    const double step = twopi / n;
    double phi_l = golden_min([&](double f) { return -across(f); }, (best[0] - 1) * step, (best[0] + 1) * step, 1e-9);
    double phi_r = golden_min([&](double f) { return across(f); }, (best[1] - 1) * step, (best[1] + 1) * step, 1e-9);
    return point(phi_l, left) && point(phi_r, right);
}

double dist3(const double a[3], const double b[3])
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return norm(d);
}

// The moment near tm at which the centre line is nearest the site; false
// when the line does not reach the ground there.
bool nearest_moment(const Geometry &g, Body b, double tm, double &tn)
{
    auto f = [&](double t) {
        V3 p;
        return g.centre(b, t, p) ? dist3(p, g.site_ef()) : HUGE_VAL;
    };
    double h = sec, f0 = f(tm);
    if (f0 == HUGE_VAL)
        return false;
    double fp = f(tm + h), fm = f(tm - h);
    double a = tm - h, c = tm + h;
    if (fp < f0 || fm < f0) {
        // Downhill until it rises again: then [prev, next] holds the least.
        double dir = fp < fm ? 1 : -1;
        double prev = tm, cur = tm + dir * h, fc = std::min(fp, fm), next = cur;
        for (int k = 0; k < 60; k++) {
            h *= 1.6;
            next = cur + dir * h;
            double fn = f(next);
            if (fn >= fc)
                break;
            prev = cur;
            cur = next;
            fc = fn;
        }
        a = std::min(prev, next);
        c = std::max(prev, next);
    }
    tn = golden_min(f, std::min(a, c), std::max(a, c), tol_min);
    return f(tn) < HUGE_VAL;
}

// Fills in everything of an event at its closest moment t.
bool describe(const Geometry &g, Body b, double t, const TransitRules &rules, TransitEvent &ev)
{
    Geometry::Look l;
    if (!g.look(b, t, nullptr, l))
        return false;
    ev.body = b;
    ev.t = t;
    ev.sep = l.sep;
    ev.range_km = norm(l.u);
    ev.disc = std::asin(std::min(1.0, body_radius_km(b) / norm(l.b)));
    g.azel(l.u, l.th, ev.az, ev.el);
    g.azel(l.b, l.th, ev.body_az, ev.body_el);
    // Position angle: the satellite's direction from the body's, north
    // through east on the sky of the equator of date.
    {
        V3 bu, n, e, uu;
        for (int i = 0; i < 3; i++)
            bu[i] = l.b[i], uu[i] = l.u[i];
        unit(bu);
        unit(uu);
        const double z[3] = {0, 0, 1};
        cross(z, bu, e);
        unit(e);
        cross(bu, e, n);
        ev.pa = std::atan2(dot(uu, e), dot(uu, n));
        if (ev.pa < 0)
            ev.pa += twopi;
    }
    ev.crosses = chord(g, b, t, nullptr, ev.chord_from, ev.chord_to);
    // The angular speed, from the directions a twentieth of a second apart.
    {
        Geometry::Look l1, l2;
        const double d = 0.05 * sec;
        if (g.look(b, t - d, nullptr, l1) && g.look(b, t + d, nullptr, l2)) {
            unit(l1.u);
            unit(l2.u);
            ev.rate = angle(l1.u, l2.u) / 0.1;
            double v[3] = {l2.x[0] - l1.x[0], l2.x[1] - l1.x[1], l2.x[2] - l1.x[2]};
            double speed = norm(v) / 0.1;   // km/s
            ev.age_days = (t - g.target().model->elements().epoch) / xmnpda;
            double err = along_track_km_at_epoch + along_track_km_per_day * std::fabs(ev.age_days);
            ev.band_s = err / speed;
        }
    }
    // The Sun: its elevation, the satellite's light, the Moon's phase.
    V3 sun, s;
    if (!g.body(Body::sun, t, sun))
        return false;
    double th = g.theta(t, s);
    double sun_top[3] = {sun[0] - s[0], sun[1] - s[1], sun[2] - s[2]};
    double az;
    g.azel(sun_top, th, az, ev.sun_el);
    {
        double to_sun[3] = {sun[0] - l.x[0], sun[1] - l.x[1], sun[2] - l.x[2]};
        double down[3] = {-l.x[0], -l.x[1], -l.x[2]};
        double limb = std::asin(std::min(1.0, mean_r * xkmper / norm(l.x)));
        ev.sunlit = angle(down, to_sun) > limb;
    }
    V3 moon;
    if (g.body(Body::moon, t, moon)) {
        double ms[3] = {sun[0] - moon[0], sun[1] - moon[1], sun[2] - moon[2]};
        double mo[3] = {s[0] - moon[0], s[1] - moon[1], s[2] - moon[2]};
        ev.moon_lit = 0.5 * (1 + std::cos(angle(ms, mo)));
    }
    // The centre line's nearest point, the path's width there, and the
    // chord seen from it.
    double tn;
    V3 p, w, left, right;
    ev.has_line = nearest_moment(g, b, t, tn) && g.centre(b, tn, p) && path_dirs(g, b, tn, p, w)
                  && path_edges(g, b, tn, p, w, left, right);
    if (ev.has_line) {
        ev.line_t = tn;
        ev.line_km = dist3(p, g.site_ef());
        double x, y;
        g.local(p, x, y);
        ev.line_bearing = std::atan2(x, y);
        if (ev.line_bearing < 0)
            ev.line_bearing += twopi;
        Geometry::latlon(p, ev.line_lat, ev.line_lon);
        ev.width_km = dot(left, w) - dot(right, w);
        V3 p1, p2;
        if (g.centre(b, tn - 0.1 * sec, p1) && g.centre(b, tn + 0.1 * sec, p2))
            ev.line_speed = dist3(p1, p2) / 0.2;
        double f, to;
        ev.central_s = chord(g, b, tn, p, f, to) ? (to - f) * 60 : 0;
        // A moment late moves the path as the ground turns under it.
        double rot[3] = {-omega_earth * p[1], omega_earth * p[0], 0};
        ev.band_km = std::fabs(dot(rot, w)) * ev.band_s;
    }
    (void)rules;
    return true;
}

// A bound on the satellite's speed relative to the site, km/s: its speed
// at perigee from the mean elements, a tenth more for the perturbations,
// and the site's own speed; never above escape speed.
double speed_bound(const Sgp4Model &m)
{
    constexpr double mu = 398600.8;   // km^3/s^2, WGS-72
    constexpr double v_site = 0.47;   // km/s: the equator's speed
    const ElementSet &el = m.elements();
    double n = el.xno / 60;   // rad/s
    double e = std::min(el.eo, 0.999);
    if (!(n > 0))
        return v_escape;
    double a = std::cbrt(mu / (n * n));
    double vp = std::sqrt(mu / a * (1 + e) / (1 - e));
    return std::min(v_escape, 1.1 * vp + v_site);
}

// The least separation that is of interest at range r (km): NEAR, or the
// angle within which the centre line can pass within RADIUS of the site,
// from half that range (a step never lets the range halve).
double threshold(const TransitRules &rules, double r)
{
    double t = rules.near;
    if (rules.radius_km > 0)
        t = std::max(t, std::asin(std::min(1.0, (rules.radius_km * 1.02 + 0.5) / (0.5 * r))));
    return t;
}

// The step from a sample of separation s at range r, body elevation bel:
// seconds over which no event can begin.
double step_s(const TransitRules &rules, double s, double r, double bel, double v_max)
{
    // The satellite sweeps at most ln(r / (r - v t)) in t (all of its speed
    // across the line of sight, with the range shrinking at all of it too);
    // the body takes a fiftieth of the margin at its own bound. With
    // RADIUS, the range must not halve.
    double d = s - threshold(rules, r);
    double h = fine_s;
    if (d > 0) {
        h = std::min(r * (1 - std::exp(-0.98 * d)) / v_max, 0.02 * d / body_rate);
        if (rules.radius_km > 0)
            h = std::min(h, 0.4 * r / v_max);
    } else {
        // Within it, a quarter of the least time to the body's centre, so
        // that each least separation falls between samples on either side.
        h = 0.25 * r * (1 - std::exp(-s)) / v_max;
    }
    if (bel < rules.minel)
        h = std::max(h, (rules.minel - bel) / body_el_rate);
    return std::max(h, fine_s);
}

struct Scan {
    const Geometry &g;
    const TransitRules &rules;
    const std::function<bool()> &aborted;
    TransitResult &res;
    double v_max;   // km/s: the satellite's speed bound
    int polls = 0;
    bool stop = false;

    bool poll()
    {
        if (++polls % poll_every == 0 && aborted && aborted())
            stop = true;
        return stop;
    }

    // An event at a minimum of the separation bracketed by [a, c].
    void refine(Body b, double a, double c)
    {
        // First to a twentieth of a second, enough to let most go: the
        // least separation lies within the satellite's sweep in that time.
        // Beyond NEAR, the centre line is at least range times the sine of
        // the separation from the site: only those that may come within
        // RADIUS are worked out whole.
        auto sep = [&](double t) { return sep_at(g, b, t, nullptr); };
        const double coarse = 0.05 * sec;
        double tm = golden_min(sep, a, c, coarse);
        Geometry::Look l;
        if (!g.look(b, tm, nullptr, l))
            return;
        double r = norm(l.u);
        double least = std::max(0.0, l.sep - 0.05 * v_max / (0.5 * r));
        if (least > rules.near && !(rules.radius_km > 0 && r * std::sin(least) <= rules.radius_km * 1.02 + 0.5))
            return;
        tm = golden_min(sep, std::max(a, tm - 2 * coarse), std::min(c, tm + 2 * coarse), tol_min);
        for (const TransitEvent &e : res.events)
            if (e.body == b && std::fabs(e.t - tm) < 1e-3 * sec)
                return;
        if (!g.look(b, tm, nullptr, l))
            return;
        if (l.sep > rules.near && !(rules.radius_km > 0 && norm(l.u) * std::sin(l.sep) <= rules.radius_km * 1.02 + 0.5))
            return;
        TransitEvent ev;
        if (!describe(g, b, tm, rules, ev))
            return;
        if (ev.el < rules.minel || ev.body_el < rules.minel)
            return;
        bool near = ev.sep <= rules.near;
        bool close = rules.radius_km > 0 && ev.has_line && ev.line_km <= rules.radius_km;
        if (near || close)
            res.events.push_back(ev);
    }

    // Scans [a, b] for body bd.
    void stretch(Body bd, double a, double b)
    {
        struct Sample {
            double t, s;
        } p0{0, 0}, p1{0, 0};
        int have = 0;
        const long bound = (long)((b - a) / (fine_s * sec)) + 16;
        double t = a;
        for (long k = 0; k < bound && !poll(); k++) {
            Geometry::Look l;
            if (!g.look(bd, t, nullptr, l)) {
                res.ended_early = true;
                stop = true;
                return;
            }
            double r = norm(l.u), bel = g.site_el(l, l.b);
            // A least sample: refined when the separation can reach the
            // threshold between its neighbours.
            if (have >= 2 && p1.s < p0.s && p1.s <= l.sep) {
                double h = std::max(t - p1.t, p1.t - p0.t) * 60;
                if (p1.s - h * (v_max / (0.5 * r) + body_rate) <= threshold(rules, r))
                    refine(bd, p0.t, t);
            }
            p0 = p1;
            p1 = {t, l.sep};
            have++;
            if (t >= b)
                break;
            t = std::min(b, t + step_s(rules, l.sep, r, bel, v_max) * sec);
        }
    }
};

} // namespace

namespace {
constexpr double node_min = 60.0;                    // minutes between nodes
constexpr int nodes_per_day = (int)(1440 / 60.0);
constexpr size_t max_days = 64;                     // days kept at once
// The days run from 0h UTC, as the ephemeris's cached frames do, so that a
// day's nodes meet one frame.
constexpr double midnight = 720.0;                  // minutes from noon, where Julian dates begin
double day_start(long d)
{
    return (double)d * xmnpda + midnight;
}
} // namespace

const TransitSky::Day &TransitSky::day(long d)
{
    if (last_ && last_day_ == d)
        return *last_;
    // A long window keeps no more than max_days of them at once.
    if (days_.size() >= max_days && !days_.count(d)) {
        days_.clear();
        last_ = nullptr;
    }
    auto [it, fresh] = days_.try_emplace(d);
    Day &day = it->second;
    if (fresh) {
        // Both bodies at each node in turn, and no node beyond the day, so
        // that the ephemeris turns its frame once for each stretch of the
        // day it caches.
        const int n = nodes_per_day;
        for (std::vector<double> &v : day.xyz)
            v.resize(3 * (size_t)n);
        day.ok = true;
        for (int j = 0; j < n && day.ok; j++) {
            double t = day_start(d) + j * node_min;
            day.ok = eph_.body(Body::moon, t, &day.xyz[0][3 * (size_t)j])
                     && eph_.body(Body::sun, t, &day.xyz[1][3 * (size_t)j]);
        }
    }
    last_ = &day;
    last_day_ = d;
    return day;
}

bool TransitSky::body(Body b, double t, double out_km[3])
{
    if (!std::isfinite(t))
        return false;
    const long d = (long)std::floor((t - midnight) / xmnpda);
    const Day &day = this->day(d);
    if (!day.ok)
        return false;
    const std::vector<double> &xyz = day.xyz[b == Body::sun];
    // The four nodes around t: j - 1 to j + 2, with t between j and j + 1;
    // at the day's ends the four nearest (the last hour of the day a
    // little beyond them).
    double u = (t - day_start(d)) / node_min;
    int j = std::clamp((int)std::floor(u), 1, nodes_per_day - 3);
    double x = u - j;
    double w[4] = {-x * (x - 1) * (x - 2) / 6, (x + 1) * (x - 1) * (x - 2) / 2, -(x + 1) * x * (x - 2) / 2,
                   (x + 1) * x * (x - 1) / 6};
    for (int i = 0; i < 3; i++) {
        double v = 0;
        for (int m = 0; m < 4; m++)
            v += w[m] * xyz[3 * (size_t)(j - 1 + m) + (size_t)i];
        out_km[i] = v;
    }
    return true;
}

TransitResult find_transits(const PassTarget &target, const Site &o, double t0, double t1,
                            const TransitRules &rules, TransitSky &eph,
                            const std::function<bool()> &aborted)
{
    TransitResult res;
    if (!eph.ok()) {
        res.no_ephemeris = true;
        return res;
    }
    PassRules pr;
    pr.minel = std::max(rules.minel - minel_margin, -pi / 2);
    pr.dut1 = eph.dut1();
    PassResult passes = find_passes(target, o, t0, t1, pr, aborted);
    res.ended_early = passes.ended_early;
    Geometry g(target, o, eph);
    Scan scan{g, rules, aborted, res, speed_bound(*target.model)};
    for (const Pass &p : passes.passes) {
        double a = std::max(t0, p.aos.t - pass_margin_s * sec);
        double b = std::min(t1, p.los.t + pass_margin_s * sec);
        if (passes.ended_early)
            b = std::min(b, passes.end_t);
        for (Body bd : {Body::moon, Body::sun}) {
            if ((bd == Body::moon ? rules.moon : rules.sun) && !scan.stop)
                scan.stretch(bd, a, b);
        }
        if (scan.stop)
            break;
    }
    std::sort(res.events.begin(), res.events.end(),
              [](const TransitEvent &x, const TransitEvent &y) { return x.t < y.t; });
    return res;
}

bool transit_look(const PassTarget &target, const Site &o, Body b, double t, TransitSky &eph,
                  TransitLook &out)
{
    Geometry g(target, o, eph);
    Geometry::Look l;
    if (!g.look(b, t, nullptr, l))
        return false;
    double az;
    out.sep = l.sep;
    out.range_km = norm(l.u);
    g.azel(l.u, l.th, az, out.sat_el);
    g.azel(l.b, l.th, az, out.body_el);
    return true;
}

namespace {

// The satellite's track against the disc seen from obs (none: the site)
// from ta to tb, a tenth of a second apart, in disc radii east and north.
std::vector<std::pair<double, double>> disc_track(const Geometry &g, Body b, double ta, double tb,
                                                  const double *obs)
{
    std::vector<std::pair<double, double>> out;
    const double step = 0.1 * sec;
    for (int k = 0; k < 2000 && ta + k * step <= tb; k++) {
        Geometry::Look l;
        if (!g.look(b, ta + k * step, obs, l))
            break;
        V3 bu, uu, e, n;
        for (int i = 0; i < 3; i++)
            bu[i] = l.b[i], uu[i] = l.u[i];
        double disc = std::asin(std::min(1.0, body_radius_km(b) / norm(bu)));
        unit(bu);
        unit(uu);
        const double z[3] = {0, 0, 1};
        cross(z, bu, e);
        unit(e);
        cross(bu, e, n);
        double c = dot(uu, bu);
        if (c <= 0)
            continue;
        out.push_back({dot(uu, e) / c / disc, dot(uu, n) / c / disc});
    }
    return out;
}

} // namespace

TransitPath transit_path(const PassTarget &target, const Site &o, const TransitEvent &ev, TransitSky &eph,
                         double span_s)
{
    TransitPath path;
    Geometry g(target, o, eph);
    const double tc = ev.has_line ? ev.line_t : ev.t;
    const double first_s = std::floor((tc * 60) - std::clamp(span_s, 1.0, 600.0));
    const int n = 20 * (int)std::clamp(span_s, 1.0, 600.0);
    for (int k = 0; k <= n; k++) {
        double t = (first_s + 0.1 * k) / 60;
        V3 p, w, l, r;
        if (!g.centre(ev.body, t, p) || !path_dirs(g, ev.body, t, p, w) || !path_edges(g, ev.body, t, p, w, l, r))
            continue;
        TransitPathPoint q{};
        q.t = t;
        g.local(p, q.x, q.y);
        g.local(l, q.lx, q.ly);
        g.local(r, q.rx, q.ry);
        Geometry::latlon(p, q.lat, q.lon);
        Geometry::latlon(l, q.llat, q.llon);
        Geometry::latlon(r, q.rlat, q.rlon);
        path.points.push_back(q);
    }
    // The tracks over the time the satellite takes to cross three disc
    // radii on either side of its closest moment.
    double half = ev.rate > 0 ? std::min(60.0, 3 * ev.disc / ev.rate) : 5.0;
    path.site_track = disc_track(g, ev.body, ev.t - half * sec, ev.t + half * sec, nullptr);
    if (ev.has_line) {
        V3 p;
        if (g.centre(ev.body, ev.line_t, p))
            path.line_track = disc_track(g, ev.body, ev.line_t - half * sec, ev.line_t + half * sec, p);
    }
    return path;
}
