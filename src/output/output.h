// Output forms. FORMAT chooses how pass lists (and later RUN's rows) are
// written: the TEXT table, or CSV / JSON records. It changes how results are
// written, never what is computed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "astro/radio.h"
#include "passes/doppler.h"
#include "astro/ephem.h"
#include "passes/passes.h"
#include "passes/search.h"
#include "platform/zone.h"
#include "velmor.h"

enum class Format { Text, Csv, Json };

Format output_format();
// FORMAT TEXT | CSV | JSON. While records are chosen, standard output carries
// only the records; every other line goes to standard error.
void setfmt();
// The format a word names: TEXT, CSV or JSON, in any case.
bool format_named(const char *word, Format &f);
// Sets FORMAT as the command does.
void use_format(Format f);

// Where records and tables go (the real standard output).
FILE *record_out();

// What a pass list line says of its satellite.
struct PassMeta {
    std::string name;
    long catalog = -1;       // -1: none
    MagSource mag_source = MagSource::none;
};

// The mark in front of a printed magnitude: a blank for a known standard
// magnitude, "~" for one estimated from a radar cross-section, "*" for none.
char mag_marker(MagSource s);

// A pass list. with_name: SEARCH's lines, the satellite's name in front.
// TEXT prints a header (title, then the column titles); CSV its header line;
// JSON nothing.
// t0, the window's first moment, is where a named zone's offset changes are
// counted from: TEXT prints a line naming the new one before the first pass
// after each change, unless offset_lines is false (a list not in time order).
// With doppler, each line gains the downlink's Doppler columns (PASSES with
// RADIO on), and the header their titles. extra, when given, names a column
// that each line gains at its very end (the TEXT title's last column, the
// CSV header's last field).
void pass_list_begin(const std::string &title, bool with_name, double t0 = NAN,
                     bool offset_lines = true, bool doppler = false, const char *extra = nullptr);
void pass_list_print(const Pass &p, const PassMeta &m, bool with_name,
                     const PassDoppler *doppler = nullptr);
// Writes a line put_pass_line wrote for the list, of a pass with that AOS
// moment and the zone's offset there: in TEXT, after a line naming a named
// zone's new offset when it differs from the last line's.
void pass_list_write(std::string_view line, double aos, double offset);
// Writes a stretch of a list's lines as one run of bytes, as pass_list_write
// writes each of them: its marks say where the zone's offset changes. With
// flush, what is buffered goes out at once.
void pass_list_write_chunk(const SearchChunk &c, bool flush = false);

// How a pass list's lines are written, as a value that any thread may use:
// the form, the name in front, and the zone's offsets over the list's window.
struct PassLineForm {
    Format fmt = Format::Text;
    bool with_name = false;
    ZoneOffsets zone;
};
// The current FORMAT and zone, for the passes of the window [t0, t1] (moments).
PassLineForm pass_line_form(bool with_name, double t0, double t1);
// The bytes a pass line or a RUN record may take, at most, for a name of
// name_len bytes.
size_t pass_line_max(size_t name_len);
// The line of pass p as the list prints it (no offset line), into out;
// returns the end of what it wrote. With doppler, the line ends in its
// columns.
char *put_pass_line(char *out, const PassLineForm &form, const Pass &p, std::string_view name,
                    long catalog, MagSource source, const PassDoppler *doppler = nullptr);
// Ends a list: the records are flushed, so that they stand before any later line.
void pass_list_end();

// RUN's rows as records (CSV or JSON): the CSV header before each table,
// then one record for each row the table would print, from the row values
// of the reduction just made (row_reduction) at moment t, whose local date
// and time in the table are day (Julian day number) and min, and the links
// at that moment.
void run_records_begin();
void run_record(const PassMeta &m, double t, int32_t day, double min, double magbias,
                const Link &link);

// RUN's TEXT table in the radio layout (RADIO on): its column titles, and
// the row at local minutes min of the row values just reduced (azel) with
// the links.
void radio_table_header();
void radio_row(double min, const Link &link);

// A search's lines in a list's form, written by its workers.
class PassLineWriter : public LineWriter {
public:
    explicit PassLineWriter(PassLineForm form) : form_(std::move(form)) {}
    size_t room(size_t name_len) const override { return pass_line_max(name_len); }
    char *put(char *out, const SearchHit &h, double &offset) const override
    {
        offset = form_.zone.at(h.pass.aos.t);
        return put_pass_line(out, form_, h.pass, h.name, h.catalog, h.mag_source);
    }

private:
    PassLineForm form_;
};

// Writes a CSV header line to f, unless the stream's last one was the same.
void csv_header_once(const std::string &header, FILE *f);

// SUN or MOON under PRECISE, when records are chosen: the body's place seen
// from the site at moment t, unrounded (degrees, km); CSV's header line
// before the first of a run of them.
void body_record(const char *body, double t, const BodySky &v);
