// Element commands, NORAD epoch, time shift, element file and satellite index.
#pragma once

#include <cstdio>

// --- element commands ---
double elarg();              // sets iflag, returns the argument token as a number
double epmin(char *text);    // NORAD epoch yyddd.dddd to minutes since JD 0, UT
void shiftel();              // ACTUAL / NOMINAL time shift

void aop();
void b();
void ein();
void epoc();
void inc();
void ma();
void mm();
void setnd();
void setndd();
void setnam();
void raan();
void setact();
void setnom();
void setlen();

// --- element file ---
// Reads one line, skipping leading white space and blank lines; stores at
// most size-1 characters and drops the rest. Returns the count, 0 at end of file.
int getlin(char *buf, int size, FILE *f);
int getel();                 // reads one set at the file position; 0 ok, -1 failure
void hfree();                // releases the satellite index
int cksum(const char *line); // 0 when the check digit in column 69 matches
void bltonul(char *line);
char *skipnul(char *p);
double degfld(char *p);
double expfld(char *p);

void opn();                  // OPEN
void indx();                 // INDEX
void load();                 // LOAD
void next();                 // NEXT
