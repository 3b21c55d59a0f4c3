// One satellite as a value: its element set, name, catalog number and
// standard magnitude, as an element file gives them or the commands typed.
#pragma once

#include <string>

#include "sgp4/elements.h"

struct SatRecord {
    ElementSet el;
    std::string name;        // as the name line or NAME gave it
    long catalog = -1;       // catalog number; -1 when none (typed elements)
    double abmag = 0;        // standard magnitude, when mag_known
    bool mag_known = false;
};

// The program-wide satellite: the element set, NAME, the standard
// magnitude (MAG or the name line) and the catalog number of the last set read.
SatRecord current_satellite();
