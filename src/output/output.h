// Output forms. FORMAT chooses how pass lists (and later RUN's rows) are
// written: the TEXT table, or CSV / JSON records. It changes how results are
// written, never what is computed.
#pragma once

#include <cstdio>
#include <string>

#include "passes/passes.h"

enum class Format { Text, Csv, Json };

Format output_format();
// FORMAT TEXT | CSV | JSON. While records are chosen, standard output carries
// only the records; every other line goes to standard error.
void setfmt();

// Where records and tables go (the real standard output).
FILE *record_out();

// What a pass list line says of its satellite.
struct PassMeta {
    std::string name;
    long catalog = -1;       // -1: none
    bool mag_known = false;
};

// A pass list. with_name: SEARCH's lines, the satellite's name in front.
// TEXT prints a header (title, then the column titles); CSV its header line;
// JSON nothing.
void pass_list_begin(const std::string &title, bool with_name);
void pass_list_print(const Pass &p, const PassMeta &m, bool with_name);
// Ends a list: the records are flushed, so that they stand before any later line.
void pass_list_end();
