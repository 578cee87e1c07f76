// Process entry: a headless kit conversion when the first argument names one, otherwise the
// desktop application (engine thread plus window).
#include <unistd.h>

#include <cstdio>

#include "lib.h"
#include "platform/allocator.h"
#include "platform/shell/window_app.h"

int main(int argc, char** argv) {
    if (auto mode = tessaloom::headless_mode_for(argc > 1 ? argv[1] : nullptr)) {
        auto outcome = tessaloom::run_headless(*mode, stdin);
        std::fwrite(outcome.line.data(), 1, outcome.line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        _exit(outcome.exit_status);
    }

    tessaloom::platform::return_large_buffers_to_the_system();
    tessaloom::AppState state = tessaloom::make_app_state();
    tessaloom::start_engine_thread(std::move(state));
    int status = tessaloom::shell::run_window_app(argc, argv);
    // Closing the window ends the process at once: the engine thread is still serving, so static
    // destructors must not run under it.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
