#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace tessaloom {

// Turns a path typed or pasted by the user into a plain file-system path: trims Unicode white
// space, removes matching (and stray) quotes, a lower-case "file://" prefix, and the backslashes
// of escaped spaces. Never fails.
std::string clean_path_string(std::string_view text);

// The per-user folder for prepared cover images, created on demand: preview_cache in the
// application's cache folder (creation errors are left to the caller's own write to report),
// else tessaloom_preview_cache in the temporary folder as platform::user_temporary_folder gives
// it (this user's alone), or why there is none.
Result<std::filesystem::path> get_preview_cache_dir();

}  // namespace tessaloom
