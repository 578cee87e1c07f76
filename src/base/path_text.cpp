/*
 * Handles paths purely as text, without touching the file system. Stem and extension both start
 * from `file_name` and cut at the same dot, so they agree on which names have an extension. These
 * three return the path's raw bytes, while `lossy_text` and `file_name_text` pass theirs through
 * the UTF-8 conversion.
 */
#include "base/path_text.h"

#include <string_view>
#include <system_error>

#include "base/unicode_text.h"

namespace tessaloom::path_text {

std::string lossy_text(const std::filesystem::path& path) { return unicode::to_valid_utf8(path.native()); }

// Keeps the last piece that is neither empty nor ".", so "/a/b/./" gives "b". An empty path, "/"
// and a path ending in ".." have no name.
std::optional<std::string> file_name(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view piece = std::string_view(text).substr(start, end - start);
        if (!piece.empty() && piece != ".") last = piece;
        start = end + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return std::string(*last);
}

std::string file_name_text(const std::filesystem::path& path) {
    const auto name = file_name(path);
    return name ? unicode::to_valid_utf8(*name) : std::string();
}

namespace {

// Position of the dot that starts the extension, or npos.
std::size_t extension_dot(const std::string& name) {
    // A leading dot alone starts no extension: ".cfg" is all stem. "a.tar.gz" splits into "a.tar"
    // and "gz", and "a." has an empty extension rather than none.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

}  // namespace

std::optional<std::string> file_stem(const std::filesystem::path& path) {
    auto name = file_name(path);
    if (!name) return std::nullopt;
    const std::size_t dot = extension_dot(*name);
    return dot == std::string::npos ? *name : name->substr(0, dot);
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    auto name = file_name(path);
    if (!name) return std::nullopt;
    const std::size_t dot = extension_dot(*name);
    if (dot == std::string::npos) return std::nullopt;
    return name->substr(dot + 1);
}

// Compares whole components as written, so "/a/bc" is not inside "/a/b". A path is inside itself,
// and an empty `outer` contains every path.
bool is_inside(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    auto inner_part = inner.begin();
    for (const std::filesystem::path& part : outer) {
        if (part.empty()) continue;  // a trailing separator
        if (inner_part == inner.end() || *inner_part != part) return false;
        ++inner_part;
    }
    return true;
}

// Unlike `file_name`, a trailing separator gives an empty text here: "a/b/" has no last component.
std::string last_component_text(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    if (name == "." || name == "..") {
        return {};
    }
    return name.string();
}

std::string system_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

namespace {

std::string_view trim_white_space(std::string_view text) { return unicode::trim(text); }

bool is_quote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::string clean_path_string(std::string_view input) {
    std::string_view text = trim_white_space(input);
    // Each pass peels one matching pair, so nested quotes come off too; an unpaired opening quote
    // is dropped once and ends the loop.
    while (!text.empty() && is_quote(text.front())) {
        if (text.size() >= 2 && text.back() == text.front()) {
            text = trim_white_space(text.substr(1, text.size() - 2));
            continue;
        }
        text = trim_white_space(text.substr(1));
        break;
    }
    // Input of only quotes or white space ends here, before `back()` would read an empty view.
    if (text.empty()) return {};
    if (is_quote(text.back())) text = trim_white_space(text.substr(0, text.size() - 1));
    if (text.starts_with("file://")) text.remove_prefix(7);

    std::string cleaned;
    cleaned.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ' ') continue;
        cleaned.push_back(text[i]);
    }
    return cleaned;
}

}  // namespace tessaloom::path_text
