// Built only with the desktop shell; a headless build compiles this file to nothing.
#ifdef TESSALOOM_WITH_SHELL
#include "platform/shell/drag_drop.h"

#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/unicode_text.h"
#include "platform/drop_events.h"
#include "platform/drop_walker.h"
#include "platform/shell/main_loop.h"

namespace tessaloom::shell {

using namespace tessaloom::platform;

namespace {

enum class DataRequest { enter, drop };

struct DropState {
    std::unique_ptr<DropEventQueue> events;
    bool inside = false;        // an outside file drag is over the view
    bool leave_pending = false; // a drag-leave waits to learn whether a drop follows it
    bool left_before_paths = false;    // the drag left before its paths arrived
    std::deque<DataRequest> requests;  // data asked for, in the order the answers arrive
};

bool awaiting_enter_paths(const DropState& drops) {
    for (const DataRequest request : drops.requests) {
        if (request == DataRequest::enter) {
            return true;
        }
    }
    return false;
}

DropState& state() {
    static DropState instance;
    return instance;
}

GdkAtom uri_list_atom() {
    static const GdkAtom atom = gdk_atom_intern_static_string("text/uri-list");
    return atom;
}

// An outside drag that offers files. A drag that started in this application (a link or image
// dragged inside the page) is the page's business.
bool is_outside_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;
    }
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) {
        return paths;
    }
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        if (gchar* filename = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(filename);
            g_free(filename);
        }
    }
    g_strfreev(uris);
    return paths;
}

std::vector<std::string> as_text(const std::vector<std::string>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::string& path : paths) {
        texts.push_back(unicode::to_valid_utf8(path));
    }
    return texts;
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!is_outside_file_drag(context)) {
        return FALSE;
    }
    DropState& drops = state();
    if (drops.leave_pending) {
        drops.leave_pending = false;  // left and came back within one turn of the loop: still inside
    }
    if (!drops.inside) {
        drops.inside = true;
        drops.requests.push_back(DataRequest::enter);
        gtk_drag_get_data(view, context, uri_list_atom(), time);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    g_signal_stop_emission_by_name(view, "drag-motion");
    return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
    DropState& drops = state();
    if (!drops.inside || !is_outside_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(view, "drag-leave");
    // GTK also sends drag-leave just before drag-drop; wait one turn of the loop to tell a real
    // leave from a drop.
    drops.leave_pending = true;
    g_idle_add(
        [](gpointer) -> gboolean {
            DropState& drops = state();
            if (drops.leave_pending) {
                drops.leave_pending = false;
                drops.inside = false;
                if (awaiting_enter_paths(drops)) {
                    drops.left_before_paths = true;  // the leave follows the enter once it is known
                } else {
                    drops.events->drag_left();
                }
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!is_outside_file_drag(context)) {
        return FALSE;
    }
    DropState& drops = state();
    drops.leave_pending = false;
    drops.inside = false;
    drops.requests.push_back(DataRequest::drop);
    gtk_drag_get_data(view, context, uri_list_atom(), time);
    g_signal_stop_emission_by_name(view, "drag-drop");
    return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
    DropState& drops = state();
    if (drops.requests.empty() || !is_outside_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(view, "drag-data-received");
    const DataRequest request = drops.requests.front();
    drops.requests.pop_front();
    std::vector<std::string> paths = dropped_paths(data);
    if (request == DataRequest::enter) {
        drops.events->drag_entered(as_text(paths));
        if (std::exchange(drops.left_before_paths, false)) {
            drops.events->drag_left();
        }
        return;
    }
    gtk_drag_finish(context, TRUE, FALSE, time);
    const std::uint64_t ticket = drops.events->drop_started(as_text(paths));
    // A dropped folder may hold a large tree: walk it away from the window's loop.
    std::thread([ticket, paths = std::move(paths)] {
        std::vector<std::string> accepted = collect_dropped_audio_files(paths);
        run_on_main_loop([ticket, accepted = std::move(accepted)] { state().events->drop_walked(ticket, accepted); });
    }).detach();
}

}  // namespace

void install_file_drop_handling(GtkWidget* view, EmitEvent emit) {
    state().events = std::make_unique<DropEventQueue>(std::move(emit), [](const std::string& line) {
        std::cout << line << std::endl;
    });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
}

}  // namespace tessaloom::shell

#endif  // TESSALOOM_WITH_SHELL
