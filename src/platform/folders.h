#pragma once
// Where this user's engine data and caches live. Domain code asks here instead of testing the
// operating system itself; this is the Linux layer (XDG base directories).
#include <filesystem>
#include <optional>

namespace tessaloom::platform {

// The per-user data folder of the engine: $XDG_DATA_HOME/tessaloom, else ~/.local/share/tessaloom.
// None when neither variable gives a usable absolute folder. The folder is not created here.
std::optional<std::filesystem::path> user_data_dir();

// The per-user cache folder of the engine: $XDG_CACHE_HOME/tessaloom, else ~/.cache/tessaloom.
// None when neither variable gives a usable absolute folder. The folder is not created here.
std::optional<std::filesystem::path> user_cache_dir();

}  // namespace tessaloom::platform
