#include "platform/shell/window_app.h"

#ifdef TESSALOOM_WITH_SHELL
#include <gtk/gtk.h>
#endif

#include <cstdio>
#include <thread>

namespace tessaloom::shell {

int run_window_app(int argc, char** argv) {
#ifdef TESSALOOM_WITH_SHELL
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "[Tessaloom] Could not open the window: no display is available.\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tessaloom");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
#else
    (void)argc;
    (void)argv;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
#endif
}

}  // namespace tessaloom::shell
