#pragma once
// Restarting the application after an update: the process replaces itself with a fresh run of
// `executable`. Every descriptor other than the standard three is closed on the way, so the new
// run can bind the engine's port again.
#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom::platform {

// Flushes standard output and error and executes `executable` with `arguments` (argument 0
// included). Returns only when the execution failed, with the reason.
std::string restart_process(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace tessaloom::platform
