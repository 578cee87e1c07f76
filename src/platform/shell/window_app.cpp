/*
 * Runs the application's desktop window, or, in a build without the shell, merely keeps the
 * process alive. Setup goes from GTK and the dialog service through the page's URI scheme and the
 * script bridge to the web view and its window, and then the main loop takes over. From there
 * WebKit calls back: serve_app_scheme answers page requests from the embedded files, and
 * decide_policy asks the bridge which addresses belong to the application. These callbacks and the
 * file drop handler rely on one bridge pointer, which therefore has to be set before the first
 * page load.
 */
#include "platform/shell/window_app.h"

#ifndef TESSALOOM_WITH_SHELL
#include <chrono>
#include <thread>

namespace tessaloom::shell {

// A build without the window: the engine thread serves until the process is stopped.
int run_window_app(int, char**) {
    // The length of the sleep does not matter; the loop is there so that the function never
    // returns to its caller.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(24));
    }
}

}  // namespace tessaloom::shell

#else
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "embedded/embedded_assets_lookup.h"
#include "platform/shell/drag_drop.h"
#include "platform/shell/gtk_dialogs.h"
#include "platform/shell/script_bridge.h"

#ifndef TESSALOOM_UPDATE_ENDPOINT
#define TESSALOOM_UPDATE_ENDPOINT ""
#endif
#ifndef TESSALOOM_UPDATE_PUBKEY
#define TESSALOOM_UPDATE_PUBKEY ""
#endif

namespace tessaloom::shell {

using namespace tessaloom::platform;

namespace {

// Must equal the scheme part of app_origin and of the start page, since the handler is registered
// under this name while the addresses are written out separately.
constexpr const char* app_scheme = "tessaloom";
constexpr const char* app_origin = "tessaloom://localhost";
#ifdef TESSALOOM_DEV_PAGE
// Listed among the page origins further down; otherwise decide_policy would refuse the development
// start page and the bridge would reject its calls.
constexpr const char* dev_origin = "http://localhost:5173";
constexpr const char* start_page = "http://localhost:5173";
#else
constexpr const char* start_page = "tessaloom://localhost/index.html";
#endif

constexpr int window_width = 1280;
constexpr int window_height = 850;
constexpr int minimum_width = 1024;
constexpr int minimum_height = 700;

ScriptBridge* bridge = nullptr;  // lives for the process

// Serves the embedded page files. Only the host "localhost" exists under the scheme.
void serve_app_scheme(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = std::string(app_origin) + "/";
    std::optional<embedded::EmbeddedAsset> asset;
    if (uri != nullptr && (std::strncmp(uri, prefix.c_str(), prefix.size()) == 0 || std::strcmp(uri, app_origin) == 0)) {
        asset = embedded::lookup_embedded_asset(webkit_uri_scheme_request_get_path(request));
    }
    if (!asset) {
        // A foreign host and an unknown path get the same answer: the request fails with an error
        // instead of delivering an empty page.
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri != nullptr ? uri : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gsize length = asset->body.size();
    // Copies the body, so the stream does not depend on the asset, which goes away when this
    // function returns while WebKit may still be reading.
    GBytes* bytes = g_bytes_new(asset->body.data(), length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Expects a non-null address; decide_policy has dealt with null before it asks.
bool is_web_link(const char* uri) {
    return g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://");
}

// The view stays on the application's own page: a dropped file or a stray link must never replace
// it (the bridge would then belong to someone else's page). Links the user follows to the web
// (the maker's site opens "as a new window") go to the desktop's browser instead.
gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Response decisions are left to WebKit's default handling, which is what FALSE means here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Applies to navigation in the view itself. A request for a new window is never allowed
    // through, even for the application's own origin, because there is just the one view.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (bridge->is_page_origin(uri) || g_str_has_prefix(uri, "about:"))) {
        return FALSE;
    }
    // Requires a real click or key press, so a script that redirects on its own cannot make the
    // desktop open a browser.
    if (is_web_link(uri) && webkit_navigation_action_is_user_gesture(action)) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(GTK_WINDOW(toplevel), uri, GDK_CURRENT_TIME, &error)) {
            std::cerr << "[Tessaloom] Could not open " << uri << ": " << error->message << std::endl;
            g_error_free(error);
        }
    }
    // Reached after a link was handed to the browser as well as for everything refused, such as a
    // dropped file: address; in each case the view stays where it is.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Every failure returns quietly, leaving the window with the themed default icon.
void set_window_icon(GtkWindow* window) {
    const auto icon = embedded::lookup_embedded_asset("/app-icon.png");
    if (!icon || icon->content_type != "image/png") {
        return;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) {
        return;
    }
    // Closing tells the loader that the data is complete, so the image is asked for only
    // afterwards. The pixbuf belongs to the loader; the window takes its own reference, which lets
    // the loader be released below.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->body.data()), icon->body.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
            gtk_window_set_icon(window, pixbuf);
        }
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

// WebKitWebDriver starts the application with "--automation" and then asks for a browsing
// context: it gets the one window's view. Without that argument automation stays off.
void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                         WebKitApplicationInfo* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, "Tessaloom");
                         webkit_application_info_set_version(info, 3, 10, 0);
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                                              return WEBKIT_WEB_VIEW(view);
                                          }),
                                          data);
                     }),
                     view);
}

}  // namespace

int run_window_app(int argc, char** argv) {
    // Keeps the whole command line, program name included, because the bridge later restarts the
    // application with it.
    std::vector<std::string> arguments(argv, argv + argc);
    bool automation = false;
    for (const std::string& argument : arguments) {
        automation = automation || argument == "--automation";
    }
    // The engine's pick routes may arrive before the loop runs; they wait for it.
    g_set_prgname("tessaloom");
    g_set_application_name("Tessaloom");
    // The checking variant reports a missing display instead of ending the process, so the caller
    // gets a status back.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "[Tessaloom] The window could not open: no display is available." << std::endl;
        return 1;
    }
    set_dialog_service(make_gtk_dialog_service());

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, app_scheme, serve_app_scheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so the page is a secure context like an https page; CORS-enabled, so its requests
    // to the engine carry "Origin: tessaloom://localhost", which the engine accepts.
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);

    BridgeSettings settings;
    settings.page_origins = {app_origin};
#ifdef TESSALOOM_DEV_PAGE
    settings.page_origins.push_back(dev_origin);
#endif
    settings.updater = UpdaterSettings{TESSALOOM_UPDATE_ENDPOINT, TESSALOOM_UPDATE_PUBKEY};
    settings.install_target = resolve_install_target();
    settings.arguments = arguments;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Created before the view so that the script and message handler are in place for the first
    // document. Never deleted: the signal handler and the updater's threads hold plain pointers to
    // it.
    bridge = new ScriptBridge(content, std::move(settings));

    // These properties can be set only while the object is being constructed, hence g_object_new
    // with all three at once.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                              "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    bridge->attach(view);
    if (automation) {
        allow_automation(context, view);
    }
    // Connected before the first load, so the start page passes through the same check; it is let
    // in because its origin is in the list.
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    install_file_drop_handling(GTK_WIDGET(view), [](const std::string& name, const Json& payload) {
        bridge->emit(name, payload);
    });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "main");
    gtk_window_set_role(GTK_WINDOW(window), "main");
    gtk_window_set_title(GTK_WINDOW(window), "Tessaloom");
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    // Zeroed, and the hint mask names the minimum size alone, so the other limits are ignored.
    GdkGeometry limits{};
    limits.min_width = minimum_width;
    limits.min_height = minimum_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_widget_set_size_request(GTK_WIDGET(view), minimum_width, minimum_height);
    gtk_window_set_default_icon_name("tessaloom");
    set_window_icon(GTK_WINDOW(window));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Closing the window destroys it, which ends gtk_main below and leads to the exit.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(view, start_page);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    // Blocks for the life of the window; the updater's results and progress reach the page from
    // inside this loop.
    gtk_main();

    // The window is gone: nothing of the engine is waited for or cleaned up.
    std::fflush(stdout);
    // Flushed by hand because _exit skips the stdio flush along with static destructors and exit
    // handlers. Skipping those keeps objects from being destroyed under the engine or updater
    // threads that may still be running.
    std::fflush(stderr);
    _exit(0);
}

}  // namespace tessaloom::shell

#endif  // TESSALOOM_WITH_SHELL
