// Calendar dates, Julian day numbers and <date time> arguments.
//
// The Gregorian calendar serves for every date, also before 1582. Years are
// numbered historically: there is no year 0 and -1 is 1 BC.
#include "util/util.h"
#include "util/format.h"

#include "platform/zone.h"
#include "velmor.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

struct Month {
    const char *name;
    int before;   // days before the month in a common year
};
constexpr Month months[12] = {
    {"JAN", 0},   {"FEB", 31},  {"MAR", 59},  {"APR", 90},  {"MAY", 120},
    {"JUN", 151}, {"JUL", 181}, {"AUG", 212}, {"SEP", 243}, {"OCT", 273},
    {"NOV", 304}, {"DEC", 334},
};

constexpr int32_t jd_year0 = 1721425;   // day number of 31 December 1 BC

// The remembered date: each <date time> stores the parts it gives and
// takes the others from here.
int dyear, dmonth, dday;   // dmonth is a month index 0..11

// Days before month index k (0..11) in the given year.
int days_before(int k, int year)
{
    return months[k].before + (k >= 2 ? leap(year) : 0);
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int month_index(const char *token)
{
    for (int m = 11; m >= 0; m--)
        if (strcmp(token, months[m].name) == 0)
            return m;
    return -1;
}

// The day number in 64 bits, so that absurd years cannot overflow.
long long day_number(int year, int month, int day)
{
    if (month < 0)
        month = 0;
    if (month > 11)
        month = 11;
    long long d = day;
    if (month > 1)
        d += leap(year);
    long long base;
    if (year >= 0) {
        long long s = (long long)year - 1;
        base = 365 * s + s / 4 - s / 100 + s / 400;
    } else {
        long long s = -(long long)year - 1;
        base = -(365 * s + 366 + s / 4 - s / 100 + s / 400);
    }
    return base + months[month].before + d + jd_year0;
}

} // namespace

int leap(int year)
{
    long long s = year < 0 ? (long long)year + 1 : year;   // astronomical year
    return (s % 4 == 0 && s % 100 != 0) || s % 400 == 0;
}

int32_t julday(int year, int month, int day)
{
    long long jd = day_number(year, month, day);
    if (jd > INT32_MAX)
        return INT32_MAX;
    if (jd < INT32_MIN)
        return INT32_MIN;
    return (int32_t)jd;
}

void jddate(int32_t jd, int &year, int &month, int &day)
{
    year = (int)std::trunc(((double)jd - jd_year0) / 365.2425);
    if (year >= 0)
        year++;
    long long d;   // day of the year, 1 for 1 January
    for (;;) {
        d = (long long)jd - day_number(year, 0, 0);
        if (d < 1) {
            year--;
            if (year == 0)
                year = -1;
        } else if (d > 365 + leap(year)) {
            year++;
            if (year == 0)
                year = 1;
        } else {
            break;
        }
    }
    int k = 1;
    while (k < 12 && d > days_before(k, year))
        k++;
    month = k - 1;
    day = (int)(d - days_before(month, year));
}

const char *month_name(int month)
{
    return months[month].name;
}

const char *jdstr(int32_t jd)
{
    static char buf[date_len_max + 1];
    *put_date(buf, jd) = '\0';
    return buf;
}

namespace {

// NOW: the clock's moment in the zone in force, to the second; it is
// also the remembered date.
DateTime now_local()
{
    double t = clock_now();
    // A zone's offset can reach beyond the calendar's days: no date then.
    if (!civil_in_range(t + zone_offset(t)))
        fail("BAD %s DATE\n", tokp[-1]);
    double local = t + zone_offset(t) + 720.0;   // minutes since the noon before day 0
    DateTime dt;
    dt.day = (int32_t)std::floor(local / xmnpda);
    dt.min = std::round((local - dt.day * xmnpda) * 60) / 60;
    remember_date(dt.day);
    return dt;
}

} // namespace

void remember_date(int32_t day)
{
    int y, m, d;
    jddate(day, y, m, d);
    dyear = y;
    dmonth = m;
    dday = d;
}

void tokjum(DateTime &result)
{
    if (*tokp && strcmp(*tokp, "NOW") == 0) {
        result = now_local();
        return;
    }
    // Find the form: the first token that begins with a letter is either
    // the month (first or second token) or the next command on the line.
    int k = 0;
    while (tokp[k] && !is_letter(tokp[k][0]))
        k++;
    int month = tokp[k] ? month_index(tokp[k]) : -1;
    int a;   // date tokens before the time
    if (month >= 0)
        a = (tokp[k + 1] && tokp[k + 2]) ? k + 2 : -1;   // day and time must follow
    else
        a = k - 1 <= 1 ? k - 1 : -1;   // numbers alone give no month
    if (a < 0 || a > 3)
        fail("BAD %s DATE\n", tokp[-1]);

    if (a == 3)
        dyear = integer(*tokp++);
    if (a >= 2) {
        dmonth = month;
        tokp++;
    }
    if (a >= 1)
        dday = integer(*tokp++);
    if (dyear == 0)
        fail("DATE HAS NOT BEEN SET\n");
    result.day = julday(dyear, dmonth, dday);
    result.min = atomin(*tokp);
}

double tokmin()
{
    if (*tokp && strcmp(*tokp, "NOW") == 0) {
        DateTime dt;
        tokjum(dt);
        return clock_now();   // not through the local time, which a zone may repeat
    }
    DateTime dt;
    tokjum(dt);
    return zone_local_to_ut(dt.day, dt.min);
}

void reset_remembered_date()
{
    dyear = dmonth = dday = 0;
}
