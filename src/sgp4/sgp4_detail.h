// Read-only view of the propagator's module state, for tests.
#pragma once

// The coefficient set of the last successful initialisation (names of
// Spacetrack Report No. 3), the density parameters it used, and the number of
// Kepler passes of the last propagation.
struct Sgp4State {
    int isimp;                  // 1: perigee below 220 km, simplified drag model
    double aodp;                // semi-major axis without the J2 part, Earth radii
    double xnodp;               // mean motion without the J2 part, radians per minute
    double eta;
    double cosio, sinio;
    double x3thm1, x1mth2, x7thm1;
    double xmdot, omgdot, xnodot;   // secular rates, radians per minute
    double c1, c4, c5;
    double xnodcf;
    double t2cof, t3cof, t4cof, t5cof;
    double d2, d3, d4;          // 0 when isimp is 1
    double omgcof, xmcof;
    double delmo, sinmo;
    double xlcof, aycof;
    double s4;                  // density parameter s, Earth radii from the centre
    double qoms24;              // (q0 - s)^4, Earth radii^4
    double perige;              // perigee height, kilometres
    int npass;                  // Kepler passes of the last propagation

    bool operator==(const Sgp4State &) const = default;
};

const Sgp4State &sgp4_state();
