// The transmitter list's objects as Transmitter values.
#include "readel/transmitters.h"

#include <cmath>
#include <utility>

#include "readel/formats.h"
#include "readel/json_records.h"

namespace {

// Inclusive upper bound for each edge in frequency_of, in Hz.
constexpr double max_hz = 300e9;

// Gives the first match, so of a key that comes twice the earlier value counts. The pointer leads
// into r and must not outlive it.
const JsonValue *member(const JsonRecord &r, std::string_view key)
{
    for (const auto &[k, v] : r)
        if (k == key)
            return &v;
    return nullptr;
}

std::string text_of(const JsonRecord &r, std::string_view key)
{
    const JsonValue *v = member(r, key);
    if (!v || v->kind != JsonValue::Kind::string)
        return "";
    // Control characters, and the C1 controls of UTF-8 (C2 80 to C2 9F),
    // never reach a terminal.
    std::string s;
    const std::string &t = v->text;
    for (size_t i = 0; i < t.size(); i++) {
        unsigned char c = (unsigned char)t[i];
        // The pair becomes a single '?', so i has to skip its second byte. C2 A9 is outside the
        // range and passes through unchanged, byte by byte.
        if (c == 0xc2 && i + 1 < t.size() && (unsigned char)t[i + 1] >= 0x80
            && (unsigned char)t[i + 1] <= 0x9f) {
            s += '?';
            i++;
        } else {
            s += c < 0x20 || c == 0x7f ? '?' : (char)c;
        }
    }
    return s;
}

bool flag_of(const JsonRecord &r, std::string_view key)
{
    const JsonValue *v = member(r, key);
    return v && v->kind == JsonValue::Kind::boolean && v->flag;
}

// A frequency member: absent or null is none (true, has false); a number of
// 0 to 300 GHz is one; anything else is false.
bool frequency_of(const JsonRecord &r, std::string_view key, bool &has, double &hz)
{
    has = false;
    const JsonValue *v = member(r, key);
    if (!v || v->kind == JsonValue::Kind::null)
        return true;
    // Written as a negated range so that NaN is refused too. Zero is refused as well: it counts
    // neither as a frequency nor as none.
    if (v->kind != JsonValue::Kind::number || !(v->number > 0 && v->number <= max_hz))
        return false;
    has = true;
    hz = v->number;
    return true;
}

// A link's low and high edges: a high alone is a single frequency; edges in
// the wrong order are turned round.
bool link_of(const JsonRecord &r, std::string_view low, std::string_view high, bool &has,
             double &lo, double &hi)
{
    bool has_lo, has_hi;
    if (!frequency_of(r, low, has_lo, lo) || !frequency_of(r, high, has_hi, hi))
        return false;
    // With only a low of 145.8e6, hi becomes 145.8e6 as well. With neither edge, lo and hi end
    // equal at what the caller put in hi, and has stays false.
    if (!has_lo)
        lo = hi;
    if (!has_hi)
        hi = lo;
    if (hi < lo)
        std::swap(lo, hi);
    has = has_lo || has_hi;
    return true;
}

} // namespace

TransmitterFile read_transmitters(std::string_view text)
{
    TransmitterFile out;
    text = skip_bom(text);
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '[') {
        out.error = "NOT A LIST OF TRANSMITTERS";
        return out;
    }
    JsonRecords json = read_json_records(text);
    if (!json.error.empty()) {
        out.error = json.error;
        return out;
    }
    out.passed_over = json.not_objects;
    for (const JsonRecord &r : json.records) {
        Transmitter t;
        const JsonValue *id = member(r, "norad_cat_id");
        // The range and whole-number tests come before the cast to long below. The links are read
        // last and write into t, which is dropped when either fails.
        bool ok = id && id->kind == JsonValue::Kind::number && id->number >= 0
                  && id->number < 1e9 && id->number == std::floor(id->number)
                  && link_of(r, "downlink_low", "downlink_high", t.has_down, t.down_low, t.down_high)
                  && link_of(r, "uplink_low", "uplink_high", t.has_up, t.up_low, t.up_high);
        if (!ok) {
            out.passed_over++;
            continue;
        }
        t.catalog = (long)id->number;
        t.description = text_of(r, "description");
        t.type = text_of(r, "type");
        t.mode = text_of(r, "mode");
        t.alive = flag_of(r, "alive");
        t.invert = flag_of(r, "invert");
        out.entries.push_back(std::move(t));
    }
    // An empty list "[]" is valid and gives no entries and no error. A list whose members were all
    // passed over is refused.
    if (out.entries.empty() && out.passed_over > 0)
        out.error = "NOT A LIST OF TRANSMITTERS";
    return out;
}

std::vector<Transmitter> transmitters_of(const std::vector<Transmitter> &all, long catalog)
{
    std::vector<Transmitter> out;
    // Two passes over the whole list keep the file's order within each group, with no sort needed.
    for (bool alive : {true, false})
        for (const Transmitter &t : all)
            if (t.catalog == catalog && t.alive == alive)
                out.push_back(t);
    return out;
}
