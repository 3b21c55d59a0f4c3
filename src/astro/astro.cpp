// STUB: replaced by the real implementation.
#include "astro/astro.h"
// Passes angles through unreduced, returns zero for every other result, and writes to no vector or
// shared state, so callers' arrays keep what they held.
double aint(double x) { return x; }
double fmod2p(double x) { return x; }
double thetag(double) { return 0; }
void rotz(double *, double, double) {}
void roty(double *, double, double) {}
void tosez(double *, const double *) {}
void polar(double *) {}
void ecleq(double *) {}
void setsit() {}
void setlat() {}
void setlon() {}
void seth() {}
double sunlon(double) { return 0; }
void sunpos(double *, double) {}
void sunvec(double *, double) {}
void prazel(double *, double) {}
void dusk() {}
void moon() {}
void inpre() {}
void setep() {}
void parall() {}
// Zero reads as below the horizon, so a loop stepping until the satellite is down stops at its
// first step.
int xyztop(double) { return 0; }
