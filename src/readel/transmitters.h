// The public transmitter database's JSON export: a list of objects, one per
// transmitter, transceiver or transponder of a satellite, frequencies in Hz.
// Pure: values in, values out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Transmitter {
    long catalog = -1;            // norad_cat_id
    std::string description, type, mode;   // control characters (C0, DEL, C1) made '?'
    bool alive = false;
    bool invert = false;          // an inverting transponder
    bool has_down = false, has_up = false;
    double down_low = 0, down_high = 0;     // Hz; high is low for a single frequency
    double up_low = 0, up_high = 0;
};

struct TransmitterFile {
    std::vector<Transmitter> entries;   // in the file's order
    size_t passed_over = 0;             // objects without a catalog number, or with a
                                        // frequency that is no number of 0 to 300 GHz
    std::string error;                  // upper case; empty when the file is such a list
};

// The list in text; error says why text is not one.
TransmitterFile read_transmitters(std::string_view text);

// The entries of one catalog number: alive ones first, each group in the
// file's order.
std::vector<Transmitter> transmitters_of(const std::vector<Transmitter> &all, long catalog);
