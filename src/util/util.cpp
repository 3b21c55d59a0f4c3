// STUB: replaced by the real implementation.
#include "util/util.h"
#include "velmor.h"
double atomin(char *) { return 0; }
const char *timstr(double) { return "0000:00"; }
// The static object is zero-filled once, so units, min and sec all read as empty strings, and the
// returned reference stays valid after the call.
const Dms &degdms(int, double) { static Dms d{}; return d; }
char *stoup(char *t) { return t; }
void zpad(char *d, const char *, int) { d[0] = 0; }
double number(const char *) { return 0; }
int integer(const char *) { return 0; }
int leap(int) { return 0; }
int32_t julday(int, int, int) { return 0; }
const char *jdstr(int32_t) { return ""; }
void tokjum(DateTime &r) { r = {}; }
double tokmin() { return 0; }
void reset_remembered_date() {}
