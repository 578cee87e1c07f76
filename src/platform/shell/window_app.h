#pragma once
// The desktop window: one GTK window "main" whose web view shows the application's page from
// tessaloom://localhost (or the front-end development server in development builds), with the
// script bridge, file drops, native dialogs for the engine and the signed updater.

namespace tessaloom::shell {

// Runs on the main thread after the engine thread has started. Opens the window and runs its
// loop; when the window closes, standard output and error are flushed and the process ends with
// the loop's status (0), without returning. Returns (with a message on standard error) only when
// the window could not be opened, e.g. without a display. In a build without the shell it keeps
// the process (and so the engine) alive and never returns.
int run_window_app(int argc, char** argv);

}  // namespace tessaloom::shell
