// SGP4 propagator (Spacetrack Report No. 3, WGS-72): the model of one
// element set as a value, near-Earth or deep-space, and the design's
// propagation of the current element set into sat.
#pragma once

#include <optional>

#include "sgp4/deep.h"
#include "sgp4/elements.h"
#include "sgp4/sgp4_detail.h"

// The coefficient set of one element set, derived once; propagating is then
// a const call that touches no program-wide state, so that models may run
// on any thread.
class Sgp4Model {
public:
    // The model of el; none when el lies outside the model's domain. With
    // deep set, a period of 225 minutes or more (from the mean motion
    // recovered at initialisation) takes the deep-space model.
    static std::optional<Sgp4Model> make(const ElementSet &el, bool deep = false);

    // Position at tsince minutes after the epoch, Earth radii, in the
    // inertial frame of the elements; false outside the model's domain
    // (r is then unchanged). npass, when given, receives the Kepler passes.
    // cache, when given, keeps a deep-space model's integrator states for
    // the next call on the same thread; the results do not depend on it.
    bool propagate(double tsince, double r[3], int *npass = nullptr,
                   DeepCache *cache = nullptr) const;

    // Position and velocity at tsince minutes after the epoch, from the
    // report's velocity terms: r in Earth radii, v in Earth radii per
    // minute, both in the inertial frame of the elements. False where
    // propagate fails (r and v are then unchanged); r is propagate's.
    bool propagate_rv(double tsince, double r[3], double v[3], DeepCache *cache = nullptr) const;

    // The same position with the near-Earth model's trigonometry inline,
    // for searches that print none of the positions: within 1e-13 Earth
    // radii of propagate's (1e-11 while a decayed orbit runs away towards a
    // parabola) and about 1.6 times quicker. It fails where propagate
    // fails. A deep-space set is propagated as by propagate.
    bool propagate_fast(double tsince, double r[3]) const;

    // Whether the deep-space model propagates the set.
    bool is_deep() const { return deep_.has_value(); }

    // The elements as propagated: B* is the near-Earth model's estimate when
    // the set gave 0; the deep-space model takes B* as given.
    const ElementSet &elements() const { return el_; }
    // The near-Earth coefficient set; all zero for a deep-space model.
    const Sgp4State &coefficients() const { return c_; }

private:
    ElementSet el_;
    Sgp4State c_{};
    std::optional<DeepSpace> deep_;
};

// DEEP: whether sets of 225 minutes or more take the deep-space model.
// Read at the command boundary and passed into make as a value.
bool deep_model();
// Sets it; the program-wide set is initialised again at its next use.
void set_deep_model(bool on);

// The program-wide element set as a value.
ElementSet current_elements();

// The model of the program-wide element set, initialised first when iflag is
// set. Fails with "NO ELEMENTS\n" before any mean motion, and with
// "ELEMENTS OUT OF RANGE\n" when the set lies outside the model's domain.
const Sgp4Model &current_model();

// Propagates the element set to tsince minutes after its epoch and leaves
// the position in sat (Earth radii). Initialises first when iflag is set.
// Fails with "ELEMENTS OUT OF RANGE\n" outside the model's domain.
void sgp4(double tsince);
