#pragma once
// The reading side of the record codec works on its own small JSON tree rather than on `Json`:
// it keeps every object member in the order given, duplicates included (so that a key given
// twice can be refused), remembers where each value ended in the text (for the line and column
// of a refusal) and keeps integers and fractions apart exactly as they were written (120.0 is a
// fraction, not an integer).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace tessaloom::records {

// Line and column (both counted from 1, the column in bytes) of the last byte of a value.
// A line of 0 means "not known": values that came from an already-parsed `Json` or from a
// query string have no place in a text.
struct TextPosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct JsonMember;

struct JsonNode {
    enum class Kind : std::uint8_t {
        null,
        boolean,
        unsigned_integer,  // a non-negative integer that fits 64 bits
        negative_integer,  // a negative integer that fits 64 bits
        floating,          // written with a fraction or exponent, or too wide for 64 bits
        string,
        array,
        object,
    };

    Kind kind = Kind::null;
    // A text taken from a query string: numeric and boolean fields parse it.
    bool from_query = false;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string text;
    std::vector<JsonNode> items;
    std::vector<JsonMember> members;
    TextPosition end;
};

struct JsonMember {
    std::string key;
    TextPosition key_end;
    JsonNode value;
};

struct JsonSyntaxError {
    std::string message;  // already ends with " at line L column C"
};

// Parses one JSON value that fills the whole text (blanks around it allowed). Never throws.
// On failure returns nullopt and fills `error`.
std::optional<JsonNode> parse_json_tree(std::string_view text, JsonSyntaxError& error);

JsonNode json_to_tree(const Json& value);
Json tree_to_json(const JsonNode& node);

}  // namespace tessaloom::records
