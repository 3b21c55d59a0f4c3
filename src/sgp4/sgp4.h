// Near-Earth SGP4 propagator (Spacetrack Report No. 3, WGS-72).
#pragma once

// Propagates the element set to tsince minutes after its epoch and leaves
// the position in sat (Earth radii). Initialises first when iflag is set.
// Fails with "ELEMENTS OUT OF RANGE\n" outside the model's domain.
void sgp4(double tsince);
