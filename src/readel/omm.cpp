// Catalog numbers, format detection, the OMM message as a satellite record,
// and the two element lines that echo a record.
#include "readel/formats.h"
#include "util/util.h"
#include "velmor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns the text values of OMM messages into satellite records, and writes records back as
// two-line element lines. detect_format chooses a format from the content and read_omm passes the
// text to that format's reader. omm_add makes a record of one message: it checks theory, frame and
// time system first, then required keys, numbers and epoch, and stores the record only when all
// pass, so every refusal leaves just a caution and a count. format_two_lines undoes its unit
// conversions. The keywords table is indexed by OmmKey, so its order must stay that of the enum.
constexpr std::string_view keywords[omm_nkeys] = {
    "OBJECT_NAME", "NORAD_CAT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY",
    "INCLINATION", "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY",
    "BSTAR", "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT", "MEAN_ELEMENT_THEORY",
    "REF_FRAME", "TIME_SYSTEM",
};

// Keys without which a message is no element set.
constexpr int required[] = {
    omm_epoch, omm_mean_motion, omm_eccentricity, omm_inclination,
    omm_ra_of_asc_node, omm_arg_of_pericenter, omm_mean_anomaly,
};

constexpr size_t label_max = 40;     // characters of a name in a caution line

// Letters of Alpha-5 in order of value from 10: the alphabet without I and O.
constexpr char alpha5_letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

bool same_blind(std::string_view a, std::string_view b)
{
    // Clearing bit 0x20 folds ASCII letters to one case: 'e' (0x65) and 'E' (0x45) both become
    // 0x45.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if ((a[i] & ~0x20) != (b[i] & ~0x20))
            return false;
    return true;
}

// A decimal number that is the whole text (blanks around it allowed): no
// hexadecimal, no inf or nan, finite.
bool real(std::string_view t, double &v)
{
    t = trim_space(t);
    // from_chars takes a leading minus but no leading plus, so the plus is dropped here.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return false;
    // from_chars would accept "inf" and "nan"; this filter turns them away by their letters.
    for (char c : t)
        if (!is_digit(c) && !strchr(".eE+-", c))
            return false;
    // A parse that stops early is a failure too: "1.5-3" reads as 1.5 and leaves end short of the
    // text's end.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(v);
}

// Digits only, at most nine of them.
bool whole(std::string_view t, long &v)
{
    t = trim_space(t);
    // Nine digits give at most 999999999, which fits even a 32-bit long.
    if (t.empty() || t.size() > 9)
        return false;
    v = 0;
    for (char c : t) {
        if (!is_digit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// Exactly n digits at the start of t, as a number; false otherwise.
bool digits(std::string_view t, size_t n, int &v)
{
    // What follows the n digits is not looked at; callers test the next character themselves.
    if (t.size() < n)
        return false;
    v = 0;
    for (size_t i = 0; i < n; i++) {
        if (!is_digit(t[i]))
            return false;
        v = v * 10 + (t[i] - '0');
    }
    return true;
}

// Text fit for one line on the screen: control bytes become '?'.
std::string printable(std::string_view t, size_t max)
{
    std::string s(t.substr(0, max));
    // The unsigned cast lets bytes from 0x80 up, as in UTF-8 names, pass unchanged; as signed
    // chars they would compare below a blank.
    for (char &c : s)
        if ((unsigned char)c < ' ' || c == 0x7f)
            c = '?';
    return s;
}

int days_in_month(int year, int month)   // month 1..12
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 ? leap(year) : 0);
}

// Day of the year (1 = 1 January) of a calendar date.
int day_of_year(int year, int month, int day)
{
    int doy = day;
    // Adds the full months before this one: for 21 December 2026 that is 334 + 21 = 355.
    for (int m = 1; m < month; m++)
        doy += days_in_month(year, m);
    return doy;
}

// --- the echo ---

// Writes text right-justified into width columns from the 1-based column col.
void put(char *line, int col, const char *text, int width)
{
    // Text that is too long loses its end, not its start. Shorter text leaves the columns on its
    // left as they were, so the line must be filled with blanks beforehand.
    int n = (int)strlen(text);
    if (n > width)
        n = width;
    memcpy(line + col - 1 + width - n, text, n);
}

// Sign, five digits of mantissa, exponent sign and digit: 0.34123e-3 is
// " 34123-3".
void put_exp(char *line, int col, double v)
{
    // The form of zero, kept also for values below 1e-10 and for those that are not finite. That
    // limit keeps the exponent at -9 or above, a single digit.
    char text[48] = " 00000-0";
    double a = std::fabs(v);
    if (a >= 1e-10 && std::isfinite(a)) {
        // Scales the mantissa into 0.1 to 1: for 0.34123e-3 the logarithm is about -3.47, its
        // floor -4, so e is -3 and m is 34123.
        int e = (int)std::floor(std::log10(a)) + 1;
        long m = std::lround(a / std::pow(10.0, e) * 1e5);
        // Rounding can reach six digits: 0.999999 gives m = 100000 with e = 0, which becomes 10000
        // with e = 1.
        if (m >= 100000) {
            m /= 10;
            e++;
        }
        // Larger values are held at the greatest the field can show, 99999+9.
        if (e > 9) {
            m = 99999;
            e = 9;
        }
        snprintf(text, sizeof text, "%c%05ld%c%d", v < 0 ? '-' : ' ', m, e < 0 ? '-' : '+', std::abs(e));
    }
    put(line, col, text, 8);
}

// The limits apply before printing, so the number cannot outgrow its columns. A NaN prints as lo,
// because fmax returns its other argument.
void put_fixed(char *line, int col, int width, int decimals, double v, double lo, double hi)
{
    char text[32];
    snprintf(text, sizeof text, "%*.*f", width, decimals, std::fmin(std::fmax(v, lo), hi));
    put(line, col, text, width);
}

double degrees(double rad)
{
    // fmod keeps the sign of its argument, so -10 degrees comes out as -10 and is turned to 350.
    double d = std::fmod(rad * ra2de, 360.0);
    return d < 0 ? d + 360 : d;
}

// The check digit is the sum over columns 1 to 68 modulo 10, a minus counting 1 and other
// non-digits nothing. It must be computed after the last column is written.
void close_line(char *line)
{
    int sum = 0;
    for (int i = 0; i < 68; i++)
        sum += is_digit(line[i]) ? line[i] - '0' : line[i] == '-';
    line[68] = char('0' + sum % 10);
    line[69] = '\0';
}

void put_catalog(char *line, long catalog)
{
    // Numbers that fit neither form, negative ones included, leave the text empty and the columns
    // blank. From 100000 on, the leading two digits become a letter: 100000 is A0000 and 339999 is
    // Z9999.
    char text[24] = "";
    if (catalog >= 0 && catalog < 100000)
        snprintf(text, sizeof text, "%05ld", catalog);
    else if (catalog >= 100000 && catalog <= 339999)
        snprintf(text, sizeof text, "%c%04ld", alpha5_letters[catalog / 10000 - 10], catalog % 10000);
    put(line, 3, text, 5);
}

} // namespace

long alpha5_number(std::string_view field)
{
    if (field.size() != 5)
        return -1;
    long lead = 0;
    size_t from = 0;
    // strchr also finds the terminating NUL, so *at is tested to keep a NUL byte from passing as a
    // letter. For "B1234" lead is 11 and the result 111234.
    if (const char *at = strchr(alpha5_letters, field[0]); at && *at) {
        lead = 10 + (at - alpha5_letters);
        from = 1;
    }
    long n = 0;
    bool digit_seen = false;
    for (size_t i = from; i < 5; i++) {
        // Blanks count only ahead of the first digit and without a letter: "  123" is 123, while
        // "12 34" and "A 123" give -1.
        if (field[i] == ' ' && from == 0 && !digit_seen)
            continue;
        if (!is_digit(field[i]))
            return -1;
        digit_seen = true;
        n = n * 10 + (field[i] - '0');
    }
    if (from == 0 && !digit_seen)
        return -1;
    return lead * 10000 + n;
}

long catalog_token(std::string_view token)
{
    if (token.size() == 5 && !is_digit(token[0]))
        return alpha5_number(token);
    long n;
    // whole ignores blanks around the digits, but a token may have none, hence the comparison with
    // its trimmed self.
    return whole(token, n) && token == trim_space(token) ? n : -1;
}

ElFormat detect_format(std::string_view h)
{
    h = trim_space(skip_bom(h));
    if (h.empty())
        return ElFormat::two_line;
    if (h[0] == '[' || h[0] == '{')
        return ElFormat::omm_json;
    for (std::string_view start : {"<?xml", "<ndm", "<omm", "<!--"})
        if (same_blind(h.substr(0, start.size()), start))
            return ElFormat::omm_xml;

    std::string_view line = h.substr(0, h.find('\n'));
    // A comma alone does not make a CSV header, since a satellite name may hold one. Both EPOCH
    // and MEAN_MOTION must be among the columns; otherwise the tests below still get their turn.
    if (line.find(',') != std::string_view::npos) {
        bool epoch = false, motion = false;
        for (size_t at = 0; at <= line.size();) {
            size_t comma = line.find(',', at);
            std::string_view name = trim_space(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            epoch |= same_blind(name, "EPOCH");
            motion |= same_blind(name, "MEAN_MOTION");
            if (comma == std::string_view::npos)
                break;
            at = comma + 1;
        }
        if (epoch && motion)
            return ElFormat::omm_csv;
    }
    // KVN: the first line that is no COMMENT is "KEY = value" of an OMM key.
    while (line.substr(0, 7) == "COMMENT" && line.size() < h.size()) {
        // Each pass drops at least the seven characters of COMMENT, and a comment that is the last
        // line ends the loop, so it terminates.
        h = trim_space(h.substr(line.size()));
        line = h.substr(0, h.find('\n'));
    }
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
        std::string_view key = trim_space(line.substr(0, eq));
        // An equals sign is not enough: the key before it must be known, so a name line containing
        // one stays two-line.
        if (key == "CCSDS_OMM_VERS" || omm_key(key) >= 0)
            return ElFormat::omm_kvn;
    }
    return ElFormat::two_line;
}

int omm_key(std::string_view keyword)
{
    for (int k = 0; k < omm_nkeys; k++)
        if (keywords[k] == keyword)
            return k;
    return -1;
}

// The text is consumed from the front, part by part. minutes is written only on success.
bool iso_epoch(std::string_view t, double &minutes)
{
    t = trim_space(t);
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z'))
        t.remove_suffix(1);
    int year, month = 0, day, doy;
    if (!digits(t, 4, year) || t.size() < 5 || t[4] != '-')
        return false;
    t.remove_prefix(5);
    // A dash after two characters tells month and day ("12-21") from a day of the year ("355").
    if (t.size() > 2 && t[2] == '-') {
        if (!digits(t, 2, month) || !digits(t.substr(3), 2, day) || month < 1 || month > 12
            || day < 1 || day > days_in_month(year, month))
            return false;
        doy = day_of_year(year, month, day);
        t.remove_prefix(5);
    } else {
        if (!digits(t, 3, doy) || doy < 1 || doy > 365 + leap(year))
            return false;
        t.remove_prefix(3);
    }
    int hh = 0, mm = 0;
    double ss = 0;
    // A date without a time is midnight.
    if (!t.empty()) {
        // The order of tests matters: the length is checked before t[3] and substr(4) are reached,
        // and substr throws when it starts past the end.
        if ((t[0] != 'T' && t[0] != 't' && t[0] != ' ') || !digits(t.substr(1), 2, hh)
            || t.size() < 6 || t[3] != ':' || !digits(t.substr(4), 2, mm))
            return false;
        t.remove_prefix(6);
        if (!t.empty()) {
            // Two digits are demanded here because real alone would also take "5" or "-5".
            if (t[0] != ':' || t.size() < 3 || !is_digit(t[1]) || !is_digit(t[2]))
                return false;
            std::string_view sec = t.substr(1);
            if (sec.size() > 2 && sec[2] != '.')
                return false;
            if (!real(sec, ss) || ss >= 61)   // 60: a leap second
                return false;
        }
        if (hh > 23 || mm > 59)
            return false;
    }
    // The epoch as a two-line set gives it: a day of the year with its
    // fraction, counted from noon of 31 December before.
    double dayfrac = doy + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
    int32_t j = julday(year - 1, 11, 31);
    // Day 1.0 is midnight, half a day after the noon that j stands for, hence the -0.5. For
    // 2026-12-21T12:00 dayfrac is 355.5, which makes 355 days after j.
    minutes = (j + dayfrac - 0.5) * xmnpda;
    return true;
}

void omm_add(const OmmFields &f, OmmSets &out)
{
    // Counts from 1 over stored, refused and skipped messages alike: after 3 stored, 1 refused and
    // 1 skipped, the next is RECORD 6.
    const unsigned number = (unsigned)out.sets.size() + out.refused + out.skipped + 1;
    std::string_view name = trim_space(f.value[omm_object_name]);
    const std::string label = name.empty() ? "RECORD " + std::to_string(number) : printable(name, label_max);
    auto caution = [&](const char *what, const std::string &why) {
        out.cautions.push_back("CAUTION:  " + std::string(what) + " " + label + ":  " + why + "\n");
    };

    struct Expect { int key; std::string_view want; };
    for (Expect e : {Expect{omm_mean_element_theory, "SGP4"}, Expect{omm_ref_frame, "TEME"},
                     Expect{omm_time_system, "UTC"}}) {
        // A message that leaves one of these out is accepted as if it had the expected value.
        std::string_view v = trim_space(f.value[e.key]);
        if (!v.empty() && !same_blind(v, e.want)) {
            caution("REFUSED", std::string(keywords[e.key]) + " " + printable(v, label_max));
            out.refused++;
            return;
        }
    }
    auto skip = [&](const std::string &why) {
        caution("SKIPPED", why);
        out.skipped++;
    };
    // A value of blanks counts as given here and is reported as BAD further down.
    for (int k : required)
        if (!f.given(k))
            return skip("NO " + std::string(keywords[k]));

    // Optional numbers that are not given, such as BSTAR, stay zero.
    double v[omm_nkeys] = {};
    // Relies on the enum keeping the numeric keys together from omm_mean_motion to
    // omm_mean_motion_ddot; a text key placed between them would be parsed as a number.
    for (int k = omm_mean_motion; k <= omm_mean_motion_ddot; k++)
        if (f.given(k) && !real(f.value[k], v[k]))
            return skip("BAD " + std::string(keywords[k]));
    if (v[omm_eccentricity] < 0 || v[omm_eccentricity] >= 1)
        return skip("BAD ECCENTRICITY");
    if (v[omm_mean_motion] <= 0)
        return skip("BAD MEAN_MOTION");

    SatRecord rec;
    if (!iso_epoch(f.value[omm_epoch], rec.el.epoch))
        return skip("BAD EPOCH");
    if (f.given(omm_norad_cat_id) && !whole(f.value[omm_norad_cat_id], rec.catalog))
        return skip("BAD NORAD_CAT_ID");
    // The record keeps the full length of the name; only the label in cautions is cut.
    if (!name.empty())
        rec.name = printable(name, name.size());
    else if (rec.catalog >= 0)
        rec.name = std::to_string(rec.catalog);
    else
        return skip("NO OBJECT_NAME");

    // The same units and conversions as the fields of a two-line set.
    const double fr = twopi / (xmnpda * xmnpda);
    rec.el.xmo = v[omm_mean_anomaly] * de2ra;
    rec.el.xnodeo = v[omm_ra_of_asc_node] * de2ra;
    rec.el.omegao = v[omm_arg_of_pericenter] * de2ra;
    rec.el.xincl = v[omm_inclination] * de2ra;
    rec.el.eo = v[omm_eccentricity];
    // Revolutions per day become radians per minute: 15 gives 15 * 2π / 1440, about 0.06545. The
    // two derivatives below are divided by the minutes in a day once and twice more.
    rec.el.xno = v[omm_mean_motion] * fr * xmnpda;
    rec.el.xndt2o = v[omm_mean_motion_dot] * fr;
    rec.el.xndd6o = v[omm_mean_motion_ddot] * fr / xmnpda;
    rec.el.bstar = v[omm_bstar];
    out.sets.push_back(std::move(rec));
}

OmmSets read_omm(ElFormat format, std::string_view text)
{
    switch (format) {
    case ElFormat::omm_csv: return read_omm_csv(text);
    case ElFormat::omm_kvn: return read_omm_kvn(text);
    case ElFormat::omm_xml: return read_omm_xml(text);
    case ElFormat::omm_json: return read_omm_json(text);
    case ElFormat::two_line: break;
    }
    // Only two_line gets here; the error text tells the caller that nothing was read.
    OmmSets none;
    none.error = "NOT AN OMM DOCUMENT";
    return none;
}

TwoLines format_two_lines(const SatRecord &rec)
{
    const ElementSet &el = rec.el;
    const double fr = twopi / (xmnpda * xmnpda);
    TwoLines t;
    // Columns that no put call fills, such as 10 to 17 of the first line, stay blank.
    memset(t.l1, ' ', sizeof t.l1);
    memset(t.l2, ' ', sizeof t.l2);

    // The epoch back to the year and the day of the year with its fraction.
    int year = 2000;
    double day = 1;
    if (std::isfinite(el.epoch)) {
        double jd = el.epoch / xmnpda;
        // A first guess from the mean year length, limited before the cast so that a huge epoch
        // cannot overflow int.
        year = (int)std::fmin(std::fmax(2000 + std::floor((jd - 2451544.5) / 365.25), -30000.0), 30000.0);
        // Corrects a guess that misses near New Year: 31 December 1998, 23:00 is first put in 1999
        // with day 0.958, then moved to 1998 with day 365.958.
        for (int k = 0; k < 3; k++) {
            day = jd - julday(year - 1, 11, 31) + 0.5;
            if (day < 1)
                year--;
            else if (day >= 366 + leap(year))
                year++;
            else
                break;
        }
    }
    char epoch[32];
    // Two digits of year and twelve characters of day fill the 14 columns: noon of 21 December
    // 2026 is 26355.50000000. Adding 100 keeps the remainder positive for negative years.
    snprintf(epoch, sizeof epoch, "%02d%012.8f", ((year % 100) + 100) % 100, std::fmin(std::fmax(day, 0.0), 999.0));

    put(t.l1, 1, "1", 1);
    put_catalog(t.l1, rec.catalog);
    put(t.l1, 8, "U", 1);
    put(t.l1, 19, epoch, 14);
    double ndot = el.xndt2o / fr;
    char text[32];
    // The limit keeps a 0 before the point; text + 1 drops it, so 0.00001234 is written as
    // .00001234 with its sign in column 34.
    snprintf(text, sizeof text, "%.8f", std::fmin(std::fabs(ndot), 0.99999999));
    put(t.l1, 35, text + 1, 9);
    put(t.l1, 34, ndot < 0 ? "-" : " ", 1);
    put_exp(t.l1, 45, el.xndd6o * xmnpda / fr);
    put_exp(t.l1, 54, el.bstar);
    put(t.l1, 63, "0", 1);
    put(t.l1, 68, "0", 1);
    close_line(t.l1);

    put(t.l2, 1, "2", 1);
    put_catalog(t.l2, rec.catalog);
    // An angle just under 360 would round to 360.0000; the upper limit holds it at 359.9999.
    put_fixed(t.l2, 9, 8, 4, degrees(el.xincl), 0, 359.9999);
    put_fixed(t.l2, 18, 8, 4, degrees(el.xnodeo), 0, 359.9999);
    // The eccentricity is written without its decimal point: 0.0006703 becomes 0006703. The limit
    // below 1 keeps it to seven digits.
    snprintf(text, sizeof text, "%07ld", std::lround(std::fmin(std::fmax(el.eo, 0.0), 0.9999999) * 1e7));
    put(t.l2, 27, text, 7);
    put_fixed(t.l2, 35, 8, 4, degrees(el.omegao), 0, 359.9999);
    put_fixed(t.l2, 44, 8, 4, degrees(el.xmo), 0, 359.9999);
    put_fixed(t.l2, 53, 11, 8, el.xno / (twopi / xmnpda), 0, 99.99999999);
    put(t.l2, 68, "0", 1);
    close_line(t.l2);
    return t;
}
