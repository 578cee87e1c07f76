#include "files/output_path.h"

#include <string>

#include "base/unicode_text.h"
#include "platform/folders.h"

namespace tessaloom {

Result<std::filesystem::path> absolute_output_path(std::string_view text) {
    const std::string shown = unicode::to_valid_utf8(text);
    // Checked before anything else: the file system would cut the path at the NUL and write
    // somewhere the user never named.
    if (text.find('\0') != std::string_view::npos) return fail("Output path contains a NUL byte: " + shown);
    if (unicode::trim(text).empty()) return fail("Output path is empty");
    // Otherwise the text is the path exactly: a trailing space is part of a folder's name.
    if (text.starts_with("~/")) {
        const std::optional<std::filesystem::path> home = platform::home_dir();
        if (!home || !home->native().starts_with('/')) return fail("Can't expand ~ in the output path: HOME is not set");
        return *home / std::string(text.substr(2));
    }
    if (!text.starts_with("/")) return fail("Output path must be absolute (or start with ~/): " + shown);
    return std::filesystem::path(std::string(text));
}

}  // namespace tessaloom
