// Built only with the desktop shell; a headless build compiles this file to nothing.
#ifdef TESSALOOM_WITH_SHELL
#include "platform/shell/main_loop.h"

#include <glib.h>

#include <utility>

namespace tessaloom::shell {

void run_on_main_loop(std::function<void()> work) {
    auto* heap_work = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap_work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tessaloom::shell

#endif  // TESSALOOM_WITH_SHELL
