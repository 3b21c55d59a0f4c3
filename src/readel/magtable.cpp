// The reader of standard-magnitude tables: the layout is decided once from
// the first lines, then every line is read in that layout alone.
#include "readel/magtable.h"
#include "readel/formats.h"
#include "util/util.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double mag_limit = 30;        // magnitudes beyond +-30 are no magnitudes
constexpr double rcs_zero_mag = 8;      // standard magnitude of 1 m² of radar cross-section
constexpr size_t detect_lines = 20;     // data lines that decide a fixed-column layout
constexpr size_t text_probe = 4096;     // bytes looked at for a binary file

enum class Layout { full_phase, half_phase };
constexpr int full_to_half_tenths = 7;   // a full-phase magnitude plus 0.7 is the half-phase one

// Columns col..col+width-1 (1-based) of the line, as far as it reaches.
std::string_view columns(std::string_view line, size_t col, size_t width)
{
    return col - 1 >= line.size() ? std::string_view() : line.substr(col - 1, width);
}

// A decimal number written in full, such as "-1.5", "12" or ".7": its digits
// as a whole number and the count of digits after the point.
struct Decimal {
    long long digits;
    int places;
};
std::optional<Decimal> decimal(std::string_view t)
{
    constexpr int most_digits = 15;   // exact in a double
    Decimal d{0, 0};
    bool minus = false, point = false;
    int count = 0;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        minus = t[i++] == '-';
    for (; i < t.size(); i++) {
        if (t[i] == '.' && !point) {
            point = true;
        } else if (is_digit(t[i]) && count < most_digits) {
            d.digits = d.digits * 10 + (t[i] - '0');
            d.places += point;
            count++;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0)
        return std::nullopt;
    if (minus)
        d.digits = -d.digits;
    return d;
}

// The value of d plus tenths/10, rounded once: the double that the sum's
// decimal text reads as.
double decimal_value(Decimal d, int tenths = 0)
{
    if (tenths != 0 && d.places == 0) {
        d.digits *= 10;
        d.places = 1;
    }
    long long add = tenths;
    for (int k = 1; k < d.places; k++)
        add *= 10;
    // Powers of ten up to the most places a Decimal holds, each exact.
    constexpr double ten_to[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return (double)(d.digits + add) / ten_to[d.places];
}

// Any decimal number, exponent allowed; none for other text, inf or nan.
// Numbers written in full, the usual ones, take the quicker road.
std::optional<double> csv_number(std::string_view t)
{
    if (std::optional<Decimal> d = decimal(t))
        return decimal_value(*d);
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    double v;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool in_range(double mag)
{
    return mag >= -mag_limit && mag <= mag_limit;
}

// Column col (1-based) of the line is blank, or past its end.
bool blank_at(std::string_view line, size_t col)
{
    return col > line.size() || line[col - 1] == ' ';
}

bool digit_at(std::string_view line, size_t col)
{
    return col <= line.size() && is_digit(line[col - 1]);
}

// The catalog number in columns 1-5, alpha-5 included; -1 when none.
long catalog_of(std::string_view line)
{
    return line.size() >= 5 ? alpha5_number(line.substr(0, 5)) : -1;
}

// A full-phase line: the number, a blank, the flag, a blank, and the
// designator from column 9, which begins with its two-digit year.
bool full_phase_shape(std::string_view line)
{
    return catalog_of(line) >= 0 && blank_at(line, 6) && blank_at(line, 8) && digit_at(line, 9)
           && digit_at(line, 10);
}

// A half-phase line: the number, a blank, and the name from column 7.
bool half_phase_shape(std::string_view line)
{
    return catalog_of(line) >= 0 && blank_at(line, 6) && !blank_at(line, 7) && !full_phase_shape(line);
}

// The text of a line's magnitude field in the layout, trimmed (empty when
// the line gives none), or "?", which reads as no number, where text runs
// into the field from the left. Full phase: right-aligned in 34-37 with 38
// blank, or in 34-38 as some lists write it. Half phase: right-aligned in
// 37-41 before the flag in 43, or in 38-42 beside it.
std::string_view magnitude_field(std::string_view line, Layout layout)
{
    size_t col = layout == Layout::full_phase ? 34 : 37;
    size_t width = layout == Layout::full_phase ? 5 : 6;
    std::string_view field = columns(line, col, width);
    if (!blank_at(line, col) && !blank_at(line, col - 1))
        return "?";   // text that goes on to the left: no number of its own
    return trim_space(field);
}

// The first line of a full-phase list: "00001" and column titles, with no
// magnitude where the lines have theirs.
bool full_phase_header(std::string_view line)
{
    return line.substr(0, 5) == "00001"
           && !decimal(trim_space(columns(line, 34, 4))).has_value();
}

// The text's lines one by one, without their line ends.
class Lines {
public:
    explicit Lines(std::string_view t) : t_(t) {}
    bool next(std::string_view &line)
    {
        if (pos_ >= t_.size())
            return false;
        size_t end = t_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = t_.size();
        line = t_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view t_;
    size_t pos_ = 0;
};

// One line's value, in file order.
struct Given {
    long catalog;
    double mag;
    bool rcs;
};

// The lines' values as the file's lists: sorted by catalog number, the
// later of a number given twice kept.
void finish(std::vector<Given> &given, MagFile &out)
{
    auto by_number = [](const Given &a, const Given &b) { return a.catalog < b.catalog; };
    size_t estimates = (size_t)std::count_if(given.begin(), given.end(), [](const Given &g) { return g.rcs; });
    out.standard.reserve(given.size() - estimates);
    out.rcs.reserve(estimates);
    if (!std::is_sorted(given.begin(), given.end(), by_number))
        std::stable_sort(given.begin(), given.end(), by_number);
    for (size_t i = 0; i < given.size(); i++) {
        if (i + 1 < given.size() && given[i + 1].catalog == given[i].catalog)
            continue;
        (given[i].rcs ? out.rcs : out.standard).push_back({given[i].catalog, given[i].mag});
    }
}

// Room for the values of a table of this many bytes: lines are longer.
constexpr size_t least_line = 32;

// The fixed layout of the text, told by the shape of its lines: the
// full-phase header decides at once; else the shape most of the first lines
// have, when most have one. None when the text has neither.
std::optional<Layout> fixed_layout(std::string_view text)
{
    Lines probe(text);
    size_t seen = 0, full = 0, half = 0;
    for (std::string_view l; seen < detect_lines && probe.next(l);) {
        if (trim_space(l).empty())
            continue;
        if (seen == 0 && full_phase_header(l))
            return Layout::full_phase;
        seen++;
        full += full_phase_shape(l);
        half += half_phase_shape(l);
    }
    if (2 * full > seen)
        return Layout::full_phase;
    if (2 * half > seen)
        return Layout::half_phase;
    return std::nullopt;
}

// Reads every line in the layout. A line without a magnitude (a name alone,
// an RCS alone) says nothing and is left out of the count.
void read_fixed(std::string_view text, Layout layout, MagFile &out)
{
    std::vector<Given> given;
    given.reserve(text.size() / least_line);
    Lines lines(text);
    bool first = true;
    for (std::string_view line; lines.next(line);) {
        if (trim_space(line).empty())
            continue;
        bool header = first && layout == Layout::full_phase && full_phase_header(line);
        first = false;
        std::string_view field = magnitude_field(line, layout);
        if (header || field.empty())
            continue;
        std::optional<Decimal> d = decimal(field);
        long cat = catalog_of(line);
        double mag = d ? decimal_value(*d, layout == Layout::full_phase ? full_to_half_tenths : 0) : NAN;
        if (cat < 0 || !in_range(mag)) {
            out.passed_over++;
            continue;
        }
        given.push_back({cat, mag, false});
    }
    finish(given, out);
}

// The column of a header whose name is want, in any case; -1 when none.
int column_of(const std::vector<std::string_view> &header, std::string_view want)
{
    for (size_t i = 0; i < header.size(); i++) {
        std::string_view h = trim_space(header[i]);
        if (h.size() == want.size()
            && std::equal(h.begin(), h.end(), want.begin(),
                          [](char a, char b) { return (a & ~0x20) == b; }))
            return (int)i;
    }
    return -1;
}

std::string_view field_at(const std::vector<std::string_view> &row, int col)
{
    return col >= 0 && (size_t)col < row.size() ? trim_space(row[col]) : std::string_view();
}

// The row at pos split at its commas as far as the last column wanted
// (row holds that many fields, empty past the line's), when its line holds
// no quote; pos then moves past its line end. False, pos unchanged, for a
// line with a quote, which csv_row reads. The line is scanned once, sixteen
// bytes at a time where the machine has SSE2.
bool plain_row(std::string_view text, size_t &pos, size_t columns, std::vector<std::string_view> &row)
{
    row.resize(columns);
    std::string_view *field = row.data();
    const char *t = text.data();
    const size_t size = text.size();
    size_t start = pos, n = 0, i = pos, end = size;
    bool found_end = false;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), newline = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        unsigned c = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma));
        unsigned q = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote));
        unsigned e = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline));
        if (e) {
            unsigned before = (e & (0u - e)) - 1;   // the bytes before the line end
            c &= before;
            q &= before;
        }
        if (q)
            return false;
        for (; c && n < columns; c &= c - 1) {
            size_t at = i + (size_t)std::countr_zero(c);
            field[n++] = std::string_view(t + start, at - start);
            start = at + 1;
        }
        if (e) {
            end = i + (size_t)std::countr_zero(e);
            found_end = true;
            break;
        }
    }
#endif
    for (; !found_end && i < size; i++) {
        if (t[i] == '\n') {
            end = i;
            break;
        }
        if (t[i] == '"')
            return false;
        if (t[i] == ',' && n < columns) {
            field[n++] = std::string_view(t + start, i - start);
            start = i + 1;
        }
    }
    size_t stop = end > pos && t[end - 1] == '\r' ? end - 1 : end;
    if (n < columns)
        field[n++] = std::string_view(t + start, stop - start);
    for (; n < columns; n++)
        field[n] = std::string_view();
    pos = end + 1;
    return true;
}

void read_csv(std::string_view text, size_t pos, int cat_col, int std_col, int rcs_col,
              MagFile &out)
{
    const size_t columns = (size_t)std::max({cat_col, std_col, rcs_col}) + 1;
    std::vector<Given> given;
    given.reserve(text.size() / least_line);
    std::vector<std::string_view> row;
    std::deque<std::string> store;
    for (unsigned line = 2; pos < text.size(); line++) {
        // Most rows hold no quotes: those are split only as far as needed.
        if (!plain_row(text, pos, columns, row) && !csv_row(text, pos, row, store)) {
            out = MagFile();
            out.error = "UNTERMINATED QUOTE IN LINE " + std::to_string(line);
            return;
        }
        std::string_view num = field_at(row, cat_col);
        std::string_view std_mag = field_at(row, std_col), rcs = field_at(row, rcs_col);
        if (num.empty())
            continue;
        std::optional<double> mag;
        bool estimate = std_mag.empty();
        if (!estimate) {
            mag = csv_number(std_mag);
        } else if (std::optional<double> m2 = csv_number(rcs); m2 && *m2 > 0) {
            mag = rcs_zero_mag - 2.5 * std::log10(*m2);
        } else {
            continue;   // no RCS, or LARGE and the like: nothing to estimate from
        }
        long cat = catalog_token(num);
        if (cat < 0 || !mag || !in_range(*mag)) {
            out.passed_over++;
            continue;
        }
        given.push_back({cat, *mag, estimate});
    }
    finish(given, out);
}

// True when the bytes cannot be a text table: a NUL among the first.
bool binary(std::string_view t)
{
    return memchr(t.data(), '\0', std::min(t.size(), text_probe)) != nullptr;
}

} // namespace

MagFile read_magnitude_table(std::string_view text)
{
    MagFile out;
    text = skip_bom(text);
    if (binary(text)) {
        out.error = "NOT TEXT";
        return out;
    }
    // The first non-blank line: a CSV header, or the first of the lines
    // that decide a fixed layout.
    Lines lines(text);
    std::string_view line;
    size_t start = 0;
    while (lines.next(line) && trim_space(line).empty())
        start = (size_t)(line.data() + line.size() - text.data()) + 1;
    if (trim_space(line).empty()) {
        out.error = "EMPTY FILE";
        return out;
    }
    if (line.find(',') != std::string_view::npos) {
        std::vector<std::string_view> header;
        std::deque<std::string> store;
        size_t pos = start;
        csv_row(text, pos, header, store);
        int cat_col = column_of(header, "NORAD_CAT_ID");
        int std_col = column_of(header, "STD_MAG"), rcs_col = column_of(header, "RCS");
        if (cat_col >= 0 && std_col < 0 && rcs_col < 0) {
            out.error = "NO STD_MAG OR RCS COLUMN";
            return out;
        }
        if (cat_col >= 0) {
            read_csv(text, pos, cat_col, std_col, rcs_col, out);
            return out;
        }
    }
    std::optional<Layout> layout = fixed_layout(text.substr(start));
    if (layout)
        read_fixed(text.substr(start), *layout, out);
    if (layout && out.standard.empty()) {
        out = MagFile();   // the shape of a table, but not one magnitude in it
        out.error = "NOT A MAGNITUDE TABLE";
    } else if (!layout) {
        out.error = line.find(',') != std::string_view::npos ? "NO NORAD_CAT_ID COLUMN" : "NOT A MAGNITUDE TABLE";
    }
    return out;
}

namespace {

// a and b merged by catalog number; b's entry wins where both have one.
std::vector<MagEntry> merged(const std::vector<MagEntry> &a, const std::vector<MagEntry> &b)
{
    std::vector<MagEntry> out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].catalog < b[j].catalog)) {
            out.push_back(a[i++]);
        } else {
            if (i < a.size() && a[i].catalog == b[j].catalog)
                i++;
            out.push_back(b[j++]);
        }
    }
    return out;
}

const MagEntry *find_in(const std::vector<MagEntry> &v, long catalog)
{
    auto it = std::lower_bound(v.begin(), v.end(), catalog,
                               [](const MagEntry &e, long c) { return e.catalog < c; });
    return it != v.end() && it->catalog == catalog ? &*it : nullptr;
}

} // namespace

void Magnitudes::add(MagFile f)
{
    for (auto [known, given] : {std::pair{&standard_, &f.standard}, std::pair{&rcs_, &f.rcs}}) {
        if (known->empty())
            *known = std::move(*given);
        else if (!given->empty())
            *known = merged(*known, *given);
    }
}

std::optional<Magnitudes::Found> Magnitudes::find(long catalog) const
{
    if (catalog < 0)
        return std::nullopt;
    if (const MagEntry *e = find_in(standard_, catalog))
        return Found{e->mag, MagSource::table};
    if (const MagEntry *e = find_in(rcs_, catalog))
        return Found{e->mag, MagSource::rcs};
    return std::nullopt;
}

void Magnitudes::apply(SatRecord &rec) const
{
    if (rec.mag_known())
        return;
    if (std::optional<Found> f = find(rec.catalog)) {
        rec.abmag = f->mag;
        rec.mag_source = f->source;
    }
}
