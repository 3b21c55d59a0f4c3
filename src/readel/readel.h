// Element commands, NORAD epoch, time shift, element file and satellite index.
#pragma once

#include <cstdio>
#include <string>

// --- element commands ---
double elarg();              // sets iflag, returns the argument token as a number
double epmin(char *text);    // NORAD epoch yyddd.dddd to minutes since JD 0, UT
void shiftel();              // ACTUAL / NOMINAL time shift
double nominal_epoch();      // the set's own epoch, before any shift, minutes since JD 0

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
// It takes no lock on f: a stream is read by one thread at a time.
int getlin(char *buf, int size, FILE *f);
int getel();                 // reads one set at the file position; 0 ok, -1 failure
// True when the file holds an element file: at least one two-line set that
// LOAD would read, or an OMM document with at least one set it indexes
// without a caution. Reads f from its start and leaves it there.
bool is_element_file(FILE *f);
void hfree();                // releases the satellite index
int cksum(const char *line); // 0 when the check digit in column 69 matches

// The fields of an element line are split by turning its blanks into
// fieldsep. The separator is not NUL, so the line's own terminator still
// marks its end and no field scan can run past it.
constexpr char fieldsep = '\x1f';
void bltonul(char *line);    // every blank becomes fieldsep
char *skipnul(char *p);      // steps over separators, never past the terminator
double degfld(char *p);      // number at skipnul(p), degrees to radians
double expfld(char *p);      // assumed-decimal field such as " 12345-3" (0.12345e-3)

void opn();                  // OPEN
// OPEN of exactly the file at path, named shown in messages.
void open_element_file(const std::string &path, const char *shown);
void indx();                 // INDEX
void load();                 // LOAD
void next();                 // NEXT
