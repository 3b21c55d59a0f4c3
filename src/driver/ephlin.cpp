// The ephemeris line: one row of the RUN table.
#include "driver/driver.h"
#include "output/output.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>

namespace {

// Earth radii to whole kilometres, truncated toward zero; a value past the
// range of long is held at its end.
long trunc_km(double er)
{
    double km = er * xkmper;
    if (km >= 9.2e18)
        return 9200000000000000000L;
    if (km <= -9.2e18)
        return -9200000000000000000L;
    return (long)km;
}

} // namespace

void ephlin(double minutes)
{
    printf("%s %3d%3d  ", timstr(minutes), round_away(azel[0] * ra2de), round_away(azel[1] * ra2de));
    const Dms &ra = degdms(2, radec[0] / twopi * 24.0);   // hours
    printf("%2sh%2sm ", ra.units, ra.min);
    const Dms &dec = degdms(1, radec[1] * ra2de);         // degrees
    printf("%3s %2s'  ", dec.units, dec.min);
    printf("%5ld %3d ", trunc_km(radec[2]), elsusa);
    printf(" %3d  ", phase);
    printf("%c%4.1f  ", mag_marker(magsrc), magbias + apmag);
    printf("%5ld ", trunc_km(latlon[2]));
    printf("%4.1f%c ", std::fabs(latlon[1] * ra2de), latlon[1] < 0 ? 'S' : 'N');
    printf("%5.1f%c\n", std::fabs(latlon[0] * ra2de), latlon[0] < 0 ? 'W' : 'E');
}
