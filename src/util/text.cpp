// Times, angles and text helpers: <time> arguments, hhmm:ss texts,
// sexagesimal parts, upper-casing, zero padding and number arguments.
#include "util/util.h"
#include "util/format.h"

#include <charconv>
#include <climits>
#include <cmath>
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

Dms dms;
char timbuf[time_len_max + 1];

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
    degdms_to(dms, mode, value);
    return dms;
}

const char *timstr(double minutes)
{
    *put_time(timbuf, minutes) = '\0';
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
    char buf[offset_len_max];
    return std::string(buf, put_offset(buf, minutes));
}
