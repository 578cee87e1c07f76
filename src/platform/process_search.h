#pragma once
// Questions about running processes: whether one's command line holds a text (`pgrep -fl
// <text>`, procps, run without a shell, found through PATH), and when one started (/proc).
//
// Threads: safe on any thread; each call runs its own pgrep or reads /proc afresh.
#include <chrono>
#include <optional>
#include <string>

namespace tessaloom::platform {

// True when pgrep ran and wrote anything to its standard output. Its exit status is not looked
// at; a pgrep that cannot be started counts as false.
bool command_line_running(const std::string& text);

// When the process `pid` started (its /proc/<pid>/stat start time, to within a second), or
// nothing when there is no such process or /proc cannot tell.
std::optional<std::chrono::system_clock::time_point> process_start_time(long long pid);

}  // namespace tessaloom::platform
