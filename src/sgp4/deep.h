// Deep-space SGP4 for orbits of 225 minutes or more: the Sun's and Moon's
// secular and periodic terms, the 12-hour and 24-hour geopotential
// resonances with their numerical integrator, and the Kepler solution and
// domain checks in their revised (2006) form. WGS-72 constants; distances in
// Earth radii, times in minutes, angles in radians.
#pragma once

#include <optional>
#include <vector>

#include "sgp4/elements.h"

// The resonance terms of one element set: what the integrator's states
// depend on, so that equal terms mean equal states.
struct DeepResonance {
    int irez = 0;               // 0 none, 1 synchronous (24 h), 2 half-day (12 h)
    double xlamo = 0;           // resonance angle at the epoch
    double xfact = 0;           // secular rate of the angle, less the mean motion
    double no = 0;              // mean motion at the epoch
    double del1 = 0, del2 = 0, del3 = 0;        // synchronous
    double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0;   // half-day
    double d4422 = 0, d5220 = 0, d5232 = 0, d5421 = 0, d5433 = 0;
    double argpo = 0, argpdot = 0;              // perigee at the epoch and its rate

    bool operator==(const DeepResonance &) const = default;
};

// The integrator's states of one resonance, kept between calls on one
// thread: each call continues from the nearest kept state instead of from
// the epoch. A cache holds the states of one resonance at a time and starts
// afresh when handed another; the results never depend on it. Calls that
// bring none use one of their thread's own.
class DeepCache {
public:
    // The resonance state after some whole steps and its rates there.
    struct State {
        double xli, xni;            // resonance angle and mean motion
        double xldot, xndt, xnddt;  // their rates
    };

private:
    friend class DeepSpace;
    bool valid_ = false;
    DeepResonance key_;
    std::vector<State> fwd_, bwd_;  // after k steps forward / backward; [0] the epoch
};

// The deep-space model of one element set, as a value; propagating is a
// const call that touches no program-wide state.
class DeepSpace {
public:
    // Whether el's period, from the mean motion recovered at
    // initialisation, is 225 minutes or more.
    static bool applies(const ElementSet &el);

    // The model of el; none when el lies outside the model's domain at its
    // epoch. B* is taken as given.
    static std::optional<DeepSpace> make(const ElementSet &el);

    // Position at tsince minutes after the epoch, Earth radii, in the
    // inertial frame of the elements; false outside the model's domain (r
    // is then unchanged), which for a resonant set ends 89 years from the
    // epoch. npass, when given, receives the Kepler passes;
    // cache, when given, keeps the integrator's states for the next call
    // (else the thread's own does).
    bool propagate(double tsince, double r[3], int *npass = nullptr,
                   DeepCache *cache = nullptr) const;

    // The same position and the velocity (Earth radii per minute) from the
    // report's velocity terms; false where propagate fails.
    bool propagate_rv(double tsince, double r[3], double v[3], DeepCache *cache = nullptr) const;

    const DeepResonance &resonance() const { return res_; }

private:
    DeepCache::State rates(double xli, double xni, double atime) const;
    DeepCache::State advance(const DeepCache::State &s, double delt, double atime) const;
    bool resonance_at(double t, DeepCache *cache, double &xni, double &xl) const;
    bool state(double tsince, double r[3], double *v, int *npass, DeepCache *cache) const;

    ElementSet el_;

    // Secular near-Earth rates and drag terms.
    double no, mdot, argpdot, nodedot, nodecf, cc1, cc4, t2cof, gsto;

    // Lunar-solar periodic coefficients.
    double e3, ee2, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3, sl2, sl3, sl4;
    double xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, zmol, zmos;

    // Lunar-solar secular rates.
    double dedt, didt, dmdt, dnodt, domdt;

    DeepResonance res_;
};
