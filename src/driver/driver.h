// The command interpreter: loop, tokenizer, command table and the commands
// of the run window, run settings, batch files and flow.
#pragma once

#include <cstdio>

// Program entry after the platform set-up; never returns.
[[noreturn]] void velmor_main();

// Test entry: runs command lines read from the file, without banner or
// start-up batch file, until its end or EXIT, and returns instead of
// ending the program. Failures return to the prompt as usual.
void run_script_for_test(FILE *in);

// Reads the next command line (batch file or keyboard), upper-cases it,
// splits it into tokens and points tokp at the first.
void tok();

// The current argument token; fails with "%s: MISSING ARGUMENT\n" when the
// line has ended.
char *needarg();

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

// Command table entry.
struct Command {
    const char *keyword;
    void (*handler)();
};
extern const Command cmdtab[];
