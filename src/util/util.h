// Dates, times, angles and text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// --- characters and rounding ---

// White space of command and element lines: blank, tab, CR, LF, VT, FF.
inline bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without white space at either end.
inline std::string_view trim_space(std::string_view t)
{
    while (!t.empty() && is_space((unsigned char)t.front()))
        t.remove_prefix(1);
    while (!t.empty() && is_space((unsigned char)t.back()))
        t.remove_suffix(1);
    return t;
}

inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Rounds half away from zero to a whole number: 12.5 gives 13, -1.5 gives -2.
inline int round_away(double x)
{
    return (int)(x < 0 ? x - 0.5 : x + 0.5);
}

// --- times, angles, text ---
// timstr, degdms, jdstr and offset_text are the design's forms; util/format.h
// has their pure forms, which write into the caller's buffer.

// <time> text hhmm:ss.sss to minutes; cuts the text at its colon.
double atomin(char *text);
// Minutes as [-]hhmm:ss, rounded to the second. Own buffer, overwritten by the next call.
const char *timstr(double minutes);

// Texts produced by degdms: whole units (signed), minutes, seconds.
struct Dms {
    char units[320];
    char min[4];
    char sec[4];
};
// Splits |value| into units, minutes, seconds rounded as the mode says (0..4).
// Own buffer, overwritten by the next call; parts the mode does not produce keep their text.
const Dms &degdms(int mode, double value);

// A zone offset of minutes as [-+]hhmm, with :ss when it has seconds.
std::string offset_text(double minutes);
char *stoup(char *text);                              // upper-case ASCII letters in place
void zpad(char *dst, const char *src, int size);      // right-justify with zeros to size-1 chars

// Decimal number (integer, fixed point, exponential) at the start of the text;
// anything else, hexadecimal, inf/nan and non-finite values give 0.
double number(const char *text);
// Decimal integer (optional sign, digits) at the start of the text, clamped to int; else 0.
int integer(const char *text);

// --- calendar ---

struct DateTime {
    int32_t day;   // Julian day number of the local civil date
    double min;    // minutes after local midnight
};

int leap(int year);
int32_t julday(int year, int month, int day);   // month index 0..11
const char *jdstr(int32_t jd);                  // "1992 JAN 4"; own buffer
const char *month_name(int month);              // "JAN" for month index 0..11
// The civil date of a Julian day number: year (historical: no year 0),
// month index 0..11, day of the month.
void jddate(int32_t jd, int &year, int &month, int &day);
// Makes the civil date of day the remembered date of <date time> reading.
void remember_date(int32_t day);

// Reads a <date time> from the tokens at tokp; leaves tokp on its time token.
// NOW stands for the clock's moment, to the second, and makes today the
// remembered date.
void tokjum(DateTime &result);
// tokjum, converted to minutes since Julian date 0, UT, in the zone set.
double tokmin();

// Test hook: clears the remembered date.
void reset_remembered_date();
