// FREQ, RADIO and the transponder MODE n chose: the radio settings the
// driver holds for the current satellite.
#include "driver/radio.h"

#include "driver/args.h"
#include "driver/driver.h"
#include "platform/files.h"
#include "readel/record.h"
#include "readel/transmitters.h"
#include "sgp4/sgp4.h"
#include "velmor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Holds one set of radio settings for the driver and answers questions about it. Typed frequencies
// and a chosen transmitter entry both end in a setter that replaces the pair, the tune and the
// entry number together, so the three agree. The transmitter list must be read before entries can
// be listed or chosen, and it is filtered by the current satellite at each use. Other code gets
// copies of the settings, or a link computed from them at a given moment.
Frequencies freqs;
bool radio = false;
TransponderTune tune;
int mode_entry = 0;   // the MODES entry MODE chose, 1-based; 0 none
std::vector<Transmitter> transmitters;   // the last TRANSPONDERS file
bool have_transmitters = false;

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
    double v = number_arg();
    // Written as a negated range so that a NaN, for which each comparison is false, is refused
    // too.
    if (!(v > 0 && v <= max_mhz))
        fail("FREQUENCY MUST BE ABOVE 0 AND AT MOST 300000 MHZ\n");
    // Rounding to whole hertz removes the binary error of the scaling, so equal typed values
    // compare equal.
    return std::round(v * 1e6);
}

// Whether the next token starts a number (an optional argument) rather than
// the next command.
bool number_follows()
{
    // tokp[1] is null at the end of the line. The test of next[0] matters because strchr also
    // matches the terminating zero, which would make an empty token count as a number.
    const char *next = tokp[1];
    return next && next[0] && (isdigit((unsigned char)next[0]) || strchr("+-.", next[0]));
}

// The entries of the current satellite, as MODES numbers them.
std::vector<Transmitter> current_modes()
{
    if (!have_transmitters)
        fail("NO TRANSPONDERS FILE\n");
    // Looked up anew on each call, so MODES and MODE number the same list as long as neither the
    // satellite nor the file changes.
    std::vector<Transmitter> m = transmitters_of(transmitters, current_satellite().catalog);
    if (m.empty())
        fail("NO MODES FOR THIS SATELLITE\n");
    return m;
}

// A link's passband or single frequency in MHz; "-" for none.
std::string band_text(bool has, double lo, double hi)
{
    if (!has)
        return "-";
    return lo == hi ? mhz(lo) : mhz(lo) + "-" + mhz(hi);
}

} // namespace

void set_frequencies(const Frequencies &f)
{
    freqs = f;
    // Clearing the tune and entry keeps a transponder chosen earlier from being paired with
    // frequencies it does not belong to.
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
    // Built aside and stored only at the end, so a bad uplink leaves the previous settings whole.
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

// With centres of 145.9 down and 435.1 up (MHz), sum is 581.0 and offset -289.2. Tuning the
// downlink to 145.92 gives 435.08 when inverting and 435.12 when linear; at the centre both forms
// give 435.1.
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

// An uplink alone (an entry of MODES) shows "-" for the downlink.
std::string show_radio_line()
{
    std::string s = "radio     FREQ ";
    if (!freqs.has_down && !freqs.has_up)
        s.append("NONE");
    else
        s.append(freqs.has_down ? mhz(freqs.down_hz) : std::string("-"));
    if (freqs.has_up)
        s.append(" ").append(mhz(freqs.up_hz));
    s.append(radio ? "  RADIO on" : "  RADIO off");
    s.append("  MODE ").append(mode_entry > 0 ? std::to_string(mode_entry) : std::string("none"));
    return s;
}

Link current_link(double tsince, double t)
{
    double r[3], v[3];
    if (!current_model().propagate_rv(tsince, r, v))
        fail("ELEMENTS OUT OF RANGE\n");
    // A link that is not set goes in as 0 Hz.
    return link_at(site(), t, r, v, freqs.has_down ? freqs.down_hz : 0, freqs.has_up ? freqs.up_hz : 0);
}

bool tune_of(const Transmitter &t, Frequencies &f, TransponderTune &tt)
{
    // Tested before f and tt are touched, so a false return leaves the caller's values as they
    // were.
    if (!t.has_down && !t.has_up)
        return false;
    f = {};
    tt = {};
    f.has_down = t.has_down;
    // For a single frequency the two edges are equal and the centre is that frequency.
    f.down_hz = (t.down_low + t.down_high) / 2;
    f.has_up = t.has_up;
    f.up_hz = (t.up_low + t.up_high) / 2;
    // A transponder relays a passband: its pair moves together across it.
    if (t.has_down && t.has_up && (t.down_high > t.down_low || t.up_high > t.up_low)) {
        // Reached only with both links present and at least one of them wider than a single
        // frequency; otherwise tt stays inactive and the pair is fixed.
        tt.active = true;
        tt.inverting = t.invert;
        tt.sum_hz = f.down_hz + f.up_hz;
        tt.offset_hz = f.down_hz - f.up_hz;
        tt.down_low_hz = t.down_low;
        tt.down_high_hz = t.down_high;
    }
    return true;
}

void transponders()
{
    const char *file = raw_text(needarg());
    FILE *fp = open_caseblind(file);
    if (!fp)
        fail("CAN'T OPEN %s\n", file);
    TransmitterFile list;
    {
        FileBytes bytes(fp);
        if (!bytes.ok()) {
            // Closed here because fail does not come back to the fclose below.
            fclose(fp);
            fail("CAN'T READ %s: READ ERROR\n", file);
        }
        list = read_transmitters(bytes.view());
    }
    fclose(fp);
    if (!list.error.empty())
        fail("CAN'T READ %s: %s\n", file, list.error.c_str());
    std::vector<long> sats;
    for (const Transmitter &t : list.entries)
        sats.push_back(t.catalog);
    // unique drops only neighbouring duplicates, hence the sort: catalog numbers 7, 5, 7 become 5,
    // 7, 7 and count as 2 satellites.
    std::sort(sats.begin(), sats.end());
    size_t nsats = (size_t)(std::unique(sats.begin(), sats.end()) - sats.begin());
    printf("%zu transmitters of %zu satellites read; %zu passed over\n",
           list.entries.size(), nsats, list.passed_over);
    // The stored list is replaced only after the checks have passed, and after the printf above
    // has taken its size, since the move gives the entries away.
    transmitters = std::move(list.entries);
    have_transmitters = true;
}

void modes()
{
    std::vector<Transmitter> m = current_modes();
    printf("  n state type        downlink MHz          uplink MHz            inv mode     description\n");
    for (size_t i = 0; i < m.size(); i++) {
        const Transmitter &t = m[i];
        printf("%3zu %-5s %-11s %-21s %-21s %-3s %-8s %s\n", i + 1, t.alive ? "alive" : "dead",
               t.type.c_str(), band_text(t.has_down, t.down_low, t.down_high).c_str(),
               band_text(t.has_up, t.up_low, t.up_high).c_str(), t.invert ? "inv" : "",
               t.mode.c_str(), t.description.c_str());
    }
    tokp--;
}

void mode()
{
    needarg();
    std::vector<Transmitter> m = current_modes();
    double n = number_arg();
    // Refuses fractions and NaN as well as numbers outside the list, so the cast to an index below
    // is exact and in range.
    if (!(n >= 1 && n <= (double)m.size() && n == std::floor(n)))
        fail("MODE IS 1 TO %zu\n", m.size());
    Frequencies f;
    TransponderTune t;
    if (!tune_of(m[(size_t)n - 1], f, t))
        fail("MODE %d HAS NO FREQUENCY\n", (int)n);
    set_transponder(f, t, (int)n);
    // Skips the ten characters of "radio" and its padding, so the reply starts at FREQ.
    printf("%s\n", show_radio_line().substr(10).c_str());
}
