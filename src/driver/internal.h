// State shared between the files of the command interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Run parameters (run.cpp).
extern double tstep;   // STEP, minutes
extern bool pflag;     // the last RUN (or pass list) printed at least one row

// The run window as RUN resolves it from the window settings: uses up the
// settings given since the last run and keeps the mode. Fails with "STOP <
// START\n" and "NOT ENOUGH RUN PARAMETERS\n".
struct RunWindow {
    int32_t day;   // local calendar day of the first moment
    double min;    // its local minutes after midnight (may lie outside 0..1440)
    double t;      // the first moment, minutes since Julian date 0, UT
    double len;    // length, minutes
};
RunWindow take_window();
// Test hook: off, RUN takes the design's propagation and reduction at every
// step, also below the horizon (on at start).
void run_quick_for_test(bool on);
// Fails with "BAD RUN WINDOW\n" when the local minutes from w.min to last of
// w.day would leave the calendar's years.
void check_window_days(const RunWindow &w, double last);

// Batch files (batch.cpp).
// Opens the start-up files: the user's start-up file (none when empty),
// which runs first and quietly, then VELMOR.BAT when present (file null),
// or the file named, which says "CAN'T OPEN" when it cannot be opened.
void batch_startup(const char *file, const std::string &user_file);
bool batch_active();            // lines come from the batch file
// Back to the keyboard; the file stays open. The user's start-up file
// ends instead, and the start goes on.
void batch_off();
// Reads the next batch line into buf (at most size-1 characters) and echoes
// it; at the end of the file prints "end of batch file", closes it and fails.
// The user's start-up file is read without echo and ends without a word.
void batch_line(char *buf, int size);

// The most characters a command line may hold: more for one that begins
// with FETCH.
size_t line_limit(const char *line);

// The token list of the current line, with a spare slot before entry 0 so
// that a handler may step tokp back before the line's first token.
char **line_start();

// The pass rules of the settings (passcmd.cpp), MAGBIAS included.
struct PassRules;
PassRules current_rules();
// ORDER (passcmd.cpp).
enum class PassOrder;
PassOrder pass_order();

// THREADS (search_cmd.cpp): the workers of a catalog search.
unsigned search_threads();
