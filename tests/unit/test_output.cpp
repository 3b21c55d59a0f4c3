// The pass list's lines against their printf forms: random passes, names
// and zones in TEXT, CSV and JSON, byte for byte. VELMOR_FORMAT_LONG=N
// runs N million passes of each form.
#include "output/output.h"
#include "platform/zone.h"
#include "util/util.h"
#include "velmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Checks put_pass_line against lines built piece by piece with printf. random_pass and random_name
// make the input; text_line, csv_line or json_line builds the expected line, and the Lines test
// compares the two in each format and zone. The zone is shared state of the whole program: the
// test sets it first, the expected forms ask zone_offset for it at each moment, and put_pass_line
// works from offsets gathered beforehand in PassLineForm. The fixture's TearDown resets it. The
// number of passes here is 50,000 unless the environment asks for millions.
long random_count()
{
    const char *env = getenv("VELMOR_FORMAT_LONG");
    long n = env ? atol(env) : 0;
    return n > 0 ? n * 1000000 : 50000;
}

// --- the printf forms, as the lists wrote them with the live zone ---

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

struct Local {
    int32_t day;
    double min;
};
Local civil(double t, double offset, double unit)
{
    // The shifted time is rounded before it is split, so 23:59:59.7 to the second becomes minute 0
    // of the next day and not minute 1440 of the old one.
    double local = std::round((t + offset) / unit) * unit;
    // Julian days begin at noon; adding 720 minutes makes the day number change at midnight.
    double d = std::floor((local + 720.0) / xmnpda);
    return {(int32_t)d, local + 720.0 - d * xmnpda};
}

std::string local_time(double t)
{
    // The offset is taken at t itself, so the two ends of a pass across a clock change can have
    // different offsets.
    return timstr(civil(t, zone_offset(t), 1.0 / 60).min);
}

std::string iso(double t)
{
    Local c = civil(t, 0, 1.0 / 600);
    int y, m, d;
    jddate(c.day, y, m, d);
    long tenths = std::lround(c.min * 600);
    // Holds the tenths within the day, so the last text possible is 23:59:59.9.
    tenths = tenths < 0 ? 0 : tenths > 863999 ? 863999 : tenths;
    return fmt("%04d-%02d-%02dT%02ld:%02ld:%02ld.%ldZ", y, m + 1, d, tenths / 36000, tenths / 600 % 60,
               tenths / 10 % 60, tenths % 10);
}

int deg(double rad)
{
    return round_away(rad * ra2de);
}

double deg2(double rad)
{
    // Rounding to hundredths comes before %.2f and takes ties away from 0: 0.125 becomes 0.13,
    // where printf alone would write 0.12.
    return std::round(rad * ra2de * 100) / 100;
}

std::string csv_text(const std::string &s)
{
    // A name without a comma, quote or line break stands bare.
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s.c_str();
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string json_text(const std::string &s)
{
    std::string q = "\"";
    for (const unsigned char *p = (const unsigned char *)s.c_str(); *p;) {
        // The lead byte gives the length of the UTF-8 sequence: 0xC3 >> 5 is 6, so two bytes; 0xFF
        // fits no pattern and gives 0.
        int n = p[0] < 0x80 ? 1 : (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : (p[0] >> 3) == 30 ? 4 : 0;
        // Each following byte must start with the bits 10. The closing NUL does not, and n = 0
        // also ends the loop, so a sequence cut off by the end is not read past it.
        for (int i = 1; i < n; i++)
            if ((p[i] >> 6) != 2)
                n = 0;
        if (n == 0) {
            q += "\\ufffd";
            // Only one byte is skipped, so the bytes after a bad one are judged afresh.
            p++;
        } else if (*p == '"' || *p == '\\') {
            q += fmt("\\%c", *p++);
        } else if (*p < 0x20) {
            q += fmt("\\u%04x", *p++);
        } else {
            q.append((const char *)p, (size_t)n);
            p += n;
        }
    }
    return q + "\"";
}

const char *source_word(MagSource s)
{
    // Indexed by the enum's value, so the words must stand in the order of MagSource.
    const char *words[] = {"", "line", "typed", "table", "rcs"};
    return words[(int)s];
}

std::string text_line(const Pass &p, const std::string &name, MagSource src)
{
    std::string s = fmt("%-24s ", name.c_str());
    // The date belongs to the rounded time: a rise at 23:59:59.8 local time shows the next day, to
    // match its 0000:00.
    s += fmt("%-11s", jdstr(civil(p.aos.t, zone_offset(p.aos.t), 1.0 / 60).day));
    // The clip mark takes the place of a blank, so the columns stay aligned.
    s += fmt("%c%s %3d", p.clipped_start ? '<' : ' ', local_time(p.aos.t).c_str(), deg(p.aos.az));
    s += fmt(" %s %2d %3d", local_time(p.max.t).c_str(), deg(p.max.el), deg(p.max.az));
    s += fmt(" %s %3d", local_time(p.los.t).c_str(), deg(p.los.az));
    s += fmt("%c%s", p.clipped_end ? '>' : ' ', timstr(std::round((p.los.t - p.aos.t) * 60) / 60));
    if (p.visible)
        s += fmt(" %s-%s %c%4.1f", local_time(p.vis_from).c_str(), local_time(p.vis_to).c_str(),
                 mag_marker(src), p.peak_mag);
    return s + "\n";
}

const char *clip_word(const Pass &p)
{
    return p.clipped_start ? (p.clipped_end ? "both" : "start") : (p.clipped_end ? "end" : "");
}

std::string csv_line(const Pass &p, const std::string &name, long catalog, MagSource src)
{
    std::string s = csv_text(name) + ",";
    // A negative catalog number means none: the field stays empty but keeps its comma.
    if (catalog >= 0)
        s += fmt("%ld", catalog);
    s += fmt(",%s,%.2f,%s,%.2f,%.2f,%s,%.2f,%.1f,", iso(p.aos.t).c_str(), deg2(p.aos.az),
             iso(p.max.t).c_str(), deg2(p.max.el), deg2(p.max.az), iso(p.los.t).c_str(), deg2(p.los.az),
             (p.los.t - p.aos.t) * 60);
    // Both branches write two commas, so each record has the same number of fields.
    if (p.visible)
        s += fmt("%s,%s,%.1f", iso(p.vis_from).c_str(), iso(p.vis_to).c_str(), p.peak_mag);
    else
        s += ",,";
    return s + fmt(",%s,%s,%s\n", src != MagSource::none ? "true" : "false", clip_word(p), source_word(src));
}

std::string json_line(const Pass &p, const std::string &name, long catalog, MagSource src)
{
    std::string s = "{\"name\":" + json_text(name);
    // JSON keeps each key and writes null where CSV leaves a field empty.
    s += catalog >= 0 ? fmt(",\"catalog\":%ld", catalog) : std::string(",\"catalog\":null");
    s += fmt(",\"aos\":\"%s\",\"aos_az\":%.2f,\"max\":\"%s\",\"max_el\":%.2f,\"max_az\":%.2f",
             iso(p.aos.t).c_str(), deg2(p.aos.az), iso(p.max.t).c_str(), deg2(p.max.el), deg2(p.max.az));
    s += fmt(",\"los\":\"%s\",\"los_az\":%.2f,\"duration_s\":%.1f", iso(p.los.t).c_str(), deg2(p.los.az),
             (p.los.t - p.aos.t) * 60);
    if (p.visible)
        s += fmt(",\"visible_from\":\"%s\",\"visible_to\":\"%s\",\"peak_mag\":%.1f", iso(p.vis_from).c_str(),
                 iso(p.vis_to).c_str(), p.peak_mag);
    else
        s += ",\"visible_from\":null,\"visible_to\":null,\"peak_mag\":null";
    s += fmt(",\"mag_known\":%s,\"clipped\":", src != MagSource::none ? "true" : "false");
    s += *clip_word(p) ? fmt("\"%s\"", clip_word(p)) : std::string("null");
    s += ",\"mag_source\":";
    s += src == MagSource::none ? std::string("null") : fmt("\"%s\"", source_word(src));
    return s + "}\n";
}

// --- random passes ---

// An angle now and then at a tie of its printed rounding, or next to one.
double random_angle(std::mt19937_64 &g, double most)
{
    if (g() % 4 == 0) {
        // Steps of 1/200 degree: 25 gives 0.125, a tie in hundredths, and 100 gives 0.5, a tie in
        // whole degrees as well.
        double d = (double)(g() % (long)(most * ra2de * 200)) / 200;
        double x = d * de2ra;
        for (int k = (int)(g() % 5) - 2; k != 0; k += k < 0 ? 1 : -1)
            x = std::nextafter(x, k < 0 ? -INFINITY : INFINITY);
        return x;
    }
    return std::uniform_real_distribution<double>(0, most)(g);
}

std::string random_name(std::mt19937_64 &g)
{
    const char *parts[] = {"ISS (ZARYA)", "SAT, ONE", "say \"hi\"", "TAB\tEND", "line\nend", "caf\xc3\xa9",
                           "bad \xff byte", "\x01\x1f", "NUL\0after", "   ", "A VERY LONG NAME OF A SATELLITE", ""};
    std::string s;
    // Counts down to 0 inclusive, so a name has one to three parts.
    for (int k = (int)(g() % 3); k >= 0; k--) {
        const char *p = parts[g() % (sizeof parts / sizeof *parts)];
        // strcmp stops at the embedded NUL, which finds that part; the length 9 then keeps the NUL
        // and the text after it.
        s += strcmp(p, "NUL") == 0 ? std::string(p, 9) : std::string(p);
    }
    // Up to two blanks at the end give the trimming something to do.
    return s + std::string(g() % 3, ' ');
}

Pass random_pass(std::mt19937_64 &g, double t0, double t1)
{
    std::uniform_real_distribution<double> in(t0, t1), len(0, 30), any(0, 1);
    Pass p;
    p.aos.t = in(g);
    if (g() % 8 == 0)   // at a half second of the printed times
        p.aos.t = std::round(p.aos.t * 120) / 120 + (double)((long)(g() % 3) - 1) * 1e-12;
    // The end is held to t1, so the pass stays inside the span whose offsets the form holds.
    p.los.t = std::min(t1, p.aos.t + len(g));
    p.max.t = p.aos.t + (p.los.t - p.aos.t) * any(g);
    p.aos.az = random_angle(g, twopi);
    p.max.az = random_angle(g, twopi);
    p.los.az = random_angle(g, twopi);
    p.max.el = random_angle(g, pi / 2);
    p.clipped_start = g() % 5 == 0;
    p.clipped_end = g() % 5 == 0;
    p.visible = g() % 2 == 0;
    // Keeps the order of a real pass: visibility starts between the rise and the maximum and ends
    // between its start and the set.
    p.vis_from = p.aos.t + (p.max.t - p.aos.t) * any(g);
    p.vis_to = p.vis_from + (p.los.t - p.vis_from) * any(g);
    // One in four magnitudes is a multiple of 0.05 from -5 to 14.95, so that half of these fall
    // midway between two printed tenths.
    p.peak_mag = g() % 4 == 0 ? (double)((long)(g() % 400) - 100) / 20 : std::uniform_real_distribution<double>(-5, 15)(g);
    return p;
}

class Lines : public testing::TestWithParam<const char *> {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so the zone does not leak into later tests.
        zone_use_offset();
        tzone = 0;
    }
};

TEST_P(Lines, AgreeWithPrintfOnRandomPasses)
{
    // This one is no zone name but a fixed offset, 7 * 60 minutes west.
    if (strcmp(GetParam(), "-0700") == 0)
        tzone = -420;
    else
        ASSERT_TRUE(zone_set_name(GetParam()));
    // Over both changes of a zone with daylight-saving time in 2026.
    const double t0 = julday(2026, 2, 6) * xmnpda - 720, t1 = julday(2026, 10, 3) * xmnpda - 720;
    std::mt19937_64 g(2112);
    const MagSource sources[] = {MagSource::none, MagSource::line, MagSource::typed, MagSource::table,
                                 MagSource::rcs};
    const long n = random_count();
    for (Format f : {Format::Text, Format::Csv, Format::Json}) {
        // The offsets are gathered once for the whole span, and the passes below must lie within
        // it.
        const PassLineForm form{f, true, zone_offsets(t0, t1)};
        for (long k = 0; k < n; k++) {
            // Both changes, and any day between.
            double a = k % 3 == 0 ? t0 + 1440 * 2.3 : k % 3 == 1 ? t1 - 1440 * 2.3 : t0;
            // The first two windows are one day long. They start on 8 March at 0712 UT and 31
            // October at 1648 UT, and hold Denver's changes at 0900 UT on 8 March and 0800 UT on 1
            // November.
            double b = k % 3 == 2 ? t1 : a + 1440;
            Pass p = random_pass(g, a, b);
            std::string name = random_name(g);
            long catalog = g() % 4 == 0 ? -1 : (long)(g() % 1000000);
            MagSource src = sources[g() % 5];
            // put_pass_line gets the untrimmed name and has to drop the blanks and tabs at the end
            // itself. For a name of blanks alone, npos + 1 wraps to 0 and leaves an empty text.
            std::string trimmed = name.substr(0, name.find_last_not_of(" \t") + 1);
            std::string want = f == Format::Text  ? text_line(p, trimmed, src)
                             : f == Format::Csv ? csv_line(p, trimmed, catalog, src)
                                                : json_line(p, trimmed, catalog, src);
            std::string buf(pass_line_max(name.size()), '\0');
            char *e = put_pass_line(buf.data(), form, p, name, catalog, src);
            ASSERT_EQ(std::string(buf.data(), e), want) << "format " << (int)f << ", pass " << k;
        }
    }
}

// Test names may hold only letters, digits and underscores, so they are chosen by index and must
// follow the order of the values.
INSTANTIATE_TEST_SUITE_P(Zones, Lines, testing::Values("-0700", "America/Denver", "UTC"),
                         [](const auto &info) { return std::string(info.index == 0 ? "Offset" : info.index == 1 ? "Denver" : "Utc"); });

} // namespace
