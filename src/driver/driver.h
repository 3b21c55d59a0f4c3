// The command interpreter: loop, tokenizer, command table and the commands
// of the run window, run settings, batch files and flow.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Program entry with the command line; never returns. Without arguments
// the banner, the start-up batch file VELMOR.BAT and the keyboard follow.
[[noreturn]] void velmor_main(int argc, char **argv);

// Test entry: runs command lines read from the file, without banner or
// start-up batch file, until its end or EXIT, and returns instead of
// ending the program. Failures return to the prompt as usual.
void run_script_for_test(FILE *in);

// Reads the next command line (batch file or keyboard), upper-cases it,
// splits it into tokens and points tokp at the first.
void tok();

// tok after the text shown printed on the prompt's line ("more"): the
// line editor draws its line from the start, so it shows the text again as
// part of its prompt.
void tok_after(const char *shown);

// The current argument token; fails with "%s: MISSING ARGUMENT\n" when the
// line has ended.
char *needarg();

// The token as typed, before upper-casing (a token of the current line;
// any other text is returned as it is).
const char *raw_text(const char *token);

// Prints one row of the pass table for the local minutes of the day.
void ephlin(double minutes);

// Command handlers.
void help();
void quit();
void setstp();
void setsta();
void setsto();
void setspn();
void setcen();
void run();
void setoff();
void setzon();
void setmag();
void setmb();
void all();
void merid();
void setdeep();
void ex();
void ret();
void repeat();
void skip();
void prtq();
void passes();
void setminel();
void settwil();
void visible();
void brighter();
void setfmt();
void search();
void setthr();
void magnitudes();
void setorder();
void fetch();
void setmaxage();
void find();
void tonight();
void show();
void transit();
void transits();
void transit_map();
void setbody();
void setnear();
void setradius();
// SHOW's line of the transit settings: "transits  BODY BOTH  NEAR 1.0  RADIUS 0 km".
std::string show_transit_line();
void setrot();
void setrig();
void track();

// What the tables of MAGNITUDES know (magcmd.cpp), for LOAD and NEXT; a
// search copies it for its workers.
class Magnitudes;
const Magnitudes &known_magnitudes();

// Command table entry.
struct Command {
    const char *keyword;
    void (*handler)();
};
extern const Command cmdtab[];

// For tests: the command table's keywords in table order, and the usage
// text that --help prints.
std::vector<std::string> command_keywords();
const char *usage_for_test();
