#include "lib.h"

#include <cstring>
#include <thread>

#include "server/router.h"

namespace tessaloom {

std::optional<HeadlessMode> headless_mode_for(const char* first_argument) {
    if (first_argument == nullptr) return std::nullopt;
    if (std::strcmp(first_argument, "--kit-format-export") == 0) return HeadlessMode::export_kit;
    if (std::strcmp(first_argument, "--kit-format-import") == 0) return HeadlessMode::import_folder;
    return std::nullopt;
}

HeadlessOutcome run_headless(HeadlessMode, std::FILE*) {
    return {R"({"status":"error","message":"Kit format conversion is not available in this build."})", 1};
}

void start_engine_thread(AppState state, int port) {
    std::thread engine([state = std::move(state), port]() mutable { serve_engine(std::move(state), port); });
    engine.detach();
}

}  // namespace tessaloom
