// The ZONE setting: local time from UT and back, for any moment.
#pragma once

#include <cstdint>
#include <string>

// Local time minus UTC in force at moment t (minutes since Julian date 0,
// UT), minutes.
double zone_offset(double t);
// The abbreviation in force at t, or "" for the offset form.
std::string zone_abbr(double t);
// The UT moment of a local civil date (Julian day number) and time (minutes
// after local midnight).
double zone_local_to_ut(int32_t day, double min);
