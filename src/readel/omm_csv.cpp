// The OMM reader of CSV: a header line of keywords in any order, then one
// message a line, fields quoted as RFC 4180 has it.
#include "readel/formats.h"
#include "util/util.h"

#include <deque>

// Turns CSV text into OMM sets in one pass. csv_row cuts the row at pos and leaves pos behind its
// newline; it fails only on a quote that never closes. read_omm_csv calls it once for the header,
// which gives each column its key, then for the later rows, whose values go to omm_add. Fields are
// views into the text, or into store where doubled quotes were undone, so use them before the next
// csv_row call.
bool csv_row(std::string_view t, size_t &pos, std::vector<std::string_view> &fields,
             std::deque<std::string> &store)
{
    fields.clear();
    store.clear();
    for (;;) {
        if (pos < t.size() && t[pos] == '"') {
            size_t start = ++pos;
            bool doubled = false;
            for (;;) {
                size_t q = t.find('"', pos);
                if (q == std::string_view::npos) {
                    pos = t.size();
                    return false;
                }
                if (q + 1 < t.size() && t[q + 1] == '"') {
                    doubled = true;
                    pos = q + 2;
                    continue;
                }
                pos = q + 1;
                break;
            }
            std::string_view raw = t.substr(start, pos - 1 - start);
            // raw still holds both quotes of each pair: the loop copies the first and steps over
            // the second, so a""b becomes a"b. Growing a deque leaves its strings in place, so
            // earlier views into store stay valid.
            if (doubled) {
                std::string &s = store.emplace_back();
                for (size_t i = 0; i < raw.size(); i++) {
                    s += raw[i];
                    if (raw[i] == '"')
                        i++;
                }
                raw = s;
            }
            fields.push_back(raw);
            // Text between the closing quote and the next comma is dropped.
            while (pos < t.size() && t[pos] != ',' && t[pos] != '\n')
                pos++;
        } else {
            size_t end = pos;   // a plain loop: find_first_of tests each byte against each stop
            while (end < t.size() && t[end] != ',' && t[end] != '\n')
                end++;
            std::string_view f = t.substr(pos, end - pos);
            // The carriage return of a CR LF line end is not part of the last field.
            if (!f.empty() && f.back() == '\r' && end < t.size() && t[end] == '\n')
                f.remove_suffix(1);
            fields.push_back(f);
            pos = end;
        }
        if (pos >= t.size())
            return true;
        if (t[pos++] == '\n')
            return true;
    }
}

namespace {

std::string upper(std::string_view t)
{
    std::string s(trim_space(t));
    stoup(s.data());
    return s;
}

} // namespace

OmmSets read_omm_csv(std::string_view text)
{
    OmmSets out;
    text = skip_bom(text);
    std::vector<std::string_view> fields;
    std::deque<std::string> store;
    size_t pos = 0;
    if (!csv_row(text, pos, fields, store)) {
        out.error = "UNTERMINATED QUOTE IN LINE 1";
        return out;
    }
    std::vector<int> key;
    for (std::string_view f : fields)
        key.push_back(omm_key(upper(f)));

    for (unsigned line = 2; pos < text.size(); line++) {
        if (!csv_row(text, pos, fields, store)) {
            out = OmmSets();
            out.error = "UNTERMINATED QUOTE IN LINE " + std::to_string(line);
            return out;
        }
        if (fields.size() == 1 && trim_space(fields[0]).empty())
            continue;   // a blank line
        OmmFields f;
        // A short row leaves the remaining keys unset, and fields beyond the header are ignored. A
        // negative key marks a column that is skipped.
        for (size_t i = 0; i < fields.size() && i < key.size(); i++)
            if (key[i] >= 0)
                f.value[key[i]] = trim_space(fields[i]);
        omm_add(f, out);
    }
    return out;
}
