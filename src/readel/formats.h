// Element data in the forms it is published in: the format of a file told
// from its content, catalog numbers in Alpha-5 form, and the OMM readers
// (CSV, KVN, XML, JSON), which all produce the same satellite records.
// Everything here is pure: values in, values out, no printing.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "readel/record.h"

// --- catalog numbers ---

// The catalog number of a five-column field: digits (blanks allowed in
// front), or Alpha-5, a letter for the leading two digits (A = 10 .. Z = 33,
// I and O unused) and four digits. -1 when the field is neither.
long alpha5_number(std::string_view field);
// A token that is a catalog number: 1 to 9 digits, or an Alpha-5 number.
// -1 when it is not.
long catalog_token(std::string_view token);

// --- CSV ---

// One CSV row from pos on, up to its line end outside quotes. A quoted field
// with doubled quotes is unquoted into store, whose elements never move.
// False, with pos at the end, when a quote is never closed.
bool csv_row(std::string_view t, size_t &pos, std::vector<std::string_view> &fields,
             std::deque<std::string> &store);

// --- format detection ---

// The text without the UTF-8 byte order mark in front, when it has one.
inline std::string_view skip_bom(std::string_view t)
{
    return t.substr(0, 3) == "\xEF\xBB\xBF" ? t.substr(3) : t;
}

enum class ElFormat { two_line, omm_csv, omm_kvn, omm_xml, omm_json };

// The format of an element file from its first bytes (a few kilobytes are
// plenty): XML and JSON by their first character, CSV by a header line of
// OMM keywords, KVN by a first "KEY = value" line; anything else two-line.
ElFormat detect_format(std::string_view head);

// --- OMM ---

// The OMM keywords that make a satellite record; others are passed over.
enum OmmKey {
    omm_object_name, omm_norad_cat_id, omm_epoch, omm_mean_motion, omm_eccentricity,
    omm_inclination, omm_ra_of_asc_node, omm_arg_of_pericenter, omm_mean_anomaly,
    omm_bstar, omm_mean_motion_dot, omm_mean_motion_ddot, omm_mean_element_theory,
    omm_ref_frame, omm_time_system, omm_nkeys
};

// The key of a keyword (exact, upper case); -1 for other keywords.
int omm_key(std::string_view keyword);

// One message's values as text, viewed in the document or in the reader's
// buffers. An empty value counts as not given.
struct OmmFields {
    std::string_view value[omm_nkeys];
    bool given(int k) const { return !value[k].empty(); }
    void set(std::string_view keyword, std::string_view text)
    {
        int k = omm_key(keyword);
        if (k >= 0)
            value[k] = text;
    }
};

// What a reader made of a document.
struct OmmSets {
    std::vector<SatRecord> sets;        // in document order
    std::vector<std::string> cautions;  // one line each, with its new line
    unsigned refused = 0;               // not SGP4 mean elements in TEME, UTC
    unsigned skipped = 0;               // malformed
    std::string error;                  // not empty: the document is unreadable, why
};

// Adds a message as the next record of out, or a caution that refuses or
// skips it. Values are converted as the two-line fields are, at full precision.
void omm_add(const OmmFields &f, OmmSets &out);

// An ISO 8601 UTC date and time, "2026-12-21T12:00:00.000000" (or the day of
// the year, "2026-355T12:00:00"), with an optional "Z", to minutes since
// Julian date 0; false when the text is no such moment.
bool iso_epoch(std::string_view text, double &minutes);

OmmSets read_omm_csv(std::string_view text);
OmmSets read_omm_kvn(std::string_view text);
OmmSets read_omm_xml(std::string_view text);
OmmSets read_omm_json(std::string_view text);
// The reader of the format (not two_line).
OmmSets read_omm(ElFormat format, std::string_view text);

// --- the echo of a set ---

// The two element lines of a record, as a two-line set would carry its values
// (rounded to the columns), with correct check digits: 69 characters each.
struct TwoLines {
    char l1[70], l2[70];
};
TwoLines format_two_lines(const SatRecord &rec);
