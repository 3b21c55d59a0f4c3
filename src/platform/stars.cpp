// Reading the star catalogue and the constellation figures of Debian's
// xplanet package. Catalogue lines: declination (degrees), right ascension
// (hours), magnitude, the name code in double quotes, the HR number, then
// other numbers. Figure lines: declination, right ascension, declination,
// right ascension (degrees and hours, J2000, whatever the package's README
// says). Anything after '#' is a comment; a line that does not read so is
// passed over.
#include "platform/stars.h"

#include "velmor.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const std::string package_stars = "/usr/share/xplanet/stars/BSC";
const std::string package_figures = "/usr/share/xplanet/arcs/constellations";
std::string stars_path = package_stars, figures_path = package_figures;

constexpr size_t code_max = 32;                      // bytes of a name code kept

// The whole file; none when it cannot be read.
std::optional<std::string> slurp(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        text.reserve(size > 0 ? (size_t)size : 0);
        rewind(f);
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    if (!ok)
        return std::nullopt;
    return text;
}

// A cursor over one line.
struct Cursor {
    const char *p, *end;

    void blanks()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ','))
            p++;
    }
    // A decimal number. The catalogue's plain forms (-16.7161) are read
    // directly, as an exact whole number over an exact power of ten, which
    // rounds as from_chars does; others go to from_chars.
    bool number(double &v)
    {
        blanks();
        const char *q = p < end && (*p == '+' || *p == '-') ? p + 1 : p;
        long long digits = 0;
        int whole = 0, frac = -1;
        const char *d = q;
        for (; d < end && whole + std::max(frac, 0) < 15; d++) {
            if (*d >= '0' && *d <= '9') {
                digits = digits * 10 + (*d - '0');
                frac >= 0 ? frac++ : whole++;
            } else if (*d == '.' && frac < 0) {
                frac = 0;
            } else {
                break;
            }
        }
        bool plain = whole + std::max(frac, 0) > 0 && (d == end || !(std::isdigit((unsigned char)*d) ||
                                                                     *d == '.' || *d == 'e' || *d == 'E'));
        if (plain) {
            static const double ten[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            v = (double)digits / ten[std::max(frac, 0)];
            if (*p == '-')
                v = -v;
            p = d;
            return true;
        }
        q = p < end && *p == '+' ? p + 1 : p;
        auto r = std::from_chars(q, end, v);
        if (r.ec != std::errc() || !std::isfinite(v))
            return false;
        p = r.ptr;
        return true;
    }
    // A right ascension (hours) and a declination (degrees), in the file's
    // order: declination first.
    bool place(double &ra, double &dec)
    {
        double d, h;
        if (!number(d) || !number(h) || std::fabs(d) > 90 || h < 0 || h > 24)
            return false;
        ra = h * 15 * de2ra;   // an hour of right ascension is 15 degrees
        dec = d * de2ra;
        return true;
    }
};

// Calls take(cursor) for each line of text, the comment cut off.
template <class F> void each_line(const std::string &text, F take)
{
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)));
        nl = nl ? nl : end;
        const char *hash = static_cast<const char *>(memchr(p, '#', (size_t)(nl - p)));
        take(Cursor{p, hash ? hash : nl});
        p = nl + (nl < end);
    }
}

// The code between the quotes, trimmed, without control characters.
std::string name_code(Cursor &c)
{
    c.blanks();
    if (c.p >= c.end || *c.p != '"')
        return "";
    const char *close = std::find(c.p + 1, c.end, '"');
    std::string code;
    for (const char *q = c.p + 1; q < close && code.size() < code_max; q++)
        if ((unsigned char)*q >= 0x20 && *q != 0x7f)
            code += *q;
    c.p = close < c.end ? close + 1 : close;
    size_t a = code.find_first_not_of(' '), b = code.find_last_not_of(' ');
    return a == std::string::npos ? "" : code.substr(a, b - a + 1);
}

} // namespace

std::optional<std::vector<CatalogStar>> read_bright_stars(double limit)
{
    std::optional<std::string> text = slurp(stars_path);
    if (!text)
        return std::nullopt;
    std::vector<CatalogStar> stars;
    bool any = false;
    each_line(*text, [&](Cursor c) {
        CatalogStar s{};
        if (!c.place(s.ra, s.dec) || !c.number(s.mag))
            return;
        any = true;
        if (s.mag > limit)
            return;
        s.code = name_code(c);
        double hr;
        s.hr = c.number(hr) && hr >= 1 && hr < 1e6 ? (int)hr : 0;
        stars.push_back(std::move(s));
    });
    if (!any)
        return std::nullopt;
    return stars;
}

std::optional<std::vector<FigureSegment>> read_constellations()
{
    std::optional<std::string> text = slurp(figures_path);
    if (!text)
        return std::nullopt;
    std::vector<FigureSegment> segs;
    each_line(*text, [&](Cursor c) {
        FigureSegment s;
        if (c.place(s.ra1, s.dec1) && c.place(s.ra2, s.dec2))
            segs.push_back(s);
    });
    if (segs.empty())
        return std::nullopt;
    return segs;
}

namespace {

// The stamp of the file now at path; none when there is none.
std::optional<FileStamp> stamp_now(const std::string &path)
{
    FileStamp st;
    if (!file_stamp(path, st))
        return std::nullopt;
    return st;
}

} // namespace

SkyLayers sky_layers(SkyLayers kept, double limit)
{
    // Each stamp is taken before its file is read, so that a file changed
    // while it is read differs from its stamp at the next chart.
    std::optional<FileStamp> s = stamp_now(stars_path);
    if (!s || !kept.stars || kept.stars_path != stars_path || kept.stars_from != s || kept.limit != limit) {
        kept.stars = read_bright_stars(limit);
        kept.stars_path = stars_path;
        kept.stars_from = kept.stars ? s : std::nullopt;
        kept.limit = limit;
    }
    std::optional<FileStamp> f = stamp_now(figures_path);
    if (!f || !kept.figures || kept.figures_path != figures_path || kept.figures_from != f) {
        kept.figures = read_constellations();
        kept.figures_path = figures_path;
        kept.figures_from = kept.figures ? f : std::nullopt;
    }
    return kept;
}

const std::string &bright_star_path()
{
    return stars_path;
}

const std::string &constellation_path()
{
    return figures_path;
}

void set_star_paths_for_test(const std::string &stars, const std::string &figures)
{
    stars_path = stars.empty() ? package_stars : stars;
    figures_path = figures.empty() ? package_figures : figures;
}
