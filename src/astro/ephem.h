// Stand-in for the precise Sun and Moon until the ephemeris lands: the same
// interface, on the short theory.
#pragma once

#include "astro/astro.h"

enum class Body { sun, moon };
constexpr double sun_radius_km = 696000.0;
constexpr double moon_radius_km = 1737.4;
bool body_position(Body b, double t, double dut1, double out_km[3]);
void site_position(const Site &o, double t, double dut1, double out_km[3]);
double dut1_seconds();
