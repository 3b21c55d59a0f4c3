// Element commands, the NORAD epoch and the ACTUAL / NOMINAL time shift.
#include "readel/readel.h"
#include "readel/internal.h"
#include "astro/astro.h"
#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double omega_e = 0.00437527; // Earth's rotation rate, radians per minute

double nomepoch;  // epoch before any shift, minutes since JD 0, UT
double nomnode;   // node before any shift, radians
double tnom;      // NOMINAL time, minutes since JD 0, UT
double tact;      // ACTUAL time, minutes since JD 0, UT
int namlen = name_max;

} // namespace

int name_length()
{
    return namlen;
}

double nominal_epoch()
{
    return nomepoch;
}

void set_nominal(double epoch_min, double node_rad)
{
    nomepoch = epoch_min;
    nomnode = node_rad;
}

double elarg()
{
    const char *arg = needarg();
    iflag = 1;
    return number(arg);
}

// yy followed by the day of the year with its fraction; day 1.0 is 0h UT on
// 1 January. Years 57..99 are 19yy, 00..56 are 20yy.
double epmin(char *text)
{
    size_t len = strnlen(text, 3);
    double day = 0;
    if (len == 3) {
        const char *p = text + 2;
        while (*p == ' ' || *p == fieldsep)
            p++;
        day = number(p);
        text[2] = '\0';
    }
    int yy = integer(text);
    int year = yy >= 57 ? 1900 + yy : 2000 + yy;
    int32_t j = julday(year - 1, 11, 31);   // noon of 31 December before
    double t = (j + day - 0.5) * xmnpda;
    // A day too large for the time scale counts as no day, as a number
    // that is no finite value reads as 0.
    return std::isfinite(t) ? t : (j - 0.5) * xmnpda;
}

// Moves the nominal set by tact - tnom minutes and turns its node with the
// Earth, so that the ground track is the nominal one, shifted in time.
void shiftel()
{
    double d = tact - tnom;
    epoch = nomepoch + d;
    xnodeo = fmod2p(omega_e * d + nomnode);
    iflag = 1;
}

void aop() { omegao = elarg() * de2ra; }
void b() { bstar = elarg(); }
void ein() { eo = elarg(); }
void inc() { xincl = elarg() * de2ra; }
void ma() { xmo = elarg() * de2ra; }
void mm() { xno = elarg() * twopi / xmnpda; }
void setnd() { xndt2o = elarg() * twopi / (xmnpda * xmnpda); }
void setndd() { xndd6o = elarg() * twopi / (xmnpda * xmnpda * xmnpda); }

void raan()
{
    nomnode = xnodeo = elarg() * de2ra;
}

void epoc()
{
    char *arg = needarg();
    if (strnlen(arg, 3) < 3)
        fail("BAD EPOCH\n");
    nomepoch = epoch = epmin(arg);
    inpre();
}

void setnam()
{
    snprintf(name, sizeof name, "%s", needarg());
}

void setlen()
{
    int n = integer(needarg());
    namlen = n > name_max ? name_max : n < 1 ? 1 : n;
}

void setact()
{
    tact = tokmin();
    shiftel();
}

void setnom()
{
    tnom = tokmin();
    shiftel();
}
