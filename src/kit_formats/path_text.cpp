/*
 * Works on the bytes of a POSIX path to get its last name, stem and extension, and turns paths and
 * error numbers into text for messages. The stem and the extension both build on file_name and on
 * one rule for the dot, so they split a name at the same place.
 */
#include "kit_formats/path_text.h"

#include <string_view>
#include <system_error>

#include "unicode_text.h"

namespace tessaloom::kit_formats {

std::string lossy_text(const std::filesystem::path& path) { return unicode::to_valid_utf8(path.native()); }

std::optional<std::string> file_name(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view piece = std::string_view(text).substr(start, end - start);
        // Empty and "." pieces are skipped, so "/kits/a.b/./" gives "a.b".
        if (!piece.empty() && piece != ".") last = piece;
        start = end + 1;
    }
    // A path ending in ".." names no entry of its own.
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
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".wav" has none, while "a.tar.gz"
    // gives "gz" and "a." gives an empty one.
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

std::string system_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace tessaloom::kit_formats
