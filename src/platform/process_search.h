#pragma once
// Whether a running process's command line holds a text: `pgrep -fl <text>` (procps), run
// without a shell, found through PATH.
//
// Threads: safe on any thread; each call runs its own pgrep and waits for it.
#include <string>

namespace tessaloom::platform {

// True when pgrep ran and wrote anything to its standard output. Its exit status is not looked
// at; a pgrep that cannot be started counts as false.
bool command_line_running(const std::string& text);

}  // namespace tessaloom::platform
