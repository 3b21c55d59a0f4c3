// State shared between the files of the astronomy module, read-only, and the
// hooks its tests use. Nothing outside src/astro and its tests includes this.
#pragma once

// Obliquity of the ecliptic (23.4426 degrees), kept as the two stored values:
// their squares add up to 1.0000016, not 1.
constexpr double sineps = 0.39783;
constexpr double coseps = 0.91746;


// The Sun's cache: the exact direction at suntim and its change over the
// 6-day window that starts there.
struct SunCache {
    double suntim;     // start of the window, minutes since JD 0, UT
    double sun0[3];    // exact direction at suntim
    double sundif[3];  // exact direction at suntim + 8640 minus sun0
};
const SunCache &sun_cache();
void reset_sun_cache();   // test hook: back to the empty cache of program start

double precession_epoch();            // minutes since JD 0, UT

