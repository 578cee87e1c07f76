#pragma once
#include <filesystem>

#include "base/result.h"

namespace tessaloom::platform {

// The per-user folder for prepared cover images, created on demand: preview_cache in the
// application's cache folder (creation errors are left to the caller's own write to report),
// else tessaloom_preview_cache in the temporary folder as user_temporary_folder gives it (this
// user's alone), or why there is none.
Result<std::filesystem::path> get_preview_cache_dir();

}  // namespace tessaloom::platform
