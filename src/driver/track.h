// TRACK's timing, for the benchmark.
#pragma once

#include <cstdio>

// How late each moment's line was written after the moment itself.
struct TrackLateness {
    long lines = 0;
    double mean_ms = 0, max_ms = 0;
};

// Runs TRACK's loop over the loaded satellite, with the rotator and rig
// settings as they are, for count moments period_s apart from the next
// whole period, writing its lines into out; none without elements.
TrackLateness track_lateness_for_bench(double period_s, int count, FILE *out);
