#pragma once
// Zipping a folder for the user to pass on: a zip archive made in process with libzip.
//
// Threads: runs on the caller's thread, reads the folder and writes the archive; no state.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tessaloom::platform {

// Writes `archive` holding `folder` under its own name: the entry "{name}/" and every folder and
// regular file below it as "{name}/...", files deflated, in path order; links and special files
// are left out. The archive is written under a temporary name beside `archive`, synced and renamed
// over it, so a failure never leaves half an archive and keeps an older one. An existing entry at
// `archive` that is not a regular file (a folder, a link) is never replaced: that is a failure.
// Fails with the reason.
Result<Done> zip_folder(const std::filesystem::path& folder, const std::filesystem::path& archive);

}  // namespace tessaloom::platform
