#pragma once
// Per-user folders. The application keeps its data where the desktop expects it on Linux:
// $XDG_DATA_HOME/tessaloom (default ~/.local/share/tessaloom) and $XDG_CACHE_HOME/tessaloom
// (default ~/.cache/tessaloom); settings the user edits in $XDG_CONFIG_HOME/tessaloom (default
// ~/.config/tessaloom). Nothing is created here.
#include <filesystem>
#include <optional>

namespace tessaloom::platform {

// HOME when it is set, non-empty and valid UTF-8.
std::optional<std::filesystem::path> home_dir();
// The application's data folder, or nothing when neither XDG_DATA_HOME nor HOME is usable.
std::optional<std::filesystem::path> user_data_dir();
// The application's cache folder, or nothing when neither XDG_CACHE_HOME nor HOME is usable.
std::optional<std::filesystem::path> user_cache_dir();
// The application's configuration folder, or nothing when neither XDG_CONFIG_HOME nor HOME is usable.
std::optional<std::filesystem::path> user_config_dir();

}  // namespace tessaloom::platform
