// FREQ, RADIO and the transponder MODE n chose: the radio settings the
// driver holds for the current satellite.
#include "driver/radio.h"

#include <cstdio>

namespace {

Frequencies freqs;
bool radio = false;
TransponderTune tune;
int mode_entry = 0;   // the MODES entry MODE chose, 1-based; 0 none

// A frequency in MHz with the six decimals that keep it to the hertz.
std::string mhz(double hz)
{
    char b[40];
    snprintf(b, sizeof b, "%.6f", hz / 1e6);
    return b;
}

} // namespace

double paired_uplink(const TransponderTune &t, double down_hz)
{
    return t.inverting ? t.sum_hz - down_hz : down_hz - t.offset_hz;
}

Frequencies nominal_frequencies()
{
    return freqs;
}

bool radio_on()
{
    return radio;
}

TransponderTune transponder_tune()
{
    return tune;
}

std::string show_radio_line()
{
    std::string s = "radio     FREQ ";
    if (!freqs.has_down)
        s += "NONE";
    else
        s += mhz(freqs.down_hz) + (freqs.has_up ? " " + mhz(freqs.up_hz) : "");
    s += radio ? "  RADIO on" : "  RADIO off";
    s += "  MODE " + (mode_entry > 0 ? std::to_string(mode_entry) : std::string("none"));
    return s;
}
