// Site, Earth rotation, vectors, topocentric reduction, Sun and Moon,
// precession and parallactic angle.
#pragma once

#include <cmath>

#include "velmor.h"

// --- angles and vectors ---
// Truncation toward zero. Inline: the propagator reduces an angle per step.
inline double aint(double x)
{
    return x < 0 ? std::ceil(x) : std::floor(x);
}

// x reduced to 0 <= x < 2pi.
inline double fmod2p(double x)
{
    double y = x / twopi;
    y = (y - aint(y)) * twopi;
    return y < 0 ? y + twopi : y;
}

double thetag(double t);                // Greenwich sidereal angle at t (minutes since JD 0, UT); sets ds50
void rotz(double v[3], double a, double b);
void roty(double v[3], double a, double b);
void tosez(double v[3], const double r[3]);
void polar(double v[3]);                // (x, y, z) -> (lon 0..2pi, lat, length)
void ecleq(double v[3]);                // ecliptic -> equatorial

// --- site ---
void setsit();
void setlat();
void setlon();
void seth();

// --- Sun and Moon ---
double sunlon(double t);                // Sun's ecliptic longitude, radians
void sunpos(double v[3], double t);     // exact unit direction
void sunvec(double v[3], double t);     // cached direction
void prazel(double v[3], double t);     // prints "az=%d el=%d\n" of direction v
void dusk();                            // SUN
void moon();                            // MOON

// --- precession ---
void inpre();                           // rebuilds the matrix from pepoch and epoch
void setep();                           // PRECESS

// --- parallactic angle ---
void parall();                          // PARA

// --- topocentric reduction ---
// Reduces sat at moment t (minutes since JD 0, UT) for the observer. Returns
// 0 when below the horizon and ALL is off, otherwise 1 with the row values set.
int xyztop(double t);
