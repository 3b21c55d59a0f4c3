// The ephemeris line: one row of the RUN table.
#include "driver/driver.h"
#include "output/output.h"
#include "util/format.h"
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

char *put_chars(char *p, const char *s)
{
    while (*s)
        *p++ = *s++;
    return p;
}

// The longest row: every field at its longest, with the text between them.
constexpr size_t row_len_max = time_len_max + 2 * int_len_max + (dms_units_max + 2)
                               + (dms_units_max + 2) + 3 * int_len_max + int_len_max
                               + 3 * fixed_len_max + 64;

} // namespace

// The row in the formats "%s %3d%3d  ", "%2sh%2sm ", "%3s %2s'  ", "%5ld %3d ",
// " %3d  ", "%c%4.1f  ", "%5ld ", "%4.1f%c ", "%5.1f%c\n", built in one
// buffer and written with one call.
void ephlin(double minutes)
{
    char row[row_len_max];
    char *p = put_time(row, minutes);
    *p++ = ' ';
    p = put_int(p, round_away(azel[0] * ra2de), 3);
    p = put_int(p, round_away(azel[1] * ra2de), 3);
    p = put_chars(p, "  ");
    p = put_units_min(p, 2, radec[0] / twopi * 24.0, 2, 'h', 2);   // hours
    p = put_chars(p, "m ");
    p = put_units_min(p, 1, radec[1] * ra2de, 3, ' ', 2);         // degrees
    p = put_chars(p, "'  ");
    p = put_int(p, trunc_km(radec[2]), 5);
    *p++ = ' ';
    p = put_int(p, elsusa, 3);
    p = put_chars(p, "  ");
    p = put_int(p, phase, 3);
    p = put_chars(p, "  ");
    *p++ = mag_marker(magsrc);
    p = put_fixed(p, magbias + apmag, 1, 4);
    p = put_chars(p, "  ");
    p = put_int(p, trunc_km(latlon[2]), 5);
    *p++ = ' ';
    p = put_fixed(p, std::fabs(latlon[1] * ra2de), 1, 4);
    *p++ = latlon[1] < 0 ? 'S' : 'N';
    *p++ = ' ';
    p = put_fixed(p, std::fabs(latlon[0] * ra2de), 1, 5);
    *p++ = latlon[0] < 0 ? 'W' : 'E';
    *p++ = '\n';
    fwrite(row, 1, (size_t)(p - row), stdout);
}
