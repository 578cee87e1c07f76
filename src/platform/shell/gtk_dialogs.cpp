// Built only with the desktop shell; a headless build compiles this file to nothing.
#ifdef TESSALOOM_WITH_SHELL
#include "platform/shell/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <iostream>
#include <utility>

#include "platform/shell/main_loop.h"

namespace tessaloom::shell {

using namespace tessaloom::platform;

namespace {

using Choice = std::optional<std::vector<std::filesystem::path>>;

// One dialog in flight, passed between threads as a raw pointer. run() allocates it and keeps only
// the future; from then on it belongs to the main loop, where on_response answers and deletes it.
struct DialogRequest {
    GtkFileChooserAction action;
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    std::promise<Choice> answer;
};

// Any response but accept leaves `choice` empty, so a cancelled dialog reaches the waiting worker
// as nullopt, not as an empty list.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    Choice choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        std::vector<std::filesystem::path> paths;
        GSList* filenames = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = filenames; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
        }
        // GTK hands over both the list and its strings; the paths above hold their own copies.
        g_slist_free_full(filenames, g_free);
        choice = std::move(paths);
    }
    // Wakes the worker blocked in run(). The answer lives in the state shared with its future, so
    // the request can be deleted straight after.
    request->answer.set_value(std::move(choice));
    delete request;
    // Drops the reference gtk_file_chooser_native_new gave show_dialog; a native chooser is owned
    // by no one else.
    g_object_unref(dialog);
}

void show_dialog(DialogRequest* request) {
    const bool folder = request->action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request->title.c_str(), nullptr, request->action, folder ? "_Select" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request->multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // Each entry becomes one choice in the dialog's filter list; with no entries, as for a folder,
    // nothing is filtered.
    for (const FileFilter& wanted : request->filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        // GTK 3 patterns are case-sensitive; spell each letter both ways so "KICK.WAV" shows.
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, case_insensitive_extension_glob(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    // Returns without waiting for the user, so the loop stays free; `request` and `dialog` must
    // outlive this function, until on_response releases them.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkDialogService final : public DialogService {
public:
    std::optional<std::filesystem::path> choose_folder() override {
        return first(run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", {}, false));
    }

    std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& title,
                                                     const std::vector<FileFilter>& filters) override {
        return first(run(GTK_FILE_CHOOSER_ACTION_OPEN, title.value_or("Open File"), filters, false));
    }

    std::optional<std::vector<std::filesystem::path>> choose_files(const std::vector<FileFilter>& filters) override {
        return run(GTK_FILE_CHOOSER_ACTION_OPEN, "Open Files", filters, true);
    }

private:
    // Reduces a single-choice answer to one path; a cancelled dialog and an empty selection both
    // become nullopt.
    static std::optional<std::filesystem::path> first(Choice choice) {
        if (!choice || choice->empty()) {
            return std::nullopt;
        }
        return choice->front();
    }

    static Choice run(GtkFileChooserAction action, std::string title, std::vector<FileFilter> filters, bool multiple) {
        if (g_main_context_is_owner(g_main_context_default())) {
            // Waiting here would stop the very loop that has to show the dialog.
            std::cerr << "[Tessaloom] Native dialog unavailable: asked for from the window's own thread" << std::endl;
            return std::nullopt;
        }
        auto* request = new DialogRequest{action, std::move(title), std::move(filters), multiple, {}};
        // The future must be taken before posting: the main loop may answer and delete the request
        // before run_on_main_loop returns here.
        std::future<Choice> answer = request->answer.get_future();
        run_on_main_loop([request] { show_dialog(request); });
        // Blocks with no time limit until on_response sets the answer.
        return answer.get();
    }
};

}  // namespace

std::shared_ptr<DialogService> make_gtk_dialog_service() {
    return std::make_shared<GtkDialogService>();
}

}  // namespace tessaloom::shell

#endif  // TESSALOOM_WITH_SHELL
