#pragma once
// Handing work to the window's main loop from any thread. GTK and WebKit may only be touched on
// the main thread; workers (drop walks, update downloads, dialog requests) post here.
#include <functional>

namespace tessaloom::shell {

// Runs `work` on the main loop: at once when called on the main thread while it owns the loop,
// otherwise on its next turn.
void run_on_main_loop(std::function<void()> work);

}  // namespace tessaloom::shell
