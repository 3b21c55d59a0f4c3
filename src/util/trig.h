// Sine and cosine evaluated inline, for the pass finder's inner loops, where
// the C library's calls (and the rounding-mode guard each takes) cost more
// than the arithmetic around them. Not for anything printed: those values
// keep the C library's, digit for digit.
#pragma once

#include <cmath>
#include <cstdint>

// Both at once: within 3e-16 of the exact values for |x| below 8e5
// radians (the argument is reduced by a three-part pi/2, whose first two
// parts carry 33 bits so that their products with the quadrant are exact),
// the C library's beyond that and for a non-finite x.
inline void sincos_fast(double x, double &s, double &c)
{
    constexpr double limit = 8e5;                       // 2^19 quadrants
    constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
    constexpr double p1 = 0x1.921fb54400000p+0;         // pi/2, in three parts
    constexpr double p2 = 0x1.0b4611a600000p-34;
    constexpr double p3 = 0x1.3198a2e037073p-69;
    constexpr double shift = 0x1.8p52;                  // rounds to a whole number when added
    if (!(std::fabs(x) < limit)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    double k = (x * two_over_pi + shift) - shift;
    double r = ((x - k * p1) - k * p2) - k * p3;         // |r| <= pi/4 (and a hair)
    double z = r * r, z2 = z * z, z4 = z2 * z2;
    // Taylor series to r^15 and r^16 (the first terms left out are below
    // 5e-17 at pi/4), in Estrin's grouping, which shortens the chain of
    // dependent operations.
    constexpr double s0 = -1.0 / 6, s1 = 1.0 / 120, s2 = -1.0 / 5040, s3 = 1.0 / 362880,
                     s4 = -1.0 / 39916800, s5 = 1.0 / 6227020800, s6 = -1.0 / 1307674368000;
    constexpr double c0 = 1.0 / 24, c1 = -1.0 / 720, c2 = 1.0 / 40320, c3 = -1.0 / 3628800,
                     c4 = 1.0 / 479001600, c5 = -1.0 / 87178291200, c6 = 1.0 / 20922789888000;
    double ps = (s0 + s1 * z) + z2 * (s2 + s3 * z) + z4 * ((s4 + s5 * z) + z2 * s6);
    double pc = (c0 + c1 * z) + z2 * (c2 + c3 * z) + z4 * ((c4 + c5 * z) + z2 * c6);
    double sr = r + r * z * ps;
    double cr = (1 - 0.5 * z) + z2 * pc;
    // The quadrant turns (sin, cos) of r by multiples of pi/2.
    int q = (int)((int64_t)k & 3);
    double a = q & 1 ? cr : sr, b = q & 1 ? sr : cr;
    s = q & 2 ? -a : a;
    c = (q + 1) & 2 ? -b : b;
}

// The sine and cosine of x, which lies d beyond an angle x0 whose sine and
// cosine are s0 and c0 (d best computed as x - x0, which is exact when x is
// the rounded sum of x0 and a smaller step): for a small turn, the angle sum
// with d's Taylor series (what it leaves out is below 1e-19 for
// |d| <= 1/64); sincos_fast of x beyond.
inline void sincos_turned(double x, double d, double s0, double c0, double &s, double &c)
{
    if (!(std::fabs(d) <= 1.0 / 64)) {
        sincos_fast(x, s, c);
        return;
    }
    double d2 = d * d;
    double sd = d * (1 + d2 * (-1.0 / 6 + d2 * (1.0 / 120 - d2 * (1.0 / 5040))));
    double cd1 = d2 * (-0.5 + d2 * (1.0 / 24 - d2 * (1.0 / 720)));   // cos d - 1
    s = s0 + (s0 * cd1 + c0 * sd);
    c = c0 + (c0 * cd1 - s0 * sd);
}
