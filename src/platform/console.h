// The console: terminal modes, key polling, screen clearing, line input.
#pragma once

#include <cstdio>
#include <string>

// Sets the terminal up for running commands (when standard input is one)
// and arranges for its modes to be restored on every way out.
void con_init();
// Standard output without a lock around every call: the program has one
// thread, and a table row is nine printf calls. Part of con_init.
void con_fast_stdout();
// Restores the terminal modes found at start.
void con_restore();
// The program's end: every stream written out (a lead byte held by the
// terminal filter too), the terminal restored, then the process ends with
// status, without running destructors or exit handlers. Builds with
// AddressSanitizer or LeakSanitizer end through exit instead, so that they
// see every leak.
[[noreturn]] void con_end(int status);
// Clears the screen when standard output is a terminal.
void con_clear();
// True when a key is pending; the key is read and discarded. Cheap enough
// to call at every RUN step. Never consumes input when stdin is no terminal.
bool con_keyhit();
// The same, asking the terminal at once: the poll before each command.
bool con_keyhit_now();
// Reads one character of a keyboard line (line mode with echo while
// reading); EOF at the end of input, con_intr when Ctrl-C abandons the line.
int con_getc();
constexpr int con_intr = -2;
// Called before reading a keyboard line (prompt included) and after it.
void con_line_begin();
void con_line_end();
// Line editing with history: on when standard input and output are both
// terminals. con_edit_line prints the prompt and reads one line with
// editing, between con_line_begin and con_line_end: 1 with the line (no
// line end), EOF at the end of input, con_intr when Ctrl-C abandons it.
bool con_editing();
// Returns the cursor to the start of the line, before the editor draws its
// prompt over text already shown there.
void con_line_restart();
int con_edit_line(const char *prompt, std::string &line);
// Prints a keyboard prompt. At a terminal it is shown at once. Through a
// pipe it is held unwritten until the line's first output or the next
// prompt, so that a FORMAT at the line's start carries it over to the
// stream that messages then use.
void con_prompt(const char *prompt);
// Output begins that the held prompt must precede where it stands.
void con_prompt_release();
// Records mode: while on, everything printed to standard output goes to
// standard error, and the returned stream writes to the real standard
// output, which then carries only the records. Off gives stdout back.
FILE *con_records(bool on);
// Writes out what the records and standard output hold, in that order:
// before a message, before input is read, on an abort. At a terminal whose
// keys are polled, con_keyhit also calls it at least every 100 ms.
void con_flush();
// Before a record is written: messages standing in standard output since
// the last record are written out, after the records before them, so that
// the two streams keep their order.
void con_record_next();
// A status line while a long command works (at most one line): shown in
// place of the last one, and erased by con_status(nullptr). Nothing at all
// unless standard output is a terminal.
void con_status(const char *text);
// Whether a key can stop a command: standard input is a terminal.
bool con_keyboard();
// Whether standard input and output are both terminals: a live view may
// redraw the screen.
bool con_interactive();
// A live view's screen: text, lines that end in new lines, drawn from the
// top left over the last one, with the rest of each line and the screen
// below erased. The text passes the filter; the moves are the console's.
void con_screen(const std::string &text);
