// Line editing and history for keyboard lines at a terminal.
#pragma once

#include <string>

// Where the editor takes its keys from: 1 with a byte in c, 0 at the end
// of input, -1 when the line is abandoned (Ctrl-C).
using EditKeys = int (*)(char &c);

// Starts the editor on standard input and output with the history kept in
// the file (none when empty), bounded; a failure to read it is silent.
// False when no editor can be had.
bool edit_open(const std::string &history_file, EditKeys keys);
// Reads one line after the prompt, with editing; a line that is not blank
// joins the history, which is saved at once (silently when it cannot be).
// 1: a line, in line without its line end; 0: end of input; -1: abandoned.
int edit_line(const char *prompt, std::string &line);
