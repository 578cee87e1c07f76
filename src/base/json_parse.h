#pragma once
// Reading large JSON documents (track files of several megabytes).
#include <string_view>

#include "base/json.h"

namespace tessaloom {

// Parses exactly as Json::parse(text, nullptr, false) does (strict: nothing but white space may
// follow the value; of a key given twice the last value wins, in the first one's place; any
// error gives a discarded value), about twice as fast on large documents: each object and array
// is built once with its final size, where the default parser grows ordered objects member by
// member and every growth deep-copies the members already read.
Json parse_json(std::string_view text);

}  // namespace tessaloom
