#pragma once
// The page's way to the desktop shell: a global `window.__TESSALOOM__` installed before the page's
// own scripts run, backed by one script message handler. It offers only what the page needs:
// event listening, the updater's check and download-and-install (with progress), and restarting
// the application. Every other command is refused, and only the application's own page (its
// origin, in the top frame, holding the per-run token baked into the installed script) may call.
//
// Threads: main thread only; the updater's network work runs on worker threads and reports back
// through the main loop.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/updater.h"

namespace tessaloom::shell {

struct BridgeSettings {
    std::vector<std::string> page_origins;  // e.g. "tessaloom://localhost"
    platform::UpdaterSettings updater;
    std::filesystem::path install_target;   // what an update replaces and a restart runs
    std::vector<std::string> arguments;     // the command line to restart with
};

class ScriptBridge {
public:
    // Installs the script and the message handler on `manager`; call before the view exists.
    ScriptBridge(WebKitUserContentManager* manager, BridgeSettings settings);
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    void attach(WebKitWebView* view);
    // Delivers an event to every listener of the page, once.
    void emit(const std::string& name, const Json& payload);
    bool is_page_origin(const char* uri) const;

private:
    struct Reply;
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(const std::string& command, const Json& arguments, std::shared_ptr<Reply> reply);
    void check_for_update(const Json& arguments, std::shared_ptr<Reply> reply);
    void download_and_install(const Json& arguments, std::shared_ptr<Reply> reply);
    void restart(std::shared_ptr<Reply> reply);
    void send_to_channel(long long channel, const Json& message);
    void evaluate(const std::string& script);

    BridgeSettings settings_;
    std::string token_;
    WebKitWebView* view_ = nullptr;
    std::optional<platform::ReleaseInfo> found_update_;
    bool updater_busy_ = false;
};

}  // namespace tessaloom::shell
