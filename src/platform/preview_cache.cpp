/*
 * Picks the folder for prepared covers, preferring the user's cache folder; a creation error is
 * dropped there, so a returned path does not prove that the folder exists.
 */
#include "platform/preview_cache.h"

#include <system_error>

#include "platform/folders.h"
#include "platform/temporary_folders.h"

namespace tessaloom::platform {

Result<std::filesystem::path> get_preview_cache_dir() {
    const std::optional<std::filesystem::path> cache = user_cache_dir();
    if (!cache) return user_temporary_folder("tessaloom_preview_cache");
    std::filesystem::path folder = *cache / "preview_cache";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

}  // namespace tessaloom::platform
