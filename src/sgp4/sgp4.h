// Near-Earth SGP4 propagator (Spacetrack Report No. 3, WGS-72): the model of
// one element set as a value, and the design's propagation of the current
// element set into sat.
#pragma once

#include <optional>

#include "sgp4/elements.h"
#include "sgp4/sgp4_detail.h"

// The coefficient set of one element set, derived once; propagating is then
// a const call that touches no program-wide state, so that models may run
// on any thread.
class Sgp4Model {
public:
    // The model of el; none when el lies outside the model's domain.
    static std::optional<Sgp4Model> make(const ElementSet &el);

    // Position at tsince minutes after the epoch, Earth radii, in the
    // inertial frame of the elements; false outside the model's domain
    // (r is then unchanged). npass, when given, receives the Kepler passes.
    bool propagate(double tsince, double r[3], int *npass = nullptr) const;

    // The elements as propagated: B* is the estimate when the set gave 0.
    const ElementSet &elements() const { return el_; }
    const Sgp4State &coefficients() const { return c_; }

private:
    ElementSet el_;
    Sgp4State c_;
};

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
