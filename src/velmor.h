// Program-wide variables and constants, shared by every module.
#pragma once

#include <cstdint>

// Mathematical constants.
extern const double pi;
extern const double twopi;
extern const double de2ra;   // degrees to radians
extern const double ra2de;   // radians to degrees
extern const double xmnpda;  // minutes per day

// SGP4 / WGS-72 constants. xj3 and xj4 are assigned at start-up.
extern const double xke;     // sqrt(GM), Earth radii^1.5 per minute
extern const double xkmper;  // kilometres per Earth radius
extern const double xj2;
extern const double ck2;     // J2 / 2
extern double xj3;
extern double xj4;
extern const double ck4;     // -3/8 J4
extern const double qoms2t;  // (q0 - s0)^4, Earth radii^4
extern const double s;       // 1 + s0 / xkmper, Earth radii
extern const double e6a;     // Kepler tolerance, radians
extern const double tothrd;  // 2/3

extern const char vers[];    // version date shown in the banner
extern const char version[]; // version number, as the banner and --version show it

// The element set, in propagator units.
extern double epoch;    // minutes since Julian date 0, UT
extern double xmo;      // mean anomaly, radians
extern double xnodeo;   // right ascension of ascending node, radians
extern double omegao;   // argument of perigee, radians
extern double eo;       // eccentricity
extern double xincl;    // inclination, radians
extern double xno;      // mean motion, radians per minute; 0 = no elements
extern double xndt2o;   // ndot / 2, radians per minute^2
extern double xndd6o;   // nddot / 6, radians per minute^3
extern double bstar;    // B* drag term, per Earth radius
extern char name[23];   // satellite name, at most 22 characters
extern int iflag;       // 1: elements changed since the last initialisation

// Run settings.
extern double tzone;    // local time minus UTC, minutes
extern double toffs;    // OFFSET, minutes
extern char aflag;      // ALL: print steps below the horizon too
extern char gflag;      // MERIDIAN: longitudes from Greenwich (1) or local (0)
extern double abmag;    // standard magnitude
extern char mflag;      // a standard magnitude is known
// Where a standard magnitude comes from: the set's name line, MAG, a table
// of MAGNITUDES, or that table's estimate from a radar cross-section.
enum class MagSource : unsigned char { none, line, typed, table, rcs };
extern MagSource magsrc;   // where abmag came from; none exactly when mflag is clear
extern float magbias;   // MAGBIAS, added to printed magnitudes

// Satellite position from sgp4, Earth radii, inertial frame of the elements.
extern double sat[3];

// Day count of the last thetag call, days since JD 2433281.5.
extern double ds50;

// Row values filled by xyztop.
extern double azel[3];   // azimuth, elevation (radians), range (Earth radii)
extern double radec[3];  // right ascension, declination (radians), range
extern int16_t phase;    // satellite-observer-Sun angle at the observer, degrees
extern double apmag;     // apparent magnitude
extern int16_t elsusa;   // Sun's elevation above the limb seen from the satellite, degrees
extern double latlon[3]; // sub-satellite longitude, latitude (radians), height (Earth radii)

// The token stream: tokp walks the current line's token list.
extern char **tokp;

// The return-to-prompt exception. Only the command loop catches it.
struct Reset {
    bool message;   // a message was printed: the command failed
};

// Prints the message (a printf format; none when fmt is null) and returns
// to the prompt by throwing Reset.
[[noreturn]] void fail(const char *fmt, ...);
// While set, fail writes its messages to standard error after "PLACE: "
// (the line of the user's start-up file that runs).
extern const char *fail_place;
