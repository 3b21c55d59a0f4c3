// The output forms of pass lists: the TEXT table, CSV and JSON records.
#include "output/output.h"

#include "astro/astro.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/zone.h"
#include "util/format.h"
#include "util/util.h"
#include "velmor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string_view>
#include <vector>

namespace {

Format fmt = Format::Text;
double list_offset = NAN;   // the zone's offset at the last pass listed
bool list_offset_lines = true;   // the list prints a line where the offset changes
FILE *out = nullptr;   // records and tables; null: standard output
// The CSV header line the record stream got last: a list of the same kind
// adds its records under it, so that a file of several lists reads as one
// table per kind. A new FORMAT starts afresh.
std::string last_header;

int deg(double rad)
{
    return round_away(rad * ra2de);
}

// Rounds to hundredths of a degree, halves away from zero: 0.5 rad is 28.6479 degrees and gives
// 28.65.
double deg2(double rad)
{
    return std::round(rad * ra2de * 100) / 100;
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

// An unclipped pass gives an empty word; record_fields tests for that to write JSON's null.
const char *clip_word(const Pass &p)
{
    return p.clipped_start ? (p.clipped_end ? "both" : "start") : (p.clipped_end ? "end" : "");
}

char *put(char *p, std::string_view s)
{
    return put_left(p, s, 0);
}

// What stands before a record's field after the first: CSV's comma, or
// JSON's comma and the member's key.
char *put_key(char *o, const char *k, bool json)
{
    *o++ = ',';
    if (json) {
        *o++ = '"';
        o = put(o, k);
        *o++ = '"';
        *o++ = ':';
    }
    return o;
}

// The source as a JSON value: its word, or null.
char *put_json_source(char *p, MagSource s)
{
    if (s == MagSource::none)
        return put(p, "null");
    *p++ = '"';
    p = put(p, source_word(s));
    *p++ = '"';
    return p;
}

// A record's catalog number: CSV's empty field, or JSON's null, for none.
char *put_catalog(char *p, long catalog, bool json)
{
    if (catalog >= 0)
        return put_int(p, catalog);
    return json ? put(p, "null") : p;
}

// A name line pads the name with blanks; a record carries the name alone.
std::string_view trimmed(std::string_view name)
{
    // An empty name, or one of blanks alone, gives an empty view. The result points into the
    // caller's text and must not outlive it.
    size_t end = name.find_last_not_of(" \t");
    return name.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// What a line says of its satellite.
struct Meta {
    std::string_view name;   // trimmed
    long catalog;
    MagSource source;
};

// hhmm:ss of a local moment.
char *put_local_time(char *p, const ZoneOffsets &zone, double t)
{
    // Moments are in minutes, so the 1.0 / 60 given to civil_time is one second.
    return put_time(p, civil_time(t, zone.at(t), 1.0 / 60).min);
}

// Blanks in place of a field of width w.
char *put_blanks(char *o, int w)
{
    while (w-- > 0)
        *o++ = ' ';
    return o;
}

// The visible stretch of a line: " hhmm:ss-hhmm:ss  mm.m".
constexpr int visible_width = 22;

// The Doppler columns of a pass line, under "   AOS Hz   LOS Hz   Hz/s".
char *text_doppler(char *o, const PassDoppler &d)
{
    *o++ = ' ';
    o = put_fixed(o, d.aos_hz, 0, 8);
    *o++ = ' ';
    o = put_fixed(o, d.los_hz, 0, 8);
    *o++ = ' ';
    return put_fixed(o, d.rate_hz_s, 1, 6);
}

char *text_line(char *o, const ZoneOffsets &zone, const Pass &p, const Meta &m, bool with_name,
                const PassDoppler *doppler)
{
    if (with_name) {
        o = put_left(o, m.name.substr(0, m.name.find('\0')), 24);
        *o++ = ' ';
    }
    char date[date_len_max];
    char *e = put_date(date, civil_time(p.aos.t, zone.at(p.aos.t), 1.0 / 60).day);
    o = put_left(o, std::string_view(date, (size_t)(e - date)), 11);
    *o++ = p.clipped_start ? '<' : ' ';
    o = put_local_time(o, zone, p.aos.t);
    *o++ = ' ';
    o = put_int(o, deg(p.aos.az), 3);
    *o++ = ' ';
    o = put_local_time(o, zone, p.max.t);
    *o++ = ' ';
    o = put_int(o, deg(p.max.el), 2);
    *o++ = ' ';
    o = put_int(o, deg(p.max.az), 3);
    *o++ = ' ';
    o = put_local_time(o, zone, p.los.t);
    *o++ = ' ';
    o = put_int(o, deg(p.los.az), 3);
    *o++ = p.clipped_end ? '>' : ' ';
    o = put_time(o, std::round((p.los.t - p.aos.t) * 60) / 60);
    if (p.visible) {
        *o++ = ' ';
        o = put_local_time(o, zone, p.vis_from);
        *o++ = '-';
        o = put_local_time(o, zone, p.vis_to);
        *o++ = ' ';
        *o++ = mag_marker(m.source);
        o = put_fixed(o, p.peak_mag, 1, 4);
    } else if (doppler && doppler->known) {
        o = put_blanks(o, visible_width);
    }
    if (doppler && doppler->known)
        o = text_doppler(o, *doppler);
    *o++ = '\n';
    return o;
}

// The two headers of pass lists, without and with RADIO's Doppler fields.
#define PASS_CSV_FIELDS "name,catalog,aos,aos_az,max,max_el,max_az,los,los_az,duration_s," \
                        "visible_from,visible_to,peak_mag,mag_known,clipped,mag_source"
const char csv_header_plain[] = PASS_CSV_FIELDS "\n";
const char csv_header_doppler[] =
    PASS_CSV_FIELDS ",aos_doppler_hz,los_doppler_hz,max_doppler_rate_hz_s\n";
#undef PASS_CSV_FIELDS

// The Doppler fields of a pass record: empty (null) without a downlink.
char *record_doppler(char *o, const PassDoppler &d, bool json)
{
    const char *keys[] = {"aos_doppler_hz", "los_doppler_hz", "max_doppler_rate_hz_s"};
    double vals[] = {d.aos_hz, d.los_hz, d.rate_hz_s};
    for (int i = 0; i < 3; i++) {
        o = put_key(o, keys[i], json);
        if (d.known)
            o = put_fixed(o, vals[i], 1);
        else if (json)
            o = put(o, "null");
    }
    return o;
}


const char run_csv_header[] = "name,catalog,utc,local_date,local_time,az,el,ra_h,dec,range_km,"
                              "sun_limb,phase,sunlit,mag,mag_known,height_km,lat,lon,mag_source,"
                              "range_rate_km_s,downlink_hz,uplink_hz,path_loss_db,delay_ms\n";

// The fields of a pass record, in the order both forms write them: CSV
// fields after a comma, JSON members after their key.
char *record_fields(char *o, const Pass &p, const MagSource source, bool json)
{
    // The three lambdas hold o by reference and move it forward, so the order of the calls below
    // is the order of the fields.
    auto key = [&](const char *k) { o = put_key(o, k, json); };
    auto iso = [&](const char *k, double t) {
        key(k);
        if (json)
            *o++ = '"';
        o = put_iso(o, t);
        if (json)
            *o++ = '"';
    };
    auto fixed = [&](const char *k, double x, int prec) {
        key(k);
        o = put_fixed(o, x, prec);
    };
    iso("aos", p.aos.t);
    fixed("aos_az", deg2(p.aos.az), 2);
    iso("max", p.max.t);
    fixed("max_el", deg2(p.max.el), 2);
    fixed("max_az", deg2(p.max.az), 2);
    iso("los", p.los.t);
    fixed("los_az", deg2(p.los.az), 2);
    // Moments are in minutes, the record is in seconds: a pass of 10.5 minutes gives 630.0.
    fixed("duration_s", (p.los.t - p.aos.t) * 60, 1);
    if (p.visible) {
        iso("visible_from", p.vis_from);
        iso("visible_to", p.vis_to);
        fixed("peak_mag", p.peak_mag, 1);
    } else if (json) {
        o = put(o, ",\"visible_from\":null,\"visible_to\":null,\"peak_mag\":null");
    } else {
        // Three commas leave visible_from, visible_to and peak_mag empty, so that mag_known and
        // what follows keep their columns.
        o = put(o, ",,,");
    }
    key("mag_known");
    // Only a set with no source at all counts as unknown; a magnitude estimated from RCS is
    // written as known, and mag_source tells it apart.
    o = put(o, known_word(source));
    key("clipped");
    if (!json)
        o = put(o, clip_word(p));
    else if (*clip_word(p))
        o = put(put(put(o, "\""), clip_word(p)), "\"");
    else
        o = put(o, "null");
    key("mag_source");
    return json ? put_json_source(o, source) : put(o, source_word(source));
}

// A record's first fields, its name and catalog number.
char *record_start(char *o, std::string_view name, long catalog, bool json)
{
    if (json) {
        o = put(o, "{\"name\":");
        o = put_json_text(o, name);
        o = put(o, ",\"catalog\":");
    } else {
        o = put_csv_text(o, name);
        *o++ = ',';
    }
    return put_catalog(o, catalog, json);
}

char *record_line(char *o, const Pass &p, const Meta &m, bool json, const PassDoppler *doppler)
{
    o = record_start(o, m.name, m.catalog, json);
    o = record_fields(o, p, m.source, json);
    if (doppler)
        o = record_doppler(o, *doppler, json);
    return put(o, json ? "}\n" : "\n");
}

std::vector<char> line_buf;   // the line being written, on the command's thread

// A buffer of at least n bytes for the line being written.
char *line_room(size_t n)
{
    // The buffer grows and never shrinks. Growing may move it, so a pointer from an earlier call
    // must not be used after a later one.
    if (line_buf.size() < n)
        line_buf.resize(n);
    return line_buf.data();
}

} // namespace

void csv_header_once(const std::string &header, FILE *f)
{
    if (header != last_header)
        fputs(header.c_str(), f);
    last_header = header;
}

char mag_marker(MagSource s)
{
    return s == MagSource::none ? '*' : s == MagSource::rcs ? '~' : ' ';
}

Format output_format()
{
    return fmt;
}

// Every write of a list or record asks here for its stream instead of keeping one, since each call
// also releases the prompt and, when records have a stream of their own, tells the console that a
// record comes next.
FILE *record_out()
{
    con_prompt_release();
    if (!out)
        return stdout;
    con_record_next();
    return out;
}

// Case does not matter. On an unknown word f is left untouched.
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
    last_header.clear();
    fmt = f;
    FILE *r = con_records(f != Format::Text);
    out = f == Format::Text ? nullptr : r;
}

void setfmt()
{
    Format f;
    // An unknown word leaves f unset, so use_format must be reached only when the word was
    // accepted.
    if (!format_named(needarg(), f))
        fail("FORMAT IS TEXT, CSV OR JSON\n");
    use_format(f);
}

void pass_list_begin(const std::string &title, bool with_name, double t0, bool offset_lines,
                     bool doppler, const char *extra)
{
    FILE *f = record_out();
    list_offset = std::isnan(t0) ? NAN : zone_offset(t0);
    list_offset_lines = offset_lines;
    if (fmt == Format::Csv) {
        std::string header = doppler ? csv_header_doppler : csv_header_plain;
        if (extra)
            header.insert(header.size() - 1, std::string(",") + extra);
        csv_header_once(header, f);
    } else if (fmt == Format::Text) {
        fputs(title.c_str(), f);
        if (with_name)
            fprintf(f, "%-24s ", "satellite");
        fputs("   date       AOS    az   max   el  az   LOS    az length      visible       mag", f);
        fputs(doppler ? "   AOS Hz   LOS Hz   Hz/s" : "", f);
        fprintf(f, extra ? " %s\n" : "\n", extra);
    }
}

size_t pass_line_max(size_t name_len)
{
    // The JSON name at its longest, and room for every other field of a
    // pass line or a RUN record at its longest.
    constexpr size_t fields = 20;
    return 6 * name_len + 2 + 64 + fields * (fixed_len_max + 32);
}

char *put_pass_line(char *o, const PassLineForm &form, const Pass &p, std::string_view name,
                    long catalog, MagSource source, const PassDoppler *doppler)
{
    const Meta m{trimmed(name), catalog, source};
    switch (form.fmt) {
    case Format::Text: return text_line(o, form.zone, p, m, form.with_name, doppler);
    case Format::Csv: return record_line(o, p, m, false, doppler);
    case Format::Json: return record_line(o, p, m, true, doppler);
    }
    return o;
}

PassLineForm pass_line_form(bool with_name, double t0, double t1)
{
    // The offsets are gathered for t0 to t1 alone, so the passes written with this form should lie
    // within that span.
    return {fmt, with_name, zone_offsets(t0, t1)};
}

void pass_list_print(const Pass &p, const PassMeta &meta, bool with_name, const PassDoppler *doppler)
{
    PassLineForm form = pass_line_form(with_name, p.aos.t, p.los.t);
    char *b = line_room(pass_line_max(meta.name.size()));
    char *e = put_pass_line(b, form, p, meta.name, meta.catalog, meta.mag_source, doppler);
    pass_list_write(std::string_view(b, (size_t)(e - b)), p.aos.t, form.zone.at(p.aos.t));
}

void pass_list_write(std::string_view line, double aos, double offset)
{
    FILE *f = record_out();
    if (fmt == Format::Text && zone_named() && list_offset_lines) {
        // The new offset is announced once, before the first pass that rises in it; passes in the
        // same offset follow without a line.
        if (!std::isnan(list_offset) && offset != list_offset)
            fprintf(f, "%s %s\n", zone_abbr(aos).c_str(), offset_text(offset).c_str());
        list_offset = offset;
    }
    fwrite(line.data(), 1, line.size(), f);
}

void pass_list_write_chunk(const SearchChunk &c, bool flush)
{
    FILE *f = record_out();
    size_t at = 0;
    if (fmt == Format::Text && zone_named() && list_offset_lines) {
        for (const SearchChunk::Mark &m : c.marks) {
            fwrite(c.bytes.get() + at, 1, m.at - at, f);
            at = m.at;
            if (!std::isnan(list_offset) && m.offset != list_offset)
                fprintf(f, "%s %s\n", zone_abbr(m.aos).c_str(), offset_text(m.offset).c_str());
            list_offset = m.offset;
        }
    }
    fwrite(c.bytes.get() + at, 1, c.size - at, f);
    if (flush)
        fflush(f);
}

void pass_list_end()
{
    fflush(record_out());
}

void run_records_begin()
{
    if (fmt == Format::Csv)
        csv_header_once(run_csv_header, record_out());
}

void run_record(const PassMeta &meta, double t, int32_t day, double min, double magbias,
                const Link &link)
{
    const Reduction &v = row_reduction();
    const bool json = fmt == Format::Json;
    char *const b = line_room(pass_line_max(meta.name.size()));
    char *o = b;
    auto key = [&](const char *k) { o = put_key(o, k, json); };
    // A text member: CSV's bare field, JSON's string.
    auto quote = [&] {
        if (json)
            *o++ = '"';
    };
    o = record_start(o, trimmed(meta.name), meta.catalog, json);
    key("utc");
    quote();
    o = put_iso(o, t);
    quote();
    key("local_date");
    quote();
    o = put_iso_date(o, day);
    quote();
    key("local_time");
    quote();
    o = put_clock(o, min);
    quote();
    const char *keys[] = {"az", "el", "ra_h", "dec", "range_km", "sun_limb", "phase"};
    double vals[] = {v.az * ra2de, v.el * ra2de, v.ra / twopi * 24.0, v.dec * ra2de,
                     v.range * xkmper, v.sun_limb * ra2de, v.phase * ra2de};
    for (int i = 0; i < 7; i++) {
        key(keys[i]);
        o = put_fixed(o, vals[i], 6);
    }
    key("sunlit");
    o = put(o, v.sun_limb > 0 ? "true" : "false");
    key("mag");
    o = put_fixed(o, magbias + v.mag, 3);
    key("mag_known");
    o = put(o, known_word(meta.mag_source));
    key("height_km");
    o = put_fixed(o, v.height * xkmper, 3);
    key("lat");
    o = put_fixed(o, v.lat * ra2de, 6);
    key("lon");
    o = put_fixed(o, v.lon * ra2de, 6);
    key("mag_source");
    o = json ? put_json_source(o, meta.mag_source) : put(o, source_word(meta.mag_source));
    // The links: a field that needs a frequency is empty (null) without one.
    auto link_field = [&](const char *k, bool known, double x, int prec) {
        key(k);
        if (known)
            o = put_fixed(o, x, prec);
        else if (json)
            o = put(o, "null");
    };
    link_field("range_rate_km_s", true, link.rate_kms, 6);
    link_field("downlink_hz", link.has_down, link.down_hz, 1);
    link_field("uplink_hz", link.has_up, link.up_hz, 1);
    link_field("path_loss_db", link.has_down, link.loss_db, 2);
    link_field("delay_ms", true, link.delay_ms, 4);
    if (json)
        *o++ = '}';
    *o++ = '\n';
    fwrite(b, 1, (size_t)(o - b), record_out());
}

void radio_table_header()
{
    fputs("  time   az el   range   rate      downlink        uplink  loss  delay\n", stdout);
}

// "%s %3d%3d %7.1f %6.3f %13.1f %13.1f %5.1f %6.2f\n", each field after a
// blank, so that no value runs into the last; a frequency that is not set
// is blank, and so is the path loss without a downlink.
void radio_row(double min, const Link &link)
{
    char row[8 * fixed_len_max + 64];
    char *o = put_time(row, min);
    *o++ = ' ';
    o = put_int(o, round_away(azel[0] * ra2de), 3);
    o = put_int(o, round_away(azel[1] * ra2de), 3);
    auto field = [&](bool known, double x, int prec, int width) {
        *o++ = ' ';
        o = known ? put_fixed(o, x, prec, width) : put_blanks(o, width);
    };
    field(true, link.range_km, 1, 7);
    field(true, link.rate_kms, 3, 6);
    field(link.has_down, link.down_hz, 1, 13);
    field(link.has_up, link.up_hz, 1, 13);
    field(link.has_down, link.loss_db, 1, 5);
    field(true, link.delay_ms, 2, 6);
    *o++ = '\n';
    fwrite(row, 1, (size_t)(o - row), stdout);
}
