// Precession from the element epoch to the precession epoch: a uniform turn
// of the equinox along a fixed ecliptic, and the command PRECESS.
#include "astro/astro.h"
#include "astro/astro_detail.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>

namespace {

constexpr double prate = -4.65e-10;   // minus the precession in longitude, radians per minute

double pepoch = j2000;   // minutes since JD 0, UT
Matrix3 premat;                 // built by inpre

} // namespace

const Matrix3 &precession_matrix()
{
    return premat;
}

double precession_epoch()
{
    return pepoch;
}

// Each row: equatorial -> ecliptic, turned about the ecliptic pole by
// (to - from) times the rate, back to equatorial.
void precession_between(double from, double to, Matrix3 &m)
{
    double p = (to - from) * prate;
    double s = std::sin(p), c = std::cos(p);
    const Matrix3 toecl = {{1, 0, 0}, {0, coseps, -sineps}, {0, sineps, coseps}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            m[i][j] = toecl[i][j];
        rotz(m[i], s, c);
        ecleq(m[i]);
    }
}

void inpre()
{
    precession_between(epoch, pepoch, premat);
}

// PRECESS <date time>
void setep()
{
    pepoch = tokmin();
    inpre();
}
