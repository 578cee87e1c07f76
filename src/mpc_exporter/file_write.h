#pragma once
// The one way this module puts a file on disk: the bytes go to a temporary name in the same
// folder, are flushed, and the temporary file is renamed over the target. A failure leaves the
// previous file (or no file) under the target name, never half a file.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tessaloom::mpc {

// Returns the operating system's error of the first step that failed, or no error.
std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessaloom::mpc
