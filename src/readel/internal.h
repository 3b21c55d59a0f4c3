// State shared by the element commands and the element file reader.
#pragma once

#include "velmor.h"

// Characters of a satellite name, in name and in the index.
constexpr int name_max = sizeof name - 1;

// LENGTH: how many leading characters of a name line make the name, 1..22.
int name_length();
// Records the epoch (minutes since JD 0, UT) and node (radians) of a set just
// read, as the nominal values that ACTUAL and NOMINAL shift from.
void set_nominal(double epoch_min, double node_rad);
