// The time zone. A named zone is the C library's local time with TZ
// pointing at a file of the system's zone database; the offset form is
// tzone and touches nothing of the library.
#include "platform/zone.h"
#include "velmor.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

bool named;                              // a named zone is set
std::string zone_shown;                  // its name, for SHOW
bool tz_saved;                           // tz_found holds TZ as found at start
std::optional<std::string> tz_found;     // TZ as found, for ZONE LOCAL

constexpr double unix0 = 3514446000.0;   // 1970 Jan 1 0h UT, minutes since Julian date 0
constexpr double half_second = 0.5 / 60; // minutes
constexpr long long hour = 3600;         // seconds

// The moment in whole seconds since 1970, held inside what the calendar
// routines can reach.
long long round_second(double t)
{
    double s = (t - unix0) * 60;
    if (!(s > -1e14))
        s = -1e14;
    if (s > 1e14)
        s = 1e14;
    return std::llround(s);
}

double moment(long long s)
{
    return (double)s / 60 + unix0;
}

bool local_at(long long s, tm &out)
{
    time_t tt = (time_t)s;
    return localtime_r(&tt, &out) != nullptr;
}

long offset_seconds(long long s)
{
    tm lt;
    return local_at(s, lt) ? lt.tm_gmtoff : 0;
}

// The directory of the zone database.
std::string database()
{
    const char *dir = getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// The entry of dir named name, as written or else case-blind (the first of
// several in byte order); "" when there is none.
std::string find_entry(const std::string &dir, const std::string &name)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name))
            found = e->d_name;
    }
    closedir(d);
    return found;
}

bool is_zone_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[4];
    bool ok = fread(magic, 1, 4, f) == 4 && memcmp(magic, "TZif", 4) == 0;
    fclose(f);
    return ok;
}

// The path of the zone file named name (components separated by '/'),
// matched case-blind; "" unless it is a zone file inside the database.
std::string zone_path(const char *name)
{
    // The "right" zones count leap seconds in the clock, which moments
    // since 1970 in UT do not.
    if (strncasecmp(name, "right/", 6) == 0)
        return "";
    std::string db = database();
    std::string path = db;
    const char *p = name;
    for (;;) {
        const char *end = strchr(p, '/');
        std::string part = end ? std::string(p, end) : std::string(p);
        if (part.empty() || part == "." || part == "..")
            return "";
        std::string entry = find_entry(path, part);
        if (entry.empty())
            return "";
        path += "/" + entry;
        // The database links its aliases by relative paths; a link to an
        // absolute path (the machine's own setting) leads out of it.
        char target[2];
        if (readlink(path.c_str(), target, sizeof target) > 0 && target[0] == '/')
            return "";
        if (!end)
            break;
        p = end + 1;
    }
    // Links may lead elsewhere: the file itself must lie in the database.
    char *real = realpath(path.c_str(), nullptr);
    char *real_db = realpath(db.c_str(), nullptr);
    bool inside = real && real_db && strncmp(real, real_db, strlen(real_db)) == 0 &&
                  real[strlen(real_db)] == '/';
    free(real);
    free(real_db);
    struct stat st;
    if (!inside || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !is_zone_file(path))
        return "";
    return path;
}

// The first second after a, up to end, whose offset differs from a's, found
// by steps of an hour; LLONG_MAX when there is none.
long long next_change(long long a, long long end)
{
    long off = offset_seconds(a);
    while (a < end) {
        long long b = a + hour < end ? a + hour : end;
        if (offset_seconds(b) != off) {
            while (b - a > 1) {   // a keeps off, b does not
                long long mid = a + (b - a) / 2;
                (offset_seconds(mid) == off ? a : b) = mid;
            }
            return b;
        }
        a = b;
    }
    return LLONG_MAX;
}

void set_tz(const std::optional<std::string> &value)
{
    if (value)
        setenv("TZ", value->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace

double zone_offset(double t)
{
    if (!named)
        return tzone;
    return offset_seconds(round_second(t)) / 60.0;
}

std::string zone_abbr(double t)
{
    tm lt;
    if (!named || !local_at(round_second(t), lt) || !lt.tm_zone)
        return "";
    return lt.tm_zone;
}

double zone_local_to_ut(int32_t day, double min)
{
    if (!named)
        return day * xmnpda - 720.0 + min - tzone;
    // The offsets a day before and a day after are the candidates; each
    // that gives back itself is a reading of the local time.
    long long wall = round_second(day * xmnpda - 720.0 + min);
    long before = offset_seconds(wall - 86400), after = offset_seconds(wall + 86400);
    double best = 0;
    bool any = false;
    for (long off : {before, after}) {
        double t = day * xmnpda - 720.0 + min - off / 60.0;
        if (offset_seconds(round_second(t)) == off && (!any || t < best)) {
            best = t;
            any = true;
        }
    }
    // In a gap the offset before it carries the time forward past it.
    return any ? best : day * xmnpda - 720.0 + min - before / 60.0;
}

bool zone_named()
{
    return named;
}

void zone_use_offset()
{
    named = false;
}

bool zone_set_name(const char *name)
{
    if (!tz_saved) {
        if (const char *tz = getenv("TZ"))
            tz_found = tz;
        tz_saved = true;
    }
    if (strcasecmp(name, "LOCAL") == 0) {
        set_tz(tz_found);
        zone_shown = "LOCAL";
    } else {
        std::string path = zone_path(name);
        if (path.empty() && strcasecmp(name, "UTC") == 0)
            path = "UTC0";   // a database without its UTC file
        else if (path.empty())
            return false;
        else
            path = ":" + path;
        set_tz(path);
        // The database's own spelling, found case-blind.
        size_t db = path.rfind("zoneinfo/");
        zone_shown = db == std::string::npos ? name : path.substr(db + strlen("zoneinfo/"));
    }
    named = true;
    return true;
}

double zone_next_change(double t, double until)
{
    if (!named)
        return until;
    long long b = next_change(round_second(t), round_second(until));
    if (b == LLONG_MAX)
        return until;
    double m = moment(b) - half_second;   // rounds to b from here on
    return m < until ? m : until;
}

double ZoneOffsets::at(double t) const
{
    long long s = round_second(t);
    size_t k = steps_.size() - 1;
    while (k > 0 && steps_[k].from > s)
        k--;
    return steps_[k].offset;
}

ZoneOffsets zone_offsets(double t0, double t1)
{
    ZoneOffsets z;
    z.steps_.push_back({LLONG_MIN, zone_offset(t0)});
    if (!named)
        return z;
    long long end = round_second(t1);
    for (long long s = round_second(t0); (s = next_change(s, end)) != LLONG_MAX;)
        z.steps_.push_back({s, offset_seconds(s) / 60.0});
    return z;
}

double zone_prev_change(double t, double since)
{
    if (!named)
        return since;
    long long a = round_second(t), start = round_second(since);
    long off = offset_seconds(a);
    while (a > start) {
        long long b = a - hour > start ? a - hour : start;
        if (offset_seconds(b) != off) {
            while (a - b > 1) {   // a keeps off, b does not
                long long mid = b + (a - b) / 2;
                (offset_seconds(mid) == off ? a : b) = mid;
            }
            double m = moment(a) - half_second;   // rounds to a from here on
            return m > since ? m : since;
        }
        a = b;
    }
    return since;
}

std::string zone_name()
{
    return named ? zone_shown : std::string();
}

double clock_now()
{
    return moment((long long)time(nullptr));
}
