/*
 * Builds the per-user folder paths from the environment, which is read again on each call: the
 * public functions name a variable and a fallback, and xdg_dir chooses between them.
 */
#include "platform/folders.h"

#include <cstdlib>

#include "base/unicode_text.h"

namespace tessaloom::platform {

namespace {

std::optional<std::filesystem::path> usable_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    if (!unicode::is_valid_utf8(value)) return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
    // A relative XDG value counts as unset: XDG_CACHE_HOME="cache" with HOME="/home/me" gives
    // /home/me/.cache/tessaloom.
    if (auto xdg = usable_env_path(variable); xdg && xdg->is_absolute()) return *xdg / "tessaloom";
    if (auto home = home_dir()) return *home / home_relative / "tessaloom";
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return usable_env_path("HOME"); }

std::optional<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace tessaloom::platform
