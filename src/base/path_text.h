#pragma once
// Paths as text: whether one path lies inside another; the names kit formats read out of paths
// (the last component, its stem and its extension, with the usual rules: trailing separators and
// "." components ignored; a leading dot is part of the stem, not an extension); paths as text
// with invalid UTF-8 replaced; and the plain path a user's typed or pasted text names.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaloom::path_text {

// The path as text, each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_text(const std::filesystem::path& path);

// The last component's raw bytes, or nothing for "", "/", "." or a path ending in "..".
std::optional<std::string> file_name(const std::filesystem::path& path);
// The last component as lossy text; empty text when there is none.
std::string file_name_text(const std::filesystem::path& path);
// The last component without its last extension (".hidden" keeps its dot), raw bytes.
std::optional<std::string> file_stem(const std::filesystem::path& path);
// The text after the last dot of the last component, raw bytes; nothing when there is no dot
// or the only dot leads the name. "a." has the empty extension.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// True when `inner` is `outer` or lies below it: whole components compared as written (no link
// is resolved and no ".." folded, so callers that need that pass canonical paths); a trailing
// separator counts for nothing. "Strictly below" is is_inside(outer, inner) && !is_inside(inner,
// outer).
bool is_inside(const std::filesystem::path& outer, const std::filesystem::path& inner);

// The last path component as text, empty when the path has none ("/music/" or ""); unlike
// file_name, a path ending in "/" or "." has none.
std::string last_component_text(const std::filesystem::path& path);

// The system's text for an error number.
std::string system_error_text(int error_number);

// Turns a path typed or pasted by the user into a plain file-system path: trims Unicode white
// space, removes matching (and stray) quotes, a lower-case "file://" prefix, and the backslashes
// of escaped spaces. Never fails.
std::string clean_path_string(std::string_view text);

}  // namespace tessaloom::path_text
