// STUB: replaced by the real implementation.
#include "readel/readel.h"
// getlin reads a line from a stream, while the other functions return a fixed value or their
// argument, or do nothing.
double elarg() { return 0; }
double epmin(char *) { return 0; }
void shiftel() {}
void aop() {}
void b() {}
void ein() {}
void epoc() {}
void inc() {}
void ma() {}
void mm() {}
void setnd() {}
void setndd() {}
void setnam() {}
void raan() {}
void setact() {}
void setnom() {}
void setlen() {}
int getlin(char *buf, int size, FILE *f)
{
    int c;
    while ((c = getc(f)) == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {}
    int n = 0;
    while (c != EOF && c != '\n') {
        // A full buffer does not stop the reading, so the next call starts on a new line. One
        // place is kept for the terminator.
        if (n < size - 1) buf[n++] = (char)c;
        c = getc(f);
    }
    buf[n] = 0;
    return n;
}
int getel() { return -1; }
void hfree() {}
int cksum(const char *) { return 0; }
void bltonul(char *) {}
char *skipnul(char *p) { return p; }
double degfld(char *) { return 0; }
double expfld(char *) { return 0; }
void opn() {}
void indx() {}
void load() {}
void next() {}
