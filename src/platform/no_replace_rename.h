#pragma once
// Moving a finished folder to its final name without ever replacing what is already there.
#include <filesystem>
#include <optional>
#include <string>

namespace tessaloom::platform {

enum class RenameOutcome { renamed, target_exists, failed };

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::failed;
    std::string error;  // the system's text when failed (or target_exists)
};

// Renames `from` to `to` atomically unless `to` exists (a file, a folder, a link). Where the
// file system cannot do that atomically, it checks for `to` first and then renames, which leaves
// a short window in which a folder created meanwhile could be replaced.
RenameResult rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tessaloom::platform
