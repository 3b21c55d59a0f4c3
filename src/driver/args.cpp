#include "driver/args.h"

#include "driver/driver.h"
#include "velmor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

double number_arg()
{
    const char *w = needarg();
    char *end;
    double v = strtod(w, &end);
    // Decimal notation only: strtod would also take hexadecimal, INF and NAN.
    if (end == w || *end != '\0' || !std::isfinite(v) || w[strspn(w, "0123456789+-.E")] != '\0')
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
    tokp--;
    return !on;
}
