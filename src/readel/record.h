// One satellite as a value: its element set, name, catalog number and
// standard magnitude, as an element file gives them or the commands typed.
#pragma once

#include <string>

#include "sgp4/elements.h"
#include "velmor.h"

struct SatRecord {
    ElementSet el;
    std::string name;        // as the name line or NAME gave it
    long catalog = -1;       // catalog number; -1 when none (typed elements)
    double abmag = 0;        // standard magnitude, when mag_known()
    MagSource mag_source = MagSource::none;

    bool mag_known() const { return mag_source != MagSource::none; }
};

// The program-wide satellite: the element set, NAME, the standard
// magnitude with its source and the catalog number of the last set read.
SatRecord current_satellite();
