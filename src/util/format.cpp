// Text forms of numbers, times, dates and angles into the caller's buffer,
// with hand-written digit paths: a RUN row and a pass list line are built
// from these many times a second, where printf's parsing of its format and
// its locale cost more than the digits.
#include "util/format.h"

#include "velmor.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// degdms mode table: units of the last part per unit, and the rounding step.
constexpr int dms_scale[5] = {1, 6, 60, 360, 3600};
constexpr int dms_step[5] = {1, 10, 1, 10, 1};

// Largest rounded count (in last-part units) that is split in integers;
// above it the magnitude is far beyond any time or angle and is split in
// double, where its fraction no longer matters.
constexpr double dms_int_limit = 9.0e17;

constexpr double pow10[fixed_prec_max + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
constexpr unsigned long long pow10i[fixed_prec_max + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Largest scaled magnitude put_fixed rounds itself: below it the scaled
// product is off by at most 1/64 and every candidate's midpoint is exact.
constexpr double fixed_direct_limit = 0x1p48;

// Decimal digits of n.
int digit_count(unsigned long long n)
{
    int k = 1;
    for (unsigned long long t = 10; k < 20 && n >= t; t *= 10)
        k++;
    return k;
}

constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324"
                               "25262728293031323334353637383940414243444546474849"
                               "50515253545556575859606162636465666768697071727374"
                               "75767778798081828384858687888990919293949596979899";

// The digits of n, two at a time, backward from e; returns their start.
template <class U>
char *put_digits_back(char *e, U n)
{
    while (n >= 100) {
        unsigned r = (unsigned)(n % 100);
        n /= 100;
        e -= 2;
        memcpy(e, digit_pairs + 2 * r, 2);
    }
    if (n >= 10) {
        e -= 2;
        memcpy(e, digit_pairs + 2 * n, 2);
    } else {
        *--e = (char)('0' + n);
    }
    return e;
}

// n in decimal with leading zeros to width digits (none: no padding).
char *put_zeros(char *p, unsigned long long n, int width = 1)
{
    int k = digit_count(n);
    for (; width > k; width--)
        *p++ = '0';
    // 32-bit division is the quicker where it serves.
    if (n <= 0xffffffffu)
        put_digits_back(p + k, (uint32_t)n);
    else
        put_digits_back(p + k, n);
    return p + k;
}

char *put_unsigned(char *p, unsigned long long n)
{
    return put_zeros(p, n);
}

// n < 100 as two digits.
char *put_two(char *p, unsigned n)
{
    memcpy(p, digit_pairs + 2 * n, 2);
    return p + 2;
}

// Blanks before a text of len characters in a field of width: as a few
// stores, not as the call to memset a plain loop compiles to, since fields
// are narrow and a row has a dozen.
char *put_pad(char *p, long len, int width)
{
    long n = width - len;
    if (n <= 0)
        return p;
    for (; n >= 4; n -= 4, p += 4)
        memcpy(p, "    ", 4);
    if (n & 2) {
        memcpy(p, "  ", 2);
        p += 2;
    }
    if (n & 1)
        *p++ = ' ';
    return p;
}

// A terminated text of n in decimal, with a leading minus when negative is set.
void set_decimal(char *dst, unsigned long long n, bool negative)
{
    if (negative)
        *dst++ = '-';
    *put_unsigned(dst, n) = '\0';
}

// "%04d" of a year: the sign counts in the width.
char *put_year(char *p, int y)
{
    if (y < 0) {
        *p++ = '-';
        return put_zeros(p, (unsigned long long)-(long long)y, 3);
    }
    return put_zeros(p, (unsigned long long)y, 4);
}

// degdms's rounding for one mode, whose divisors are then constants: the
// sign of value (0 when not finite), its whole units, and the count n of
// last-part units below one unit; false when the rounded count is too large
// for integers.
template <int mode>
bool dms_count(double value, bool &negative, unsigned long long &units, long long &n)
{
    if (!std::isfinite(value))
        value = 0.0;   // nothing sensible to print; never show inf or nan
    negative = value < 0;
    constexpr int scale = dms_scale[mode];
    constexpr int step = dms_step[mode];
    constexpr long long per_unit = (long long)scale * step;
    const double rounded = std::fabs(value) * scale + 0.5;   // may be inf for huge values
    if (!(rounded < dms_int_limit))
        return false;
    long long all = (long long)rounded * step;
    units = (unsigned long long)(all / per_unit);
    n = all % per_unit;
    return true;
}

template <int mode>
void dms_split(Dms &d, double value)
{
    bool negative;
    unsigned long long units;
    long long n;
    if (dms_count<mode>(value, negative, units, n)) {
        set_decimal(d.units, units, negative);
    } else {
        // The whole units are exact in double; round only the fraction.
        constexpr int scale = dms_scale[mode];
        constexpr int step = dms_step[mode];
        const double a = std::fabs(value);
        double whole = std::floor(a);
        n = (long long)((a - whole) * scale + 0.5) * step;
        if (n >= (long long)scale * step) {
            whole += 1.0;
            n = 0;
        }
        char *u = d.units;
        if (negative)
            *u++ = '-';
        *std::to_chars(u, d.units + dms_units_max, whole, std::chars_format::fixed, 0).ptr = '\0';
    }
    if (mode >= 3) {
        set_decimal(d.sec, (unsigned long long)(n % 60), false);
        n /= 60;
    }
    if (mode >= 1)
        set_decimal(d.min, (unsigned long long)(n % 60), false);
}

template <int mode>
char *units_min(char *p, double value, int units_width, char sep, int min_width)
{
    bool negative;
    unsigned long long units;
    long long n;
    if (!dms_count<mode>(value, negative, units, n)) {
        Dms d;
        dms_split<mode>(d, value);
        p = put_right(p, d.units, units_width);
        *p++ = sep;
        return put_right(p, d.min, min_width);
    }
    p = put_pad(p, negative + digit_count(units), units_width);
    if (negative)
        *p++ = '-';
    p = put_unsigned(p, units);
    *p++ = sep;
    if (mode >= 3)
        n /= 60;
    unsigned min = (unsigned)(n % 60);
    p = put_pad(p, digit_count(min), min_width);
    return put_unsigned(p, min);
}

// Length of the valid UTF-8 sequence at the start of s (1 to 4), or 0.
int utf8_len(std::string_view s)
{
    auto b = [&s](size_t i) { return (unsigned char)s[i]; };
    int n = b(0) < 0x80 ? 1 : (b(0) >> 5) == 6 ? 2 : (b(0) >> 4) == 14 ? 3 : (b(0) >> 3) == 30 ? 4 : 0;
    if ((size_t)n > s.size())
        return 0;
    for (int i = 1; i < n; i++)
        if ((b(i) >> 6) != 2)
            return 0;
    return n;
}

} // namespace

char *put_int(char *p, long long v, int width)
{
    unsigned long long n = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    p = put_pad(p, digit_count(n) + (v < 0), width);
    if (v < 0)
        *p++ = '-';
    return put_unsigned(p, n);
}

char *put_fixed(char *p, double x, int prec, int width)
{
    if (prec < 0)
        prec = 0;
    if (prec > fixed_prec_max)
        prec = fixed_prec_max;
    const double a = std::fabs(x);
    const double y = a * pow10[prec];
    if (!(y < fixed_direct_limit)) {
        // Beyond the direct path, and inf and nan: the library's exact form.
        char text[fixed_len_max];
        char *e = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, prec).ptr;
        return put_right(p, std::string_view(text, (size_t)(e - text)), width);
    }
    // y is within 1/64 of the exact a * 10^prec, so the result is m or m + 1:
    // the sign of the exact difference from their midpoint decides (one
    // rounding in fma keeps it), and an exact tie goes to the even one.
    auto m = (unsigned long long)y;
    const double mid = (double)m + 0.5;
    // Mostly y lies farther from the midpoint than its own rounding error
    // (half a unit in its last place), and decides alone.
    double d = y - mid;
    if (!(std::fabs(d) > y * 0x1p-52))
        d = std::fma(a, pow10[prec], -mid);
    if (d > 0 || (d == 0 && (m & 1)))
        m++;
    const bool minus = std::signbit(x);
    // The tables' precision has constant divisors.
    unsigned long long whole = prec == 1 ? m / 10 : m / pow10i[prec];
    unsigned long long frac = prec == 1 ? m % 10 : m % pow10i[prec];
    p = put_pad(p, minus + digit_count(whole) + (prec > 0) + prec, width);
    if (minus)
        *p++ = '-';
    p = put_unsigned(p, whole);
    if (prec > 0) {
        *p++ = '.';
        p = put_zeros(p, frac, prec);
    }
    return p;
}

char *put_right(char *p, std::string_view s, int width)
{
    p = put_pad(p, (long)s.size(), width);
    for (char c : s)
        *p++ = c;
    return p;
}

char *put_left(char *p, std::string_view s, int width)
{
    for (char c : s)
        *p++ = c;
    return put_pad(p, (long)s.size(), width);
}

void degdms_to(Dms &d, int mode, double value)
{
    switch (mode) {
    case 1:
        dms_split<1>(d, value);
        break;
    case 2:
        dms_split<2>(d, value);
        break;
    case 3:
        dms_split<3>(d, value);
        break;
    case 4:
        dms_split<4>(d, value);
        break;
    default:
        dms_split<0>(d, value);
    }
}

char *put_units_min(char *p, int mode, double value, int units_width, char sep, int min_width)
{
    switch (mode) {
    case 1:
        return units_min<1>(p, value, units_width, sep, min_width);
    case 3:
        return units_min<3>(p, value, units_width, sep, min_width);
    case 4:
        return units_min<4>(p, value, units_width, sep, min_width);
    default:
        return units_min<2>(p, value, units_width, sep, min_width);
    }
}

char *put_time(char *p, double minutes)
{
    if (minutes < 0)
        *p++ = '-';
    // As degdms splits the hours, in integers while they fit.
    double a = std::fabs(minutes) / 60.0;
    if (!std::isfinite(a))
        a = 0.0;
    const double rounded = a * 3600 + 0.5;
    if (rounded < dms_int_limit) {
        auto all = (unsigned long long)rounded;   // seconds
        p = put_zeros(p, all / 3600, 2);
        p = put_two(p, (unsigned)(all / 60 % 60));
        *p++ = ':';
        return put_two(p, (unsigned)(all % 60));
    }
    Dms d;
    degdms_to(d, 4, a);
    auto two = [&p](const char *part) {
        if (!part[1])
            *p++ = '0';
        while (*part)
            *p++ = *part++;
    };
    size_t hlen = strlen(d.units);
    memcpy(p, d.units, hlen);
    p += hlen;
    two(d.min);
    *p++ = ':';
    two(d.sec);
    return p;
}

char *put_date(char *p, int32_t jd)
{
    int year, month, day;
    jddate(jd, year, month, day);
    p = put_int(p, year);
    *p++ = ' ';
    memcpy(p, month_name(month), 3);
    p += 3;
    *p++ = ' ';
    return put_int(p, day);
}

char *put_offset(char *p, double minutes)
{
    long s = std::lround(std::fabs(minutes) * 60);
    *p++ = minutes < 0 ? '-' : '+';
    p = put_zeros(p, (unsigned long)s / 3600, 2);
    p = put_two(p, (unsigned)((unsigned long)s / 60 % 60));
    if (s % 60) {
        *p++ = ':';
        p = put_two(p, (unsigned)((unsigned long)s % 60));
    }
    return p;
}

namespace {

// The days a Julian day number holds, one spared at each end for a zone's
// offset and the rounding.
constexpr double first_day = (double)INT32_MIN + 1, last_day = (double)INT32_MAX - 1;

} // namespace

Civil civil_time(double t, double offset, double unit)
{
    double local = std::round((t + offset) / unit) * unit;
    double d = std::floor((local + 720.0) / xmnpda);
    if (!(d >= first_day && d <= last_day)) {
        // Not a day that can be written: the nearest that can, at midnight.
        d = d > 0 ? last_day : first_day;
        return {(int32_t)d, 0.0};
    }
    return {(int32_t)d, local + 720.0 - d * xmnpda};
}

bool civil_in_range(double t)
{
    double d = std::floor((t + 720.0) / xmnpda);
    return d >= first_day && d <= last_day;
}

char *put_iso(char *p, double t)
{
    Civil c = civil_time(t, 0, 1.0 / 600);
    p = put_iso_date(p, c.day);
    long tenths = std::lround(c.min * 600);
    tenths = tenths < 0 ? 0 : tenths > 863999 ? 863999 : tenths;
    *p++ = 'T';
    p = put_two(p, (unsigned)(tenths / 36000));
    *p++ = ':';
    p = put_two(p, (unsigned)(tenths / 600 % 60));
    *p++ = ':';
    p = put_two(p, (unsigned)(tenths / 10 % 60));
    *p++ = '.';
    *p++ = (char)('0' + tenths % 10);
    *p++ = 'Z';
    return p;
}

char *put_iso_date(char *p, int32_t jd)
{
    int y, m, d;
    jddate(jd, y, m, d);
    p = put_year(p, y);
    *p++ = '-';
    p = put_two(p, (unsigned)(m + 1));
    *p++ = '-';
    return put_two(p, (unsigned)d);
}

char *put_clock(char *p, double min)
{
    long sec = std::lround(min * 60);
    sec = sec < 0 ? 0 : sec > 86399 ? 86399 : sec;
    p = put_two(p, (unsigned)(sec / 3600));
    *p++ = ':';
    p = put_two(p, (unsigned)(sec / 60 % 60));
    *p++ = ':';
    return put_two(p, (unsigned)(sec % 60));
}

char *put_csv_text(char *p, std::string_view s)
{
    if (s.find_first_of(",\"\r\n") == std::string_view::npos)
        return put_left(p, s.substr(0, s.find('\0')), 0);
    *p++ = '"';
    for (char c : s) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

char *put_json_text(char *p, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    s = s.substr(0, s.find('\0'));
    *p++ = '"';
    while (!s.empty()) {
        auto c = (unsigned char)s[0];
        int n = utf8_len(s);
        if (n == 0) {
            p = put_left(p, "\\ufffd", 0);
            n = 1;
        } else if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = (char)c;
        } else if (c < 0x20) {
            p = put_left(p, "\\u00", 0);
            *p++ = hex[c >> 4];
            *p++ = hex[c & 15];
        } else {
            p = put_left(p, s.substr(0, (size_t)n), 0);
        }
        s.remove_prefix((size_t)n);
    }
    *p++ = '"';
    return p;
}
