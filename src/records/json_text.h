#pragma once
// Writing JSON text. Every reply body and every JSON file the engine writes goes through these,
// so they must never throw: texts that are not valid UTF-8 (file names from old drives) get
// U+FFFD in place of each bad sequence, and numbers that JSON cannot hold are written as null.
#include <string>
#include <string_view>

#include "base/json.h"

namespace tessaloom::records {

// Compact form: no blanks, keys in the order of the object.
std::string dump_compact(const Json& value);

// Indented form for files people read: two spaces per level, "key": value.
std::string dump_pretty(const Json& value);

// Shortest decimal that reads back as the same double: "45.0", "0.20000000298023224", "1e20",
// "1.5e-7". Integer values keep ".0" so that the reader sees a fraction. Not finite → "null".
std::string format_double(double value);

// Appends `text` as a JSON string (quotes, escapes, U+FFFD for ill-formed UTF-8), exactly as
// dump_compact writes it: for replies too large to build as a Json tree first.
void append_json_string(std::string& out, std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (maximal subparts, as the

}  // namespace tessaloom::records
