// The DUT1 and PRECISE settings, as the commands that reduce to the site
// read them.
#pragma once

#include <string>

double dut1_seconds();   // UT1 - UTC, seconds: 0 at start, DUT1 sets it (-0.9 to 0.9)
bool precise_on();       // PRECISE: SUN and MOON answer from the precise positions

// SHOW's line: "ephemeris PRECISE off  DUT1 0.000 s  (DE405)", the
// source followed by why it cannot be read when it cannot.
std::string show_precise_line();

void setdut1();          // DUT1 <seconds>
void setprecise();       // PRECISE [ON | OFF]
void sun_cmd();          // SUN, and its precise line under PRECISE
void moon_cmd();         // MOON, and its precise line under PRECISE
