// State shared between the files of the command interpreter.
#pragma once

// Run parameters (run.cpp).
extern double tstep;   // STEP, minutes
extern bool pflag;     // the last RUN printed at least one row

// Batch files (batch.cpp).
// Opens the start-up batch file: VELMOR.BAT when present (file null), or
// the file named, which says "CAN'T OPEN" when it cannot be opened.
void batch_startup(const char *file);
bool batch_active();            // lines come from the batch file
void batch_off();               // back to the keyboard; the file stays open
// Reads the next batch line into buf (at most size-1 characters) and echoes
// it; at the end of the file prints "end of batch file", closes it and fails.
void batch_line(char *buf, int size);

// The token list of the current line, with a spare slot before entry 0 so
// that a handler may step tokp back before the line's first token.
char **line_start();
