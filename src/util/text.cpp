// Times, angles and text helpers: <time> arguments, hhmm:ss texts,
// sexagesimal parts, upper-casing, zero padding and number arguments.
#include "util/util.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The leading digits of a two-character field as a number; no digits give 0.
int field2(const char *p)
{
    int v = 0;
    for (int i = 0; i < 2 && is_digit(p[i]); i++)
        v = v * 10 + (p[i] - '0');
    return v;
}

// degdms mode table: units of the last part per unit, and the rounding step.
constexpr int dms_scale[5] = {1, 6, 60, 360, 3600};
constexpr int dms_step[5] = {1, 10, 1, 10, 1};

// Largest rounded count (in last-part units) that is split in integers;
// above it the magnitude is far beyond any time or angle and is split in
// double, where its fraction no longer matters.
constexpr double dms_int_limit = 9.0e17;

// Writes n >= 0 in decimal with a leading minus when negative is set;
// returns the end. RUN prints a row with three of these, so no printf.
char *put_decimal(char *p, unsigned long long n, bool negative)
{
    char rev[24];
    int k = 0;
    do {
        rev[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    if (negative)
        *p++ = '-';
    while (k)
        *p++ = rev[--k];
    *p = '\0';
    return p;
}

Dms dms;
char timbuf[sizeof dms.units + 8];   // sign, hours, mm, ':', ss, NUL

} // namespace

double atomin(char *text)
{
    double sign = 1.0;
    if (*text == '-') {
        sign = -1.0;
        text++;
    }
    double sec = 0.0;
    if (char *colon = strchr(text, ':')) {
        *colon = '\0';
        sec = number(colon + 1);
    }
    char hhmm[5];
    zpad(hhmm, text, sizeof hhmm);
    double h = field2(hhmm);
    double m = field2(hhmm + 2);
    return sign * (h * 60.0 + (m + sec / 60.0));
}

const Dms &degdms(int mode, double value)
{
    if (mode < 0 || mode > 4)
        mode = 0;
    if (!std::isfinite(value))
        value = 0.0;   // nothing sensible to print; never show inf or nan
    const bool negative = value < 0;
    const double a = std::fabs(value);
    const int scale = dms_scale[mode];
    const int step = dms_step[mode];
    const double rounded = a * scale + 0.5;   // may be inf for huge a

    // The whole units go to units; below them, n counts last-part units.
    const long long per_unit = (long long)scale * step;
    long long n;
    if (rounded < dms_int_limit) {
        long long all = (long long)rounded * step;
        put_decimal(dms.units, (unsigned long long)(all / per_unit), negative);
        n = all % per_unit;
    } else {
        // The whole units are exact in double; round only the fraction.
        double whole = std::floor(a);
        n = (long long)((a - whole) * scale + 0.5) * step;
        if (n >= per_unit) {
            whole += 1.0;
            n = 0;
        }
        snprintf(dms.units, sizeof dms.units, "%s%.0f", negative ? "-" : "", whole);
    }
    if (mode >= 3) {
        put_decimal(dms.sec, (unsigned long long)(n % 60), false);
        n /= 60;
    }
    if (mode >= 1)
        put_decimal(dms.min, (unsigned long long)(n % 60), false);
    return dms;
}

const char *timstr(double minutes)
{
    const Dms &d = degdms(4, std::fabs(minutes) / 60.0);
    // Hours of two digits at least (longer hours keep every digit), then
    // minutes and seconds of two digits each.
    char *p = timbuf;
    if (minutes < 0)
        *p++ = '-';
    size_t hlen = strlen(d.units);
    if (hlen < 2)
        *p++ = '0';
    memcpy(p, d.units, hlen);
    p += hlen;
    zpad(p, d.min, 3);
    p += 2;
    *p++ = ':';
    zpad(p, d.sec, 3);
    return timbuf;
}

char *stoup(char *text)
{
    for (char *p = text; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
    return text;
}

void zpad(char *dst, const char *src, int size)
{
    if (size < 1)
        return;
    const size_t width = (size_t)size - 1;
    const size_t len = strlen(src);
    if (len >= width) {
        memcpy(dst, src, width);
    } else {
        memset(dst, '0', width - len);
        memcpy(dst + (width - len), src, len);
    }
    dst[width] = '\0';
}

double number(const char *text)
{
    const char *p = text;
    while (is_space(*p))
        p++;
    if (*p == '+' || *p == '-')
        p++;
    // Only decimal notation: the text must begin with a digit or with a
    // point and a digit, and must not be a hexadecimal constant (whose
    // decimal reading, the leading 0, is 0 as well).
    if (!is_digit(*p) && !(*p == '.' && is_digit(p[1])))
        return 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0.0;
    // from_chars rounds as strtod does and is several times quicker (element
    // files are read by the tens of thousands of fields); out of range, the
    // C library decides as before.
    double v;
    std::from_chars_result r = std::from_chars(p, p + strlen(p), v, std::chars_format::general);
    if (r.ec == std::errc())
        return p > text && p[-1] == '-' ? -v : v;
    v = strtod(text, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

int integer(const char *text)
{
    const char *p = text;
    while (is_space(*p))
        p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    long long v = 0;
    for (; is_digit(*p); p++) {
        v = v * 10 + (*p - '0');
        if (v > (long long)INT_MAX + 1)
            v = (long long)INT_MAX + 1;   // keeps the clamp below exact
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

std::string offset_text(double minutes)
{
    long s = std::lround(std::fabs(minutes) * 60);
    char buf[48];
    if (s % 60)
        snprintf(buf, sizeof buf, "%c%02ld%02ld:%02ld", minutes < 0 ? '-' : '+', s / 3600,
                 s / 60 % 60, s % 60);
    else
        snprintf(buf, sizeof buf, "%c%02ld%02ld", minutes < 0 ? '-' : '+', s / 3600, s / 60 % 60);
    return buf;
}
