// A strict JSON reader (RFC 8259: no trailing commas, no leading zeros, no raw control
// characters, valid UTF-8) for checking what the kit writes: the entities fuzz target reads
// every listing back, and the kit's end-to-end tests read the values they compare.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::u32string text;  // a string's code points
    std::vector<JsonValue> items;
    std::vector<std::u32string> names;  // an object's members in order, repeats kept
    std::vector<JsonValue> values;

    // The last member with this name (as most readers keep a repeated name); null when none.
    const JsonValue* member(std::string_view name) const;
    // The string's code points as bytes; false when one is above U+00FF.
    bool bytes(std::string& out) const;
};

// Reads one whole JSON text; false with `error` naming the place and the fault.
bool readJson(std::string_view text, JsonValue& value, std::string& error);

std::u32string codePoints(std::string_view bytes);  // each byte one code point
