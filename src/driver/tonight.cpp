// TONIGHT: START and STOP for the coming night at the site.
#include "driver/driver.h"
#include "driver/internal.h"
#include "astro/astro.h"
#include "astro/night.h"
#include "passes/passes.h"
#include "platform/zone.h"
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The local date and time of moment t in the zone in force.
DateTime local_of(double t)
{
    double local = t + zone_offset(t) + 720.0;   // minutes since the noon before day 0
    DateTime dt;
    dt.day = (int32_t)std::floor(local / xmnpda);
    dt.min = local - dt.day * xmnpda;
    return dt;
}

// The start of the local minute in which moment t falls.
double whole_minute(double t)
{
    double off = zone_offset(t);
    return std::floor(t + off + 1e-9) - off;
}

std::string hhmm(double min)
{
    char buf[16];
    int m = (int)std::lround(min);
    snprintf(buf, sizeof buf, "%02d%02d", m / 60, m % 60);
    return buf;
}

} // namespace

// The night runs from the moment the Sun's centre sinks below TWILIGHT's
// elevation (now, when it is already below) to the moment it rises above
// it again, each taken at the start of its minute, as the reply prints it.
void tonight()
{
    const double limit = current_rules().twilight;
    Night n = find_night(site(), clock_now(), limit);
    double start = n.found ? whole_minute(n.dusk) : 0;
    double stop = n.found ? whole_minute(n.dawn) : 0;
    if (!n.found || stop <= start)
        fail("NO NIGHT AT THIS SITE WITHIN 24 HOURS\n");
    // A zone's offset can reach beyond the calendar's days: no local date.
    if (!civil_in_range(start + zone_offset(start)) || !civil_in_range(stop + zone_offset(stop)))
        fail("TONIGHT'S LOCAL DATE IS BEYOND THE CALENDAR\n");
    if (!n.dawn_found)
        printf("CAUTION:  NO SUNRISE WITHIN 24 HOURS\n");
    DateTime from = local_of(start), to = local_of(stop);
    from.min = std::round(from.min);
    set_start_stop(from, stop);
    remember_date(to.day);
    std::string to_date = jdstr(to.day);
    to_date.erase(0, to_date.find(' ') + 1);   // the year is that of START's date, mostly
    int y0, y1, m, d;
    jddate(from.day, y0, m, d);
    jddate(to.day, y1, m, d);
    if (y0 != y1)
        to_date = jdstr(to.day);
    std::string from_text = std::string(jdstr(from.day)) + " " + hhmm(from.min);
    printf("tonight: %s to %s %s (Sun below %.1f)\n", from_text.c_str(), to_date.c_str(),
           hhmm(std::round(to.min)).c_str(), limit * ra2de);
    tokp--;
}
