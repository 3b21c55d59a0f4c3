// The OMM reader of JSON: an array of objects with the OMM keywords (or one
// such object), values as numbers or strings; and flat records of any
// such array. The only file that knows the JSON parser.
#include "readel/formats.h"
#include "readel/json_records.h"

#include <simdjson.h>

#include <cctype>
#include <charconv>

namespace {

// Characters for a number written back as the shortest text that reads as
// the same double.
constexpr int number_chars = 32;

// Builds one set of fields from an object and hands it to omm_add. Members whose key omm_key does
// not know are passed over. When a key is repeated, the later value replaces the earlier one,
// except that a later null leaves the earlier value standing.
void add_object(simdjson::dom::object obj, OmmSets &out)
{
    OmmFields f;
    // One buffer per keyword, because f.value holds only views: the number texts must stay in
    // place until omm_add has returned.
    char numbers[omm_nkeys][number_chars];
    for (auto field : obj) {
        int k = omm_key(field.key);
        if (k < 0)
            continue;
        simdjson::dom::element v = field.value;
        char *buf = numbers[k], *end = buf;
        switch (v.type()) {
        case simdjson::dom::element_type::STRING:
            // Points into the parser's document, not into numbers, so the caller's parser must
            // still be alive here.
            f.value[k] = std::string_view(v);
            continue;
        case simdjson::dom::element_type::INT64:
            // to_chars writes no terminating NUL, so the returned end is what gives the length:
            // 51.64 leaves end at buf + 5. No 64-bit integer or shortest double needs all 32
            // characters, which is why the error code is not looked at.
            end = std::to_chars(buf, buf + number_chars, int64_t(v)).ptr;
            break;
        case simdjson::dom::element_type::UINT64:
            end = std::to_chars(buf, buf + number_chars, uint64_t(v)).ptr;
            break;
        case simdjson::dom::element_type::DOUBLE:
            end = std::to_chars(buf, buf + number_chars, double(v)).ptr;
            break;
        case simdjson::dom::element_type::NULL_VALUE:
            continue;
        // Unlike null, which leaves the field untouched, these put the text "?" in it, so the
        // field is not taken for an absent one.
        default:   // true, false, an array or an object: no value of ours
            *end++ = '?';
            break;
        }
        f.value[k] = std::string_view(buf, end - buf);
    }
    omm_add(f, out);
}

// The parser's message, in upper case as the product's messages are.
std::string parse_error(simdjson::error_code err)
{
    std::string why = simdjson::error_message(err);
    // The cast matters: toupper is undefined for a negative char other than EOF.
    for (char &c : why)
        c = (char)toupper((unsigned char)c);
    return why;
}

// Copies keys and strings out of the document, so the record outlives the parser. Members keep
// their order, and a repeated key gives two entries.
JsonRecord record_of(simdjson::dom::object obj)
{
    JsonRecord r;
    for (auto field : obj) {
        JsonValue v;
        simdjson::dom::element e = field.value;
        switch (e.type()) {
        case simdjson::dom::element_type::STRING:
            v.kind = JsonValue::Kind::string;
            v.text = std::string(std::string_view(e));
            break;
        case simdjson::dom::element_type::INT64:
            v.kind = JsonValue::Kind::number;
            // Whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
            v.number = (double)int64_t(e);
            break;
        case simdjson::dom::element_type::UINT64:
            v.kind = JsonValue::Kind::number;
            v.number = (double)uint64_t(e);
            break;
        case simdjson::dom::element_type::DOUBLE:
            v.kind = JsonValue::Kind::number;
            v.number = double(e);
            break;
        case simdjson::dom::element_type::BOOL:
            v.kind = JsonValue::Kind::boolean;
            v.flag = bool(e);
            break;
        // v is new for each member, so its kind is already null.
        case simdjson::dom::element_type::NULL_VALUE:
            break;
        default:   // an array or an object
            v.kind = JsonValue::Kind::other;
            break;
        }
        r.emplace_back(std::string(field.key), std::move(v));
    }
    return r;
}

} // namespace

JsonRecords read_json_records(std::string_view text)
{
    JsonRecords out;
    simdjson::dom::parser parser;
    // The parser may read some bytes past the end of its input, so it gets a copy with padding.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (auto err = parser.parse(padded).get(root)) {
        out.error = parse_error(err);
        return out;
    }
    simdjson::dom::object obj;
    simdjson::dom::array arr;
    // A wrong type comes back as an error code, so the object is tried first and then the array; a
    // bare number or string fails both.
    if (root.get_object().get(obj) == simdjson::SUCCESS) {
        out.records.push_back(record_of(obj));
    } else if (root.get_array().get(arr) == simdjson::SUCCESS) {
        for (simdjson::dom::element item : arr) {
            if (item.get_object().get(obj) == simdjson::SUCCESS)
                out.records.push_back(record_of(obj));
            else
                out.not_objects++;
        }
    } else {
        out.error = "NOT AN ARRAY OF OBJECTS";
    }
    return out;
}

OmmSets read_omm_json(std::string_view text)
{
    OmmSets out;
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (auto err = parser.parse(padded).get(root)) {
        std::string why = simdjson::error_message(err);
        for (char &c : why)
            c = (char)toupper((unsigned char)c);
        out.error = why;
        return out;
    }
    simdjson::dom::object obj;
    simdjson::dom::array arr;
    if (root.get_object().get(obj) == simdjson::SUCCESS) {
        add_object(obj, out);
    } else if (root.get_array().get(arr) == simdjson::SUCCESS) {
        for (simdjson::dom::element item : arr) {
            if (item.get_object().get(obj) == simdjson::SUCCESS) {
                add_object(obj, out);
            } else {
                // The position is one more than the records tallied so far: after 2 sets, 1
                // refused and 0 skipped it says 4. Hence skipped is raised only after the message
                // is built.
                out.cautions.push_back("CAUTION:  SKIPPED RECORD "
                                       + std::to_string(out.sets.size() + out.refused + out.skipped + 1)
                                       + ":  NOT AN OBJECT\n");
                out.skipped++;
            }
        }
    } else {
        out.error = "NOT AN ARRAY OF OMM OBJECTS";
    }
    return out;
}
