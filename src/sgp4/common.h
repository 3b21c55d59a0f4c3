// Pieces the near-Earth and the deep-space propagators share. Private to
// the sgp4 module.
#pragma once

#include <cmath>
#include <initializer_list>

namespace sgp4_common {

// Largest radius taken from the model, Earth radii: far beyond any orbit, and
// small enough that squares of the position stay finite in every reduction.
constexpr double rkmax = 1e100;

inline bool finite_all(std::initializer_list<double> v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// The position at radius rk (Earth radii) from the sines and cosines of the
// argument of latitude, of the node and of the inclination; false when not
// finite.
inline bool orient(double rk, double sinuk, double cosuk, double sinnok, double cosnok,
                   double sinik, double cosik, double pos[3])
{
    double xmx = -sinnok * cosik;
    double xmy = cosnok * cosik;
    double ux = xmx * sinuk + cosnok * cosuk;
    double uy = xmy * sinuk + sinnok * cosuk;
    double uz = sinik * sinuk;
    double x = rk * ux, y = rk * uy, z = rk * uz;
    if (!finite_all({x, y, z}))
        return false;
    pos[0] = x;
    pos[1] = y;
    pos[2] = z;
    return true;
}

// The same from the argument of latitude uk, node xnodek and inclination
// xinck (radians).
inline bool orient(double rk, double uk, double xnodek, double xinck, double pos[3])
{
    return orient(rk, std::sin(uk), std::cos(uk), std::sin(xnodek), std::cos(xnodek),
                  std::sin(xinck), std::cos(xinck), pos);
}

// Position and velocity from the radius rk and its rates (Earth radii, and
// Earth radii per minute: rdotk along the radius, rfdotk = r du/dt across
// it), the argument of latitude uk, the node xnodek and the inclination xinck
// (radians): r = rk U, v = rdotk U + rfdotk V, with U the unit vector to the
// satellite and V the one ahead of it in the orbit's plane. False when not
// finite.
inline bool orient_rv(double rk, double rdotk, double rfdotk, double uk, double xnodek,
                      double xinck, double pos[3], double vel[3])
{
    double sinuk = std::sin(uk), cosuk = std::cos(uk);
    double sinnok = std::sin(xnodek), cosnok = std::cos(xnodek);
    double sinik = std::sin(xinck), cosik = std::cos(xinck);
    double xmx = -sinnok * cosik, xmy = cosnok * cosik;
    double ux = xmx * sinuk + cosnok * cosuk;
    double uy = xmy * sinuk + sinnok * cosuk;
    double uz = sinik * sinuk;
    double vx = xmx * cosuk - cosnok * sinuk;
    double vy = xmy * cosuk - sinnok * sinuk;
    double vz = sinik * cosuk;
    double r[3] = {rk * ux, rk * uy, rk * uz};
    double v[3] = {rdotk * ux + rfdotk * vx, rdotk * uy + rfdotk * vy, rdotk * uz + rfdotk * vz};
    if (!finite_all({r[0], r[1], r[2], v[0], v[1], v[2]}))
        return false;
    for (int i = 0; i < 3; i++) {
        pos[i] = r[i];
        vel[i] = v[i];
    }
    return true;
}

} // namespace sgp4_common
