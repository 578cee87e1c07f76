#pragma once
// This module's callers deal in std::error_code; these put a file on disk through the shared
// StagedFile (temporary name in the same folder, synced, renamed over the target), so a failure
// leaves the previous file (or no file) under the target name, never half a file.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tessaloom::mpc {

// Returns the operating system's error of the first step that failed, or no error.
std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Copies the bytes of `source` (links followed) to `destination` the same way: into a temporary
// file beside the destination, then renamed over it. Because the destination's old entry is
// replaced rather than truncated, a destination that is a link to the source (or the source
// itself under another name) never loses the source's bytes. Returns the first error.
std::error_code copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace tessaloom::mpc
