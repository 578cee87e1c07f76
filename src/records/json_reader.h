#pragma once
// The reading side of the record codec. A request body is read twice and never turned into a
// tree: a first pass checks that the whole text is one well-formed JSON value (so a syntax error
// always wins over a shape error, wherever each sits), then a pull reader walks the checked text
// once more while the records are filled straight from it. Memory therefore stays close to the
// body and the records it holds, whatever the body's shape.
//
// The reader keeps every object member in the order given, duplicates included (so that a key
// given twice can be refused), knows where each value ended in the text (for the line and
// column of a refusal) and keeps integers and fractions apart exactly as they were written
// (120.0 is a fraction, not an integer).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tessaloom::records {

// Line and column (both counted from 1, the column in bytes) of the last byte of a value.
// A line of 0 means "not known": values that came from an already-parsed `Json` or from a
// query string have no place in a text.
struct TextPosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// One value that is not a container, as read.
struct JsonScalar {
    enum class Kind : std::uint8_t {
        null,
        boolean,
        unsigned_integer,  // a non-negative integer that fits 64 bits
        negative_integer,  // a negative integer that fits 64 bits
        floating,          // written with a fraction or exponent, or too wide for 64 bits
        string,
    };

    Kind kind = Kind::null;
    // A text taken from a query string: numeric and boolean fields parse it.
    bool from_query = false;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string text;
    TextPosition end;
};

struct JsonSyntaxError {
    std::string message;  // already ends with " at line L column C"
};

// Checks that `text` is one JSON value filling the whole text (blanks around it allowed),
// without keeping anything of it. Never throws; on failure fills `error`.
bool check_json_syntax(std::string_view text, JsonSyntaxError& error);

// Walks a text that check_json_syntax accepted. A value is either read (a scalar), skipped, or
// entered (a container) and then stepped through with next_item / next_member.
class JsonReader {
public:
    enum class Next : std::uint8_t { null, boolean, number, string, array, object };

    struct Options {
        // Positions are reported (else every position is "not known").
        bool positions = true;
        // Every string value is a query text (see JsonScalar::from_query).
        bool query_texts = false;
    };

    explicit JsonReader(std::string_view checked_text) : JsonReader(checked_text, Options{}) {}
    JsonReader(std::string_view checked_text, Options options);

    // What the next value is, without reading it.
    Next peek();
    bool next_is_container() { const Next next = peek(); return next == Next::array || next == Next::object; }

    // Reads a value that is not a container.
    JsonScalar read_scalar();
    // Skips any value; returns where it ended.
    TextPosition skip_value();
    // How many items the array that comes next holds, or members the object holds; nothing is
    // consumed.
    std::size_t count_entries();

    // Consumes the '[' or '{' that comes next.
    void enter();
    // Inside an array: true when another item follows (the reader stands before it); false at
    // the closing bracket, which is consumed (see closed_at).
    bool next_item();
    // Inside an object: true with the next member's key (the reader stands before its value);
    // false at the closing brace, which is consumed.
    bool next_member(std::string& key, TextPosition& key_end);
    // Where the container closed by the last next_item / next_member ended.
    TextPosition closed_at() const { return closed_at_; }

    // Any value, kept as it came, as a Json. A key given twice keeps its first place and its
    // last value, as a map would.
    Json read_any();

private:
    void skip_blanks();
    TextPosition here_end() const;
    void read_string_into(std::string& out);
    void skip_string();
    JsonScalar read_number();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::size_t line_start_ = 0;
    Options options_;
    TextPosition closed_at_;
};

}  // namespace tessaloom::records
