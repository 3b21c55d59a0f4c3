// Flat records of a JSON file: an array of objects (or one object) whose
// members are read as plain values. The JSON parser stays behind
// omm_json.cpp, which implements this.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { null, boolean, number, string, other } kind = Kind::null;
    bool flag = false;      // boolean
    double number = 0;      // number
    std::string text;       // string
};

using JsonRecord = std::vector<std::pair<std::string, JsonValue>>;

struct JsonRecords {
    std::vector<JsonRecord> records;   // the objects, in the file's order
    size_t not_objects = 0;            // items of the array that are no object
    std::string error;                 // upper case; empty when the text was read
};

// The records of text: error says why for text that is no JSON, or whose
// top is neither an array nor an object.
JsonRecords read_json_records(std::string_view text);
