/*
 * Defines the state and constants that modules share through velmor.h, whose extern declarations
 * give the const objects external linkage. Variables without an initialiser start at zero, so xno
 * reads as no elements and magsrc as none.
 */
#include "velmor.h"
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

const double pi = 3.141592653589793;
const double twopi = 6.283185307179586;
const double de2ra = 0.0174532925199433;
const double ra2de = 57.29577951308232;
const double xmnpda = 1440.0;

const double xke = 0.0743669161;
const double xkmper = 6378.135;
const double xj2 = 0.001082616;
const double ck2 = 0.000541308;
double xj3;
double xj4;
const double ck4 = 6.2098875e-07;
const double qoms2t = 1.88027916e-09;
const double s = 1.01222928;
const double e6a = 1.0e-6;
const double tothrd = 0.6666666666666667;

const char vers[] = "1992 Jan 4";
const char version[] = "4.0";

double epoch, xmo, xnodeo, omegao, eo, xincl, xno, xndt2o, xndd6o, bstar;
char name[23];
int iflag;

double tzone, toffs;
char aflag;
char gflag = 1;
double abmag;
char mflag;
MagSource magsrc;
float magbias;

double sat[3];
double ds50;

double azel[3], radec[3];
int16_t phase;
double apmag;
int16_t elsusa;
double latlon[3];

char **tokp;
const char *fail_place;

void fail(const char *fmt, ...)
{
    // Flushed first, so that earlier output comes before the message even when that goes to
    // standard error.
    con_flush();
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        if (fail_place) {
            fprintf(stderr, "%s: ", fail_place);
            vfprintf(stderr, fmt, ap);
        } else {
            vprintf(fmt, ap);
        }
        va_end(ap);
    }
    // fail(nullptr) prints nothing and throws message = false, so the catcher can tell a quiet
    // return from a failed command.
    throw Reset{fmt != nullptr};
}
