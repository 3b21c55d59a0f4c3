/*
 * Turns the current command token into a number, a time or a switch state. Each of the three
 * numeric readers takes its token from needarg, passes it to a text parser that only answers true
 * or false, and calls fail with the token when the parser refuses it. The hemisphere parser builds
 * on the decimal one, so both accept the same notation.
 */
#include "driver/args.h"

#include "driver/driver.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

bool decimal_text(const char *w, double &v)
{
    char *end;
    // v is written even when the text is then refused, so callers must test the result first.
    v = strtod(w, &end);
    // Decimal notation only: strtod would also take hexadecimal, INF and NAN.
    return end != w && *end == '\0' && std::isfinite(v) && w[strspn(w, "0123456789+-.Ee")] == '\0';
}

bool hemisphere_text(const char *w, char plus, char minus, double &v)
{
    size_t n = strlen(w);
    char last = n ? w[n - 1] : '\0';
    if (last != plus && last != minus)
        return decimal_text(w, v);
    if (w[0] == '+' || w[0] == '-')
        return false;
    // With N and S as the letters, "12.5S" is read as "12.5" and negated to -12.5; a lone "S"
    // leaves no digits and is refused.
    std::string digits(w, n - 1);
    if (!decimal_text(digits.c_str(), v))
        return false;
    if (last == minus)
        v = -v;
    return true;
}

bool time_text(const char *w, double &minutes)
{
    // [-]hhmm[:ss.sss]: up to four digits of hours and minutes, which
    // atomin would otherwise cut short.
    const char *p = w + (*w == '-');
    size_t hm = strspn(p, "0123456789");
    const char *sec = p + hm;
    if (hm > 4)
        return false;
    // A colon needs at least one digit after it: "1230:" is refused, "1230:05." passes.
    if (*sec == ':') {
        sec++;
        size_t whole = strspn(sec, "0123456789");
        if (whole == 0)
            return false;
        sec += whole;
        if (*sec == '.')
            sec += 1 + strspn(sec + 1, "0123456789");
    } else if (hm == 0) {
        return false;
    }
    if (*sec != '\0')
        return false;
    std::string copy(w);   // atomin cuts its text at the colon
    minutes = atomin(copy.data());
    return true;
}

double number_arg()
{
    const char *w = needarg();
    double v;
    if (!decimal_text(w, v))
        fail("NOT A NUMBER: %s\n", w);
    return v;
}

double hemisphere_arg(char plus, char minus)
{
    const char *w = needarg();
    double v;
    if (!hemisphere_text(w, plus, minus, v))
        fail("NOT A NUMBER: %s\n", w);
    return v;
}

double time_arg()
{
    const char *w = needarg();
    double v;
    if (!time_text(w, v))
        fail("NOT A NUMBER: %s\n", w);
    return v;
}

bool toggle_arg(bool on)
{
    const char *w = *tokp;
    if (w && strcmp(w, "ON") == 0)
        return true;
    if (w && strcmp(w, "OFF") == 0)
        return false;
    // The token belongs to the next command or is the end marker, so the step back lets the loop's
    // advance land on it again.
    tokp--;
    return !on;
}
