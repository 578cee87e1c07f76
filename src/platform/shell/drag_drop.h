#pragma once
// Files dragged from the desktop onto the window. The web view's own drop handling sees no file
// paths and would navigate to a dropped file, so file drags from outside the application are
// taken over here: they reach the page only as the shell's events (see platform/drop_events.h).
// Drags that start inside the page, and drags that carry no files, stay with the web view.
//
// Threads: signal handlers on the main thread; each drop is walked on its own worker thread and
// its results come back through the main loop, where the event queue keeps them in order.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/json.h"

namespace tessaloom::shell {

using EmitEvent = std::function<void(const std::string& name, const Json& payload)>;

// Connects the handlers to `view`; lives for the rest of the process.
void install_file_drop_handling(GtkWidget* view, EmitEvent emit);

}  // namespace tessaloom::shell
