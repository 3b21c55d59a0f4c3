// Text forms of numbers, times, dates and angles that write into a buffer
// their caller owns. Each returns the end of what it wrote (no terminator),
// reads no program-wide state and holds none, so that any thread may
// format; each gives the bytes of the printf format or of the program-wide
// form named beside it. The buffer must hold the longest text named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/util.h"

// Longest texts: a long long; put_fixed's (a sign, the 309 digits of the
// largest double, the point and fixed_prec_max decimals); a whole-units
// part of degdms; put_time's (sign, hours, mm:ss).
constexpr size_t int_len_max = 20;
constexpr int fixed_prec_max = 6;
constexpr size_t fixed_len_max = 1 + 309 + 1 + fixed_prec_max;
constexpr size_t dms_units_max = sizeof(Dms::units) - 1;
constexpr size_t time_len_max = 1 + dms_units_max + 5;
constexpr size_t date_len_max = 2 * int_len_max + 5;   // "1992 JAN 4"
constexpr size_t offset_len_max = 1 + int_len_max + 5;

// "%*lld": v right-justified in width (at most max(width, int_len_max)).
char *put_int(char *p, long long v, int width = 0);
// "%*.*f" for prec 0 to fixed_prec_max: x rounded to prec decimals as
// printf rounds (the exact binary value, a tie to even), with printf's sign
// (-0.04 is -0.0), right-justified in width (at most max(width, fixed_len_max)).
char *put_fixed(char *p, double x, int prec, int width = 0);
// "%*s" and "%-*s": the text right- or left-justified in width.
char *put_right(char *p, std::string_view s, int width);
char *put_left(char *p, std::string_view s, int width);

// degdms into the caller's d: the parts the mode does not produce keep their text.
void degdms_to(Dms &d, int mode, double value);
// "%*s" sep "%*s" of the units and minutes texts of degdms(mode, value),
// mode 1 to 4 (at most max(units_width, dms_units_max) + 1 + max(min_width, 2)).
char *put_units_min(char *p, int mode, double value, int units_width, char sep, int min_width);
// timstr: [-]hhmm:ss, rounded to the second (at most time_len_max).
char *put_time(char *p, double minutes);
// jdstr: "1992 JAN 4".
char *put_date(char *p, int32_t jd);
// offset_text: [-+]hhmm, with :ss when the offset has seconds.
char *put_offset(char *p, double minutes);

// A moment's civil date and time at the given offset from UT (minutes),
// rounded to the unit (minutes). Its day must be one a Julian day number
// holds (civil_in_range); one beyond is taken as the nearest that is.
struct Civil {
    int32_t day;   // Julian day number of the date
    double min;    // minutes after midnight, 0 <= min < 1440
};
Civil civil_time(double t, double offset, double unit);
// True when the moment t (minutes since Julian date 0) falls on a day that
// a Julian day number holds, some 5.8 million years either way.
bool civil_in_range(double t);
// ISO 8601 UTC with tenths of a second: 2018-01-21T03:34:27.3Z.
char *put_iso(char *p, double t);
// yyyy-mm-dd of a Julian day number.
char *put_iso_date(char *p, int32_t jd);
// hh:mm:ss of minutes after midnight, rounded to the second, held within the day.
char *put_clock(char *p, double min);

// A record's name field as the record writers write it. CSV: as it is, up
// to a NUL, unless it holds a comma, a quote or a line end; then quoted, with
// each quote doubled (at most 2 * size + 2). JSON: a quoted string up to a
// NUL, with '"' and '\\' escaped, control characters as \u00xx and each
// byte that begins no valid UTF-8 sequence as \ufffd (at most 6 * size + 2).
char *put_csv_text(char *p, std::string_view s);
char *put_json_text(char *p, std::string_view s);
