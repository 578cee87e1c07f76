#pragma once

namespace tessaloom::shell {

// Builds the desktop window and runs its event loop on the calling (main) thread; returns the
// loop's exit status when the window closes.
int run_window_app(int argc, char** argv);

}  // namespace tessaloom::shell
