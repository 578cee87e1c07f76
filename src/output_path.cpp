/*
 * Turns user text into an absolute path, testing for NUL bytes, then the home shorthand, then a
 * leading slash.
 */
#include "output_path.h"

#include <cstdlib>
#include <string>

#include "unicode_text.h"

namespace tessaloom {

Result<std::filesystem::path> absolute_output_path(std::string_view text) {
    // For messages only; the returned path keeps the original bytes.
    const std::string shown = unicode::to_valid_utf8(text);
    if (text.find('\0') != std::string_view::npos) return fail("Output path contains a NUL byte: " + shown);
    if (text == "~" || text.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        // A relative HOME is refused too, since the result must be absolute.
        if (home == nullptr || *home != '/') return fail("Can't expand ~ in the output path: HOME is not set");
        return std::filesystem::path(home) / std::string(text.substr(text.size() > 1 ? 2 : 1));
    }
    if (!text.starts_with("/")) {
        return fail("Output path must be absolute (or start with ~/): " + shown);
    }
    return std::filesystem::path(std::string(text));
}

}  // namespace tessaloom
