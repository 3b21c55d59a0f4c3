// The time zone: either the offset form (tzone, local time minus UTC) or a
// zone of the system's time-zone database, whose offset follows its rules.
// Moments are minutes since Julian date 0, UT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Local time minus UTC in force at moment t, minutes. For the offset form
// this is tzone itself. A named zone answers for t rounded to the whole
// second, the precision of every printed time.
double zone_offset(double t);
// The abbreviation in force at t ("MDT"), or "" for the offset form.
std::string zone_abbr(double t);
// The UT moment of a local civil date and time: day is the Julian day
// number of the local date, min the minutes after local midnight. A local
// time that does not exist moves forward by the length of the gap; an
// ambiguous one takes the earlier moment. Offset form: day*1440-720+min-tzone.
double zone_local_to_ut(int32_t day, double min);

// True when a named zone is set.
bool zone_named();
// The named zone's name as the database spells it ("America/Denver"),
// "LOCAL", or "" for the offset form.
std::string zone_name();
// The system clock's moment, to the whole second.
double clock_now();
// Back to the offset form, tzone.
void zone_use_offset();
// Sets the zone of that name, found case-blind in the database; UTC and
// LOCAL (TZ, or the machine's setting) are names too. False, with the
// zone unchanged, when there is no such zone.
bool zone_set_name(const char *name);

// For a table that steps through time. The first moment after t at which
// zone_offset differs from its value at t, when there is one before until;
// else until. Changes less than an hour apart may be missed.
double zone_next_change(double t, double until);
// The same backwards: the earliest moment, no earlier than since, from
// which on up to t zone_offset keeps its value at t.
double zone_prev_change(double t, double since);

// The zone's offsets over a stretch of time, as a value that any thread may
// read: the worker threads' zone, since the C library's zone functions share
// process-wide state and a lock. Made once, on the thread that set the zone.
class ZoneOffsets {
public:
    // zone_offset(t) for t within the stretch; outside it, that of its nearer end.
    double at(double t) const;

private:
    friend ZoneOffsets zone_offsets(double t0, double t1);
    struct Step {
        long long from;   // the first whole second since 1970 of this offset
        double offset;    // minutes
    };
    std::vector<Step> steps_;   // from the first, in time order
};
// The offsets from t0 to t1 (moments), with the changes zone_next_change finds.
ZoneOffsets zone_offsets(double t0, double t1);
