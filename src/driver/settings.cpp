// Run settings: OFFSET, ZONE, MAG, MAGBIAS, ALL, MERIDIAN, DEEP.
#include "driver/args.h"
#include "driver/driver.h"
#include "platform/zone.h"
#include "sgp4/sgp4.h"
#include "util/util.h"
#include "velmor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A length of time in words: "7 MINUTES", "1 HOUR 30 MINUTES".
std::string duration_words(double minutes)
{
    long sec = std::lround(std::fabs(minutes) * 60);
    const struct {
        long size;
        const char *one, *many;
    } units[] = {{3600, "HOUR", "HOURS"}, {60, "MINUTE", "MINUTES"}, {1, "SECOND", "SECONDS"}};
    std::string words;
    for (const auto &u : units) {
        long n = sec / u.size;
        sec %= u.size;
        if (n == 0)
            continue;
        if (!words.empty())
            words += ' ';
        words += std::to_string(n) + ' ' + (n == 1 ? u.one : u.many);
    }
    return words.empty() ? "0 MINUTES" : words;
}

// A zone offset is a whole number of quarter hours everywhere on Earth. Any
// other is most likely hours typed where hhmm's minutes stand: the caution
// names what was set and the form likely meant. One or two digits are taken
// as hours (-7 for -0700), h:mm as hours and minutes (5:30 for 0530), and
// anything else as its nearest quarter hour. The time reader takes a "+"
// for one of hhmm's places, not for a sign (+0700 reads as 1 hour 10
// minutes, +7 as 0), so a "+" that changes the reading is cautioned too, and
// the digits without it say what was meant.
void zone_caution(const char *arg, double minutes)
{
    constexpr double quarter = 15;   // minutes
    constexpr int hours_max = 14;    // the farthest offset from UTC in use
    const bool plus = *arg == '+';
    const char *digits = arg + (*arg == '-' || plus);
    std::string unsigned_text(digits);
    const double read_unsigned = atomin(unsigned_text.data());
    double q = minutes / quarter;
    bool whole = std::fabs(q - std::round(q)) < 1e-9;
    if (whole && !(plus && read_unsigned != minutes))
        return;
    size_t h = strspn(digits, "0123456789");
    const char *rest = digits + h;
    int hours = h >= 1 && h <= 2 ? atoi(digits) : hours_max + 1;
    double meant = std::round((plus ? read_unsigned : minutes) / quarter) * quarter;
    if (hours <= hours_max && *rest == '\0')
        meant = hours * 60.0;
    else if (hours <= hours_max && rest[0] == ':' && strlen(rest) == 3 && strspn(rest + 1, "0123456789") == 2)
        meant = hours * 60.0 + atoi(rest + 1);
    if (minutes < 0)
        meant = -std::fabs(meant);
    std::string form = offset_text(meant);
    if (form[0] == '+')
        form.erase(0, 1);
    printf("CAUTION:  ZONE %s IS %s; %s IS %s\n", raw_text(arg), duration_words(minutes).c_str(),
           form.c_str(), duration_words(meant).c_str());
}

} // namespace

void setoff()
{
    toffs = atomin(needarg());
}

// A number is the offset form, local time minus UTC; anything else names
// a zone of the database.
void setzon()
{
    char *arg = needarg();
    if (is_digit((unsigned char)arg[0]) || (arg[0] && strchr("-+:.", arg[0]))) {
        std::string typed(arg);   // atomin cuts the token at its colon
        tzone = atomin(arg);
        zone_use_offset();
        zone_caution(typed.c_str(), tzone);
    } else if (!zone_set_name(arg)) {
        fail("BAD ZONE\n");
    }
}

void setmag()
{
    abmag = number(needarg());
    mflag = 1;
    magsrc = MagSource::typed;
}

// The bias is kept in single precision; a number beyond its range would be
// infinite there and reach every printed magnitude, so it counts as no
// number, like a non-finite one.
void setmb()
{
    double v = number(needarg());
    magbias = std::fabs(v) <= FLT_MAX ? (float)v : 0.0f;
}

void all()
{
    aflag = toggle_arg(aflag);
}

void merid()
{
    gflag = toggle_arg(gflag);
    printf("%s meridian\n", gflag ? "Greenwich" : "local");
}

void setdeep()
{
    set_deep_model(toggle_arg(deep_model()));
    printf("%s\n", deep_model() ? "deep-space model on" : "near-Earth model only");
}
