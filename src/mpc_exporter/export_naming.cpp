/*
 * Turns free text and source paths into file names for a kit folder, and finds the kit's cover or
 * clears other images away from it. Kit and sample names both pass through safe_export_name, and
 * the fallback cover name is built from it too, so a change there renames all three. The cover
 * lookup reads Expansion.xml first and derives a name only when that gives nothing usable.
 * Failures of the file system are absorbed here and lead to a fallback or a skipped entry.
 */
#include "mpc_exporter/export_naming.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "readable_file.h"
#include "mpc_exporter/expansion_description.h"
#include "unicode_text.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

// Counted in bytes, not characters: 80 ASCII letters fit, but only 40 letters that take two bytes
// each.
constexpr std::size_t max_name_bytes = 80;
constexpr std::size_t max_extension_characters = 10;

std::string trim_spaces(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// A file name split into stem and extension at its last dot; a name whose only dot leads it
// (".hidden") has no extension.
struct NameParts {
    std::string stem;
    std::optional<std::string> extension;
};

// "kick.v2.wav" splits into "kick.v2" and "wav". "kick." has an extension that is present but
// empty, so callers must handle that as well as nullopt.
NameParts split_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The length test comes first because it guards the four index reads after it.
bool has_position_prefix(std::string_view stem) {
    return stem.size() >= 4 && unicode::ascii_is_digit(stem[0]) && unicode::ascii_is_digit(stem[1]) &&
           unicode::ascii_is_digit(stem[2]) && stem[3] == '_';
}

// The component texts of a path with empty and "." components left out.
std::vector<std::string> significant_components(const fs::path& path) {
    // Iterating "a/b/" yields a last, empty element for the trailing separator; skipping it makes
    // the path equal to "a/b".
    std::vector<std::string> parts;
    for (const fs::path& element : path) {
        const std::string text = element.string();
        if (text.empty() || text == ".") continue;
        // The root may come back as "//" (a root name POSIX leaves open); it is still the root.
        parts.push_back(text.find_first_not_of('/') == std::string::npos ? std::string("/") : text);
    }
    return parts;
}

std::optional<std::string> read_text_file(const fs::path& path) {
    Result<std::string> text = read_regular_file(path);
    if (!text.ok()) return std::nullopt;
    return std::move(text.value());
}

// Entries must be lower case, because is_image_name lowers the extension before comparing.
constexpr std::array<std::string_view, 8> image_extensions = {"jpg", "jpeg", "png", "webp",
                                                              "bmp", "gif", "tif", "tiff"};

bool is_image_name(const std::string& name) {
    const NameParts parts = split_name(name);
    if (!parts.extension) return false;
    const std::string lowered = unicode::ascii_lower(*parts.extension);
    for (const std::string_view extension : image_extensions) {
        if (lowered == extension) return true;
    }
    return false;
}

}  // namespace

std::string safe_export_name(std::string_view name) {
    // Steps 1 and 2 in one pass: keep the allowed characters and drop a space that would follow
    // another kept space. Malformed UTF-8 reads as U+FFFD, which is no letter, and is dropped.
    std::string kept;
    kept.reserve(name.size());
    unicode::for_each_code_point(name, [&](char32_t code_point) {
        if (code_point == U' ') {
            // Looks at the last kept character, not the last one read: in "808 & Kick" the "&" is
            // dropped, the second space then follows a kept space, and the result is "808 Kick".
            if (kept.empty() || kept.back() != ' ') kept.push_back(' ');
        } else if (code_point == U'-' || code_point == U'_' || unicode::is_alphanumeric(code_point)) {
            unicode::append_utf8(kept, code_point);
        }
    });
    // Trimmed before the cut so that a leading space doesn't use up one of the bytes allowed.
    const std::string trimmed = trim_spaces(kept);

    // Whole characters only: stop at the first one that would pass the byte limit.
    std::size_t cut = 0;
    // After next_code_point, position is the end of the character just read. With 79 ASCII bytes
    // and then a two-byte letter it becomes 81, the loop stops, and cut stays at 79.
    for (std::size_t position = 0; position < trimmed.size();) {
        unicode::next_code_point(trimmed, position);
        if (position > max_name_bytes) break;
        cut = position;
    }
    // The cut may fall right after a space, hence the second trim. A name such as "!!!" has
    // nothing left by now and takes the default.
    const std::string result = trim_spaces(std::string_view(trimmed).substr(0, cut));
    return result.empty() ? std::string("Untitled Kit") : result;
}

std::string sample_export_name(const fs::path& source, std::size_t position) {
    // Stays in use when the path has no last component or its stem isn't valid UTF-8. As a whole,
    // "kits/003_Kick.WAV" at position 0 becomes "001_Kick.wav".
    std::string stem = "Sample";
    std::optional<std::string> extension;
    if (const std::optional<std::string> name = last_path_component(source)) {
        NameParts parts = split_name(*name);
        if (unicode::is_valid_utf8(parts.stem)) stem = std::move(parts.stem);
        if (parts.extension && unicode::is_valid_utf8(*parts.extension)) extension = std::move(parts.extension);
    }
    // Old prefixes are taken off so that exporting an exported sample again doesn't pile them up:
    // "012_003_Kick" leaves "Kick". The view points into stem, which must not change while it is
    // in use. A stem of only "003_" leaves nothing, and safe_export_name then supplies its
    // default.
    std::string_view remainder = stem;
    while (has_position_prefix(remainder)) remainder.remove_prefix(4);

    std::string cleaned_extension;
    for (const char character : extension.value_or("")) {
        // The limit counts characters kept, so dropped ones don't shorten the extension.
        if (cleaned_extension.size() == max_extension_characters) break;
        if (unicode::ascii_is_alphanumeric(character)) cleaned_extension += character;
    }
    cleaned_extension = unicode::ascii_lower(cleaned_extension);
    if (cleaned_extension.empty()) cleaned_extension = "wav";

    // Room for the 20 digits of the largest 64-bit value and the terminator. Three digits is a
    // minimum width: position 999 gives "1000".
    char number[24];
    std::snprintf(number, sizeof number, "%03zu", position + 1);
    return std::string(number) + "_" + safe_export_name(remainder) + "." + cleaned_extension;
}

std::string bare_sample_file_name(std::string_view reference) {
    // Both separators count on every platform, so "Kits\Bass\kick.wav" gives "kick.wav".
    const auto position = reference.find_last_of("/\\");
    return std::string(position == std::string_view::npos ? reference : reference.substr(position + 1));
}

namespace {

// The kit's Expansion.xml; kits copied from a case-insensitive disk may spell it differently.
fs::path expansion_description_path(const fs::path& kit_folder) {
    const fs::path exact = kit_folder / "Expansion.xml";
    std::error_code error;
    // The exact spelling wins, and the folder is listed only when it is absent. If nothing
    // matches, the exact path is still returned; reading it then fails and kit_cover_path goes on
    // to its derived name.
    if (fs::exists(exact, error)) return exact;
    fs::directory_iterator entries(kit_folder, error);
    if (error) return exact;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        if (unicode::ascii_iequals(it->path().filename().string(), "Expansion.xml")) return it->path();
    }
    return exact;
}

}  // namespace

fs::path kit_cover_path(const fs::path& kit_folder) { return kit_cover_path(kit_folder, kit_folder); }

fs::path kit_cover_path(const fs::path& kit_folder, const fs::path& final_folder) {
    if (const std::optional<std::string> text = read_text_file(expansion_description_path(kit_folder));
        text && unicode::is_valid_utf8(*text)) {
        const auto open = text->find("<img>");
        const auto close = text->find("</img>");
        // 5 is the length of "<img>". The test keeps the unsigned length below from wrapping round
        // when the closing tag stands before the opening one.
        if (open != std::string::npos && close != std::string::npos && close >= open + 5) {
            const std::string name =
                bare_sample_file_name(unicode::trim(std::string_view(*text).substr(open + 5, close - open - 5)));
            // "." and ".." would name the kit folder or its parent, not an image inside it.
            if (!name.empty() && name != "." && name != "..") return kit_folder / name;
        }
    }
    // Left empty when the folder has no usable name, which leads to
    // "com.tessaloom.kits.untitledkit.jpg"; a folder "My Kit" gives
    // "com.tessaloom.kits.mykit.jpg".
    std::string folder_name;
    if (const std::optional<std::string> component = last_path_component(final_folder);
        component && unicode::is_valid_utf8(*component)) {
        folder_name = *component;
    }
    return kit_folder / (expansion_identifier(safe_export_name(folder_name)) + ".jpg");
}

bool is_image_file_name(const std::string& name) { return is_image_name(name); }

void remove_extra_cover_images_except(const fs::path& kit_folder, const fs::path& keep,
                                      const std::optional<fs::path>& also_keep) {
    std::error_code error;
    fs::directory_iterator entries(kit_folder, error);
    if (error) return;
    // Paths are gathered first and deleted after the listing, because whether a directory iterator
    // sees changes made while it runs is unspecified.
    std::vector<fs::path> doomed;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        std::error_code type_error;
        if (!is_image_name(path.filename().string()) || !fs::is_regular_file(path, type_error)) continue;
        if (same_path_components(path, keep)) continue;
        if (also_keep && same_path_components(path, *also_keep)) continue;
        // The same file spelled another way (through a link, with "..") is kept as well.
        std::error_code same_error;
        // A kept path that doesn't exist yet makes this comparison false or an error, and either
        // way the entry counts as a different file.
        if (fs::equivalent(path, keep, same_error) && !same_error) continue;
        if (also_keep && fs::equivalent(path, *also_keep, same_error) && !same_error) continue;
        doomed.push_back(path);
    }
    for (const fs::path& path : doomed) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

std::optional<std::string> last_path_component(const fs::path& path) {
    // "kits/Bass//" gives "Bass". The root keeps its one slash, has an empty name after it and so
    // returns nullopt.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const auto slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

bool same_path_components(const fs::path& a, const fs::path& b) {
    if (a.is_absolute() != b.is_absolute()) return false;
    return significant_components(a) == significant_components(b);
}

bool means_default_output_folder(std::string_view output_dir) {
    if (output_dir.empty()) return true;
    const fs::path path(output_dir);
    // "./" has no significant components, just like ".", so the two compare equal.
    return same_path_components(path, "/") || same_path_components(path, ".");
}

}  // namespace tessaloom::mpc
