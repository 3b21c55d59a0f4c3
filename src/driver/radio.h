// The radio settings of the current satellite: its nominal frequencies
// (FREQ or MODE n), RADIO's layout, and the transponder MODE n chose.
// Read at the command boundary; the values are plain copies.
#pragma once

#include <string>

#include "astro/radio.h"
#include "readel/transmitters.h"

// Nominal frequencies at the satellite, Hz: FREQ's to the hertz as typed,
// or the entry's that MODE n took.
struct Frequencies {
    bool has_down = false, has_up = false;
    double down_hz = 0, up_hz = 0;
};

// What MODE n chose, so that a tuner can keep the pair at the satellite
// right as the downlink is tuned across the passband: for a linear
// transponder the uplink at the satellite is the downlink at the satellite
// less offset_hz; for an inverting one it is sum_hz less the downlink.
// active is false without a transponder (after FREQ or FREQ NONE, or for
// an entry that is no passband); the nominal pair is then fixed.
struct TransponderTune {
    bool active = false;
    bool inverting = false;
    double sum_hz = 0;      // inverting: uplink + downlink at the satellite
    double offset_hz = 0;   // linear: downlink - uplink at the satellite
    double down_low_hz = 0, down_high_hz = 0;   // the downlink's passband at the satellite
};

// The uplink at the satellite that pairs with the downlink down_hz at the
// satellite through the transponder t.
double paired_uplink(const TransponderTune &t, double down_hz);

Frequencies nominal_frequencies();
// RADIO: whether RUN's table takes the radio layout and PASSES the Doppler
// columns. Off at start.
bool radio_on();
TransponderTune transponder_tune();

// The links to the current satellite at tsince minutes after its epoch, at
// moment t (minutes since JD 0, UT), for the program-wide site and the
// nominal frequencies. Fails with "ELEMENTS OUT OF RANGE\n" outside the
// model's domain.
Link current_link(double tsince, double t);

// Sets the nominal pair as FREQ does (no transponder), or as MODE n does.
void set_frequencies(const Frequencies &f);
void set_transponder(const Frequencies &f, const TransponderTune &t, int entry);

// FREQ <downlink MHz> [<uplink MHz>] | NONE, and RADIO [ON | OFF].
void freq();
void setradio();

// The nominal pair and the tune MODE n takes from entry t: the centres of
// its passbands, kept at the satellite; false when it has no frequency.
bool tune_of(const Transmitter &t, Frequencies &f, TransponderTune &tt);

// TRANSPONDERS <file>: reads the transmitter list, replacing the last one;
// a file that is no such list fails with "CAN'T READ %s: reason\n" and
// leaves it as it was. MODES lists the current satellite's entries,
// numbered, alive ones first; MODE n sets FREQ from entry n.
void transponders();
void modes();
void mode();

// The SHOW line of the radio settings, without its new line:
// "radio     FREQ 437.800000 145.990000  RADIO off  MODE none".
std::string show_radio_line();
