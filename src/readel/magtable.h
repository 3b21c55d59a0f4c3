// Tables of standard magnitudes by catalog number, as observers' lists and
// the public satellite catalogue publish them, and what is known after
// several. Pure: values in, values out, no printing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readel/record.h"

// A standard magnitude (half phase, 1000 km) for one catalog number.
struct MagEntry {
    long catalog;
    double mag;
};

// What one table gave, each list ordered by catalog number, one entry a
// number (the later line of the file where it was given twice).
struct MagFile {
    std::vector<MagEntry> standard;   // STD_MAG, or a fixed-column list's value
    std::vector<MagEntry> rcs;        // estimated from a radar cross-section
    size_t passed_over = 0;           // lines whose number or value could not be read
    std::string error;                // not empty: no layout fits the text, why
};

// Reads a table in the layout its content shows: CSV with a NORAD_CAT_ID
// column and STD_MAG or RCS (in m², giving 8 - 2.5 log10(RCS)); or one of
// the two fixed-column lists, told apart by the shape of their lines. At
// full phase (a header line "00001 ..." or, without one, the designator's
// year in columns 9-10) the magnitude stands in 34-37 and 0.7 is added; at
// half phase (the name from column 7) it stands in 37-41 or 38-42. Lines
// with no magnitude are left out; magnitudes outside -30 to 30 are passed
// over. A fixed-column list must give at least one magnitude.
MagFile read_magnitude_table(std::string_view text);

// The standard magnitudes known from the tables read so far. A table's
// value beats an estimate from RCS whatever the order of the files; between
// two of a kind, the later file wins.
class Magnitudes {
public:
    void add(MagFile f);
    void clear() { standard_.clear(), rcs_.clear(); }
    size_t standard_count() const { return standard_.size(); }   // magnitudes read
    size_t rcs_count() const { return rcs_.size(); }             // estimated from RCS

    struct Found {
        double mag;
        MagSource source;   // table or rcs
    };
    std::optional<Found> find(long catalog) const;
    // Gives rec what is known of its catalog number, when it carries no
    // magnitude of its own.
    void apply(SatRecord &rec) const;

private:
    std::vector<MagEntry> standard_, rcs_;   // by catalog number
};
