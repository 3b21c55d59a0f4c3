// FREQ, RADIO and the transponder MODE n chose: the radio settings the
// driver holds for the current satellite.
#include "driver/radio.h"

#include "driver/args.h"
#include "driver/driver.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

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

constexpr double max_mhz = 300000;   // 300 GHz

// A frequency argument in MHz, to the hertz.
double frequency_arg()
{
    double mhz = number_arg();
    if (!(mhz > 0 && mhz <= max_mhz))
        fail("FREQUENCY MUST BE ABOVE 0 AND AT MOST 300000 MHZ\n");
    return std::round(mhz * 1e6);
}

// Whether the next token starts a number (an optional argument) rather than
// the next command.
bool number_follows()
{
    const char *next = tokp[1];
    return next && (isdigit((unsigned char)next[0]) || strchr("+-.", next[0]));
}

} // namespace

void set_frequencies(const Frequencies &f)
{
    freqs = f;
    tune = {};
    mode_entry = 0;
}

void set_transponder(const Frequencies &f, const TransponderTune &t, int entry)
{
    freqs = f;
    tune = t;
    mode_entry = entry;
}

void freq()
{
    if (strcmp(needarg(), "NONE") == 0) {
        set_frequencies({});
        return;
    }
    Frequencies f;
    f.has_down = true;
    f.down_hz = frequency_arg();
    if (number_follows()) {
        tokp++;
        f.has_up = true;
        f.up_hz = frequency_arg();
    }
    set_frequencies(f);
}

void setradio()
{
    radio = toggle_arg(radio);
    printf("%s\n", radio ? "radio columns on" : "radio columns off");
}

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

Link current_link(double tsince, double t)
{
    double r[3], v[3];
    if (!current_model().propagate_rv(tsince, r, v))
        fail("ELEMENTS OUT OF RANGE\n");
    return link_at(site(), t, r, v, freqs.has_down ? freqs.down_hz : 0, freqs.has_up ? freqs.up_hz : 0);
}
