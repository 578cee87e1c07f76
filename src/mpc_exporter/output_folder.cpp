/*
 * Picks a default export folder by trying places in order of preference, using filesystem calls
 * that report through an error code instead of throwing.
 */
#include "mpc_exporter/output_folder.h"

#include <system_error>

#include "platform/folders.h"

namespace tessaloom {

std::filesystem::path resolve_default_output_dir() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (const std::optional<fs::path> home_folder = platform::home_dir()) {
        const fs::path& home = *home_folder;
        fs::path expansions = home / "Music" / "MPC Expansions";
        if (fs::is_directory(expansions, error)) return expansions;
        fs::path created = home / "Music" / "MPC" / "Expansions";
        // The directory test that follows decides, not the error code, so an existing folder and a
        // failed creation need no separate handling.
        fs::create_directories(created, error);
        if (fs::is_directory(created, error)) return created;
        for (const char* name : {"Desktop", "Downloads"}) {
            fs::path candidate = home / name;
            if (fs::is_directory(candidate, error)) return candidate;
        }
    }
    fs::path fallback = fs::temp_directory_path(error) / "MPC_Expansions";
    fs::create_directories(fallback, error);
    return fallback;
}

}  // namespace tessaloom
