#pragma once
// Process-level entry points shared by the executable and the tests.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "server/app_state.h"

namespace tessaloom {

enum class HeadlessMode { export_kit, import_folder };

// The headless switch named by the first command-line argument, compared exactly.
std::optional<HeadlessMode> headless_mode_for(const char* first_argument);

struct HeadlessOutcome {
    std::string line;  // one compact JSON value, without the line break
    int exit_status;   // 0 after a success, 1 after a failure
};

// Reads at most 2 MiB from `input`, parses the request, runs the conversion and returns the one
// output line. Never throws.
HeadlessOutcome run_headless(HeadlessMode mode, std::FILE* input);

// Starts the detached engine thread that serves the router on 127.0.0.1:`port`, after turning on
// the notes of replacements by two renames (staged_folder.h) in the data folder and starting the
// recovery of those a crash interrupted on a detached thread of its own.
void start_engine_thread(AppState state, int port = 8001);

}  // namespace tessaloom
