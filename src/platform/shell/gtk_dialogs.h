#pragma once
// The desktop's file and folder dialogs for the engine's pick routes: each call from an engine
// worker shows a GtkFileChooserNative on the window's main loop and blocks the worker, not the
// loop, until the user closes it; other routes keep answering meanwhile, and several dialogs may
// be open at once.
#include <memory>

#include "platform/dialogs.h"

namespace tessaloom::shell {

std::shared_ptr<platform::DialogService> make_gtk_dialog_service();

}  // namespace tessaloom::shell
