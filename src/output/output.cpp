// The output forms of pass lists: the TEXT table, CSV and JSON records.
#include "output/output.h"

#include "astro/astro.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/zone.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

Format fmt = Format::Text;
double list_offset = NAN;   // the zone's offset at the last pass listed
bool list_offset_lines = true;   // the list prints a line where the offset changes
FILE *out = nullptr;   // records and tables; null: standard output

// A moment's civil date and time in the zone, rounded to the unit (minutes).
struct Civil {
    int32_t day;   // Julian day number of the date
    double min;    // minutes after midnight, 0 <= min < 1440
};
Civil civil(double t, double offset, double unit)
{
    double local = std::round((t + offset) / unit) * unit;
    double d = std::floor((local + 720.0) / xmnpda);
    return {(int32_t)d, local + 720.0 - d * xmnpda};
}

Civil local_civil(double t)
{
    return civil(t, zone_offset(t), 1.0 / 60);
}

// hhmm:ss of a local moment.
const char *local_time(double t)
{
    return timstr(local_civil(t).min);
}

// ISO 8601 UTC with tenths of a second: 2018-01-21T03:34:27.3Z.
void iso(char *buf, size_t size, double t)
{
    Civil c = civil(t, 0, 1.0 / 600);
    int y, m, d;
    jddate(c.day, y, m, d);
    long tenths = std::lround(c.min * 600);
    tenths = tenths < 0 ? 0 : tenths > 863999 ? 863999 : tenths;
    snprintf(buf, size, "%04d-%02d-%02dT%02ld:%02ld:%02ld.%ldZ", y, m + 1, d, tenths / 36000,
             tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
}

int deg(double rad)
{
    return round_away(rad * ra2de);
}

double deg2(double rad)
{
    return std::round(rad * ra2de * 100) / 100;
}

// CSV field: quoted when it holds a comma, a quote or a line end.
void csv_text(FILE *f, const std::string &s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos) {
        fputs(s.c_str(), f);
        return;
    }
    fputc('"', f);
    for (char c : s) {
        if (c == '"')
            fputc('"', f);
        fputc(c, f);
    }
    fputc('"', f);
}

// Length of the valid UTF-8 sequence at p (1..4), or 0.
int utf8_len(const unsigned char *p)
{
    int n = p[0] < 0x80 ? 1 : (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : (p[0] >> 3) == 30 ? 4 : 0;
    for (int i = 1; i < n; i++)
        if ((p[i] >> 6) != 2)
            return 0;
    return n;
}

// JSON string: escapes, and U+FFFD for bytes that are no UTF-8.
void json_text(FILE *f, const std::string &s)
{
    fputc('"', f);
    const unsigned char *p = (const unsigned char *)s.c_str();
    while (*p) {
        int n = utf8_len(p);
        if (n == 0) {
            fputs("\\ufffd", f);
            p++;
        } else if (*p == '"' || *p == '\\') {
            fprintf(f, "\\%c", *p++);
        } else if (*p < 0x20) {
            fprintf(f, "\\u%04x", *p++);
        } else {
            fwrite(p, 1, n, f);
            p += n;
        }
    }
    fputc('"', f);
}

// The source as records name it; empty for none.
const char *source_word(MagSource s)
{
    switch (s) {
    case MagSource::line: return "line";
    case MagSource::typed: return "typed";
    case MagSource::table: return "table";
    case MagSource::rcs: return "rcs";
    case MagSource::none: break;
    }
    return "";
}

const char *known_word(MagSource s)
{
    return s != MagSource::none ? "true" : "false";
}

// The source as a JSON value: its word, or null.
void json_source(FILE *f, MagSource s)
{
    if (s == MagSource::none)
        fputs("null", f);
    else
        fprintf(f, "\"%s\"", source_word(s));
}

const char *clip_word(const Pass &p)
{
    return p.clipped_start ? (p.clipped_end ? "both" : "start") : (p.clipped_end ? "end" : "");
}

void text_line(FILE *f, const Pass &p, const PassMeta &m, bool with_name)
{
    if (with_name)
        fprintf(f, "%-24s ", m.name.c_str());
    fprintf(f, "%-11s", jdstr(local_civil(p.aos.t).day));
    fprintf(f, "%c%s %3d", p.clipped_start ? '<' : ' ', local_time(p.aos.t), deg(p.aos.az));
    fprintf(f, " %s %2d %3d", local_time(p.max.t), deg(p.max.el), deg(p.max.az));
    fprintf(f, " %s %3d", local_time(p.los.t), deg(p.los.az));
    fprintf(f, "%c%s", p.clipped_end ? '>' : ' ', timstr(std::round((p.los.t - p.aos.t) * 60) / 60));
    if (p.visible) {
        fprintf(f, " %s", local_time(p.vis_from));
        fprintf(f, "-%s", local_time(p.vis_to));
        fprintf(f, " %c%4.1f", mag_marker(m.mag_source), p.peak_mag);
    }
    fputc('\n', f);
}

const char csv_header[] = "name,catalog,aos,aos_az,max,max_el,max_az,los,los_az,duration_s,"
                          "visible_from,visible_to,peak_mag,mag_known,clipped,mag_source\n";

void csv_line(FILE *f, const Pass &p, const PassMeta &m)
{
    char a[64], x[64], l[64];
    iso(a, sizeof a, p.aos.t);
    iso(x, sizeof x, p.max.t);
    iso(l, sizeof l, p.los.t);
    csv_text(f, m.name);
    fputc(',', f);
    if (m.catalog >= 0)
        fprintf(f, "%ld", m.catalog);
    fprintf(f, ",%s,%.2f,%s,%.2f,%.2f,%s,%.2f,%.1f,", a, deg2(p.aos.az), x, deg2(p.max.el),
            deg2(p.max.az), l, deg2(p.los.az), (p.los.t - p.aos.t) * 60);
    if (p.visible) {
        char vf[64], vt[64];
        iso(vf, sizeof vf, p.vis_from);
        iso(vt, sizeof vt, p.vis_to);
        fprintf(f, "%s,%s,%.1f", vf, vt, p.peak_mag);
    } else {
        fputs(",,", f);
    }
    fprintf(f, ",%s,%s,%s\n", known_word(m.mag_source), clip_word(p), source_word(m.mag_source));
}

void json_line(FILE *f, const Pass &p, const PassMeta &m)
{
    char a[64], x[64], l[64];
    iso(a, sizeof a, p.aos.t);
    iso(x, sizeof x, p.max.t);
    iso(l, sizeof l, p.los.t);
    fputs("{\"name\":", f);
    json_text(f, m.name);
    if (m.catalog >= 0)
        fprintf(f, ",\"catalog\":%ld", m.catalog);
    else
        fputs(",\"catalog\":null", f);
    fprintf(f, ",\"aos\":\"%s\",\"aos_az\":%.2f,\"max\":\"%s\",\"max_el\":%.2f,\"max_az\":%.2f", a,
            deg2(p.aos.az), x, deg2(p.max.el), deg2(p.max.az));
    fprintf(f, ",\"los\":\"%s\",\"los_az\":%.2f,\"duration_s\":%.1f", l, deg2(p.los.az),
            (p.los.t - p.aos.t) * 60);
    if (p.visible) {
        char vf[64], vt[64];
        iso(vf, sizeof vf, p.vis_from);
        iso(vt, sizeof vt, p.vis_to);
        fprintf(f, ",\"visible_from\":\"%s\",\"visible_to\":\"%s\",\"peak_mag\":%.1f", vf, vt,
                p.peak_mag);
    } else {
        fputs(",\"visible_from\":null,\"visible_to\":null,\"peak_mag\":null", f);
    }
    fprintf(f, ",\"mag_known\":%s,\"clipped\":", known_word(m.mag_source));
    if (*clip_word(p))
        fprintf(f, "\"%s\"", clip_word(p));
    else
        fputs("null", f);
    fputs(",\"mag_source\":", f);
    json_source(f, m.mag_source);
    fputs("}\n", f);
}

} // namespace

char mag_marker(MagSource s)
{
    return s == MagSource::none ? '*' : s == MagSource::rcs ? '~' : ' ';
}

Format output_format()
{
    return fmt;
}

FILE *record_out()
{
    con_prompt_release();
    return out ? out : stdout;
}

bool format_named(const char *word, Format &f)
{
    if (strcasecmp(word, "TEXT") == 0)
        f = Format::Text;
    else if (strcasecmp(word, "CSV") == 0)
        f = Format::Csv;
    else if (strcasecmp(word, "JSON") == 0)
        f = Format::Json;
    else
        return false;
    return true;
}

void use_format(Format f)
{
    fmt = f;
    FILE *r = con_records(f != Format::Text);
    out = f == Format::Text ? nullptr : r;
}

void setfmt()
{
    Format f;
    if (!format_named(needarg(), f))
        fail("FORMAT IS TEXT, CSV OR JSON\n");
    use_format(f);
}

void pass_list_begin(const std::string &title, bool with_name, double t0, bool offset_lines)
{
    FILE *f = record_out();
    list_offset = std::isnan(t0) ? NAN : zone_offset(t0);
    list_offset_lines = offset_lines;
    if (fmt == Format::Csv) {
        fputs(csv_header, f);
    } else if (fmt == Format::Text) {
        fputs(title.c_str(), f);
        if (with_name)
            fprintf(f, "%-24s ", "satellite");
        fputs("   date       AOS    az   max   el  az   LOS    az length      visible       mag\n", f);
    }
}

void pass_list_print(const Pass &p, const PassMeta &meta, bool with_name)
{
    FILE *f = record_out();
    // A name line pads the name with blanks; a record carries the name alone.
    PassMeta m = meta;
    size_t end = m.name.find_last_not_of(" \t");
    m.name.erase(end == std::string::npos ? 0 : end + 1);
    switch (fmt) {
    case Format::Text:
        if (zone_named() && list_offset_lines) {
            double off = zone_offset(p.aos.t);
            if (!std::isnan(list_offset) && off != list_offset)
                fprintf(f, "%s %s\n", zone_abbr(p.aos.t).c_str(), offset_text(off).c_str());
            list_offset = off;
        }
        text_line(f, p, m, with_name);
        break;
    case Format::Csv:
        csv_line(f, p, m);
        break;
    case Format::Json:
        json_line(f, p, m);
        break;
    }
}

void pass_list_end()
{
    fflush(record_out());
}

void run_records_begin()
{
    if (fmt == Format::Csv)
        fputs("name,catalog,utc,local_date,local_time,az,el,ra_h,dec,range_km,sun_limb,phase,"
              "sunlit,mag,mag_known,height_km,lat,lon,mag_source\n",
              record_out());
}

void run_record(const PassMeta &meta, double t, int32_t day, double min, double magbias)
{
    FILE *f = record_out();
    const Reduction &v = row_reduction();
    std::string nm = meta.name;
    size_t end = nm.find_last_not_of(" \t");
    nm.erase(end == std::string::npos ? 0 : end + 1);
    char utc[64], date[64], time[16];
    iso(utc, sizeof utc, t);
    int y, mo, d;
    jddate(day, y, mo, d);
    snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo + 1, d);
    long sec = std::lround(min * 60);
    sec = sec < 0 ? 0 : sec > 86399 ? 86399 : sec;
    snprintf(time, sizeof time, "%02ld:%02ld:%02ld", sec / 3600, sec / 60 % 60, sec % 60);
    const bool csv = fmt == Format::Csv;
    if (csv) {
        csv_text(f, nm);
        fputc(',', f);
        if (meta.catalog >= 0)
            fprintf(f, "%ld", meta.catalog);
        fprintf(f, ",%s,%s,%s", utc, date, time);
    } else {
        fputs("{\"name\":", f);
        json_text(f, nm);
        if (meta.catalog >= 0)
            fprintf(f, ",\"catalog\":%ld", meta.catalog);
        else
            fputs(",\"catalog\":null", f);
        fprintf(f, ",\"utc\":\"%s\",\"local_date\":\"%s\",\"local_time\":\"%s\"", utc, date, time);
    }
    const char *keys[] = {"az", "el", "ra_h", "dec", "range_km", "sun_limb", "phase"};
    double vals[] = {v.az * ra2de, v.el * ra2de, v.ra / twopi * 24.0, v.dec * ra2de,
                     v.range * xkmper, v.sun_limb * ra2de, v.phase * ra2de};
    for (int i = 0; i < 7; i++) {
        if (csv)
            fprintf(f, ",%.6f", vals[i]);
        else
            fprintf(f, ",\"%s\":%.6f", keys[i], vals[i]);
    }
    const char *lit = v.sun_limb > 0 ? "true" : "false";
    const char *known = known_word(meta.mag_source);
    double mag = magbias + v.mag;
    if (csv) {
        fprintf(f, ",%s,%.3f,%s,%.3f,%.6f,%.6f,%s\n", lit, mag, known, v.height * xkmper,
                v.lat * ra2de, v.lon * ra2de, source_word(meta.mag_source));
    } else {
        fprintf(f, ",\"sunlit\":%s,\"mag\":%.3f,\"mag_known\":%s,\"height_km\":%.3f,"
                   "\"lat\":%.6f,\"lon\":%.6f,\"mag_source\":",
                lit, mag, known, v.height * xkmper, v.lat * ra2de, v.lon * ra2de);
        json_source(f, meta.mag_source);
        fputs("}\n", f);
    }
}
