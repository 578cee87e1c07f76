/*
 * Cleans up path text supplied by the user and finds the folder for prepared cover images. The
 * cleaning is purely textual and never looks at the disk, while the folder lookup may create
 * directories.
 */
#include "server/path_helpers.h"

#include <cstdlib>
#include <system_error>

#include "platform/folders.h"
#include "platform/temporary_folders.h"
#include "unicode_text.h"

namespace tessaloom {

namespace {

std::string_view trim_white_space(std::string_view text) { return unicode::trim(text); }

bool is_quote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::string clean_path_string(std::string_view input) {
    std::string_view text = trim_white_space(input);
    // Peels nested pairs one layer per pass: "'/a/b'" loses the double quotes, then the single
    // ones. An unmatched opening quote is dropped once and ends the loop.
    while (!text.empty() && is_quote(text.front())) {
        if (text.size() >= 2 && text.back() == text.front()) {
            text = trim_white_space(text.substr(1, text.size() - 2));
            continue;
        }
        text = trim_white_space(text.substr(1));
        break;
    }
    // back() on an empty view is undefined, and input made only of quotes ends up empty here.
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

Result<std::filesystem::path> get_preview_cache_dir() {
    const std::optional<std::filesystem::path> cache = platform::user_cache_dir();
    if (!cache) return platform::user_temporary_folder("tessaloom_preview_cache");
    std::filesystem::path folder = *cache / "preview_cache";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

}  // namespace tessaloom
