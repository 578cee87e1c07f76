// Built only with the desktop shell; a headless build compiles this file to nothing.
#ifdef TESSALOOM_WITH_SHELL
#include "platform/shell/script_bridge.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

#include "platform/process_restart.h"
#include "platform/shell/main_loop.h"

namespace tessaloom::shell {

using namespace tessaloom::platform;

namespace {

// The same name appears as messageHandlers.tessaloom in the script and as the detail of the signal
// the constructor connects; changing one without the others leaves the page's calls undelivered.
constexpr const char* handler_name = "tessaloom";
// Serves both as the default and as the upper bound for the timeout the page may ask for.
constexpr long check_timeout_limit_ms = 15000;

// Installed at document start in the top frame of the application's own page. The token and the
// configuration are spliced in as JSON literals. Listeners live in the page; the shell delivers
// events through `__deliver`, which ignores calls without the token, so page code cannot forge
// window events.
constexpr const char* bridge_script = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessaloom;
  if (!handler || window.__TESSALOOM__) return;
  const token = @TOKEN@;
  const config = @CONFIG@;
  const listeners = new Map();
  const channels = new Map();
  let nextId = 1;
  const invoke = (cmd, args) => handler.postMessage({ token, cmd: String(cmd), args: args === undefined ? {} : args });
  const unlisten = (id) => { listeners.delete(id); };
  const listen = (event, callback) => {
    if (typeof callback !== 'function') return Promise.reject(new Error('listen needs a callback'));
    const id = nextId++;
    listeners.set(id, { event: String(event), callback });
    return Promise.resolve(() => unlisten(id));
  };
  const api = {
    app: Object.freeze(config.app),
    event: Object.freeze({ listen, unlisten }),
    updater: Object.freeze({
      configured: config.updater.configured,
      endpoints: Object.freeze(config.updater.endpoints.slice()),
      pubkey: config.updater.pubkey,
      check: (options) => invoke('plugin:updater|check', { timeout: options && options.timeout }),
      downloadAndInstall: async (onEvent) => {
        const channel = nextId++;
        if (typeof onEvent === 'function') channels.set(channel, onEvent);
        try { return await invoke('plugin:updater|download_and_install', { channel }); }
        finally { channels.delete(channel); }
      },
    }),
    process: Object.freeze({ restart: () => invoke('plugin:process|restart') }),
    invoke,
  };
  Object.defineProperty(api, '__deliver', { value: (key, event, payload) => {
    if (key !== token) return;
    for (const [id, entry] of Array.from(listeners)) {
      if (entry.event !== event) continue;
      try { entry.callback({ event, id, payload }); } catch (error) { console.error(error); }
    }
  } });
  Object.defineProperty(api, '__channel', { value: (key, channel, message) => {
    if (key !== token) return;
    const callback = channels.get(channel);
    if (callback) { try { callback(message); } catch (error) { console.error(error); } }
  } });
  Object.defineProperty(window, '__TESSALOOM__', { value: Object.freeze(api), enumerable: false, writable: false, configurable: false });
})();)JS";

// Returns 32 random bytes as 64 lowercase hex digits. The token has no quotes or backslashes, so
// it reads the same inside JSON and JavaScript.
std::string make_token() {
    unsigned char bytes[32];
    // Only a negative result is a failure; sodium_init returns 1 when some other code has already
    // initialised the library.
    if (sodium_init() < 0) {
        // libsodium could not seed itself; fall back to GLib's generator rather than run without a token.
        for (unsigned char& byte : bytes) {
            // The upper bound is exclusive, so this yields 0 to 255, the full range of a byte.
            byte = static_cast<unsigned char>(g_random_int_range(0, 256));
        }
    } else {
        randombytes_buf(bytes, sizeof bytes);
    }
    // Two digits for each byte plus the terminating zero that sodium_bin2hex writes: 32 * 2 + 1 =
    // 65.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Compact JSON doubles as a JavaScript expression, with quotes and control characters already
// escaped. The replace handler turns invalid UTF-8 into the replacement character; the default
// handler would throw, here possibly in the middle of a main loop callback.
std::string as_script_literal(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again and the loop ends.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

// A pending answer to one page call. Answering must happen on the main thread.
struct ScriptBridge::Reply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    // Takes its own references because the updater commands answer long after the signal handler
    // has returned; the destructor gives both back.
    Reply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~Reply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    // Turns the JSON text into a value of the page's own JavaScript context, which settles the
    // promise that postMessage returned. A null Json arrives as null.
    void resolve(const Json& value) {
        const std::string text = as_script_literal(value);
        JSCValue* result = jsc_value_new_from_json(context, text.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
    }
    void reject(const std::string& message) { webkit_script_message_reply_return_error_message(reply, message.c_str()); }
};

// Builds the script from the settings, limits it to the page origins, and then opens the message
// channel. The raw this pointer given to the signal is never disconnected, so the bridge must stay
// alive as long as the manager can emit.
ScriptBridge::ScriptBridge(WebKitUserContentManager* manager, BridgeSettings settings)
    : settings_(std::move(settings)), token_(make_token()) {
    // The page always receives an array: one element when an endpoint is set, otherwise an empty
    // one, so the script can call slice on it without a check.
    Json endpoints = Json::array();
    if (!settings_.updater.endpoint.empty()) {
        endpoints.push_back(settings_.updater.endpoint);
    }
    Json config = {
        {"app", {{"name", "Tessaloom"}, {"version", TESSALOOM_VERSION}, {"identifier", "com.tessaloom.studio"}}},
        {"updater", {{"configured", settings_.updater.configured()}, {"endpoints", endpoints}, {"pubkey", settings_.updater.pubkey}}},
    };
    // The token goes in first. Were the configuration spliced in before it, a configured value
    // containing the token's placeholder would have the token written into it.
    std::string source = replace_all(bridge_script, "@TOKEN@", as_script_literal(token_));
    source = replace_all(source, "@CONFIG@", as_script_literal(config));

    std::vector<std::string> patterns;
    for (const std::string& origin : settings_.page_origins) {
        patterns.push_back(origin + "/*");
    }
    // Pointers are collected in a second pass, once patterns has stopped growing: a reallocation
    // would move the strings and leave earlier pointers dangling. The list ends with a null
    // pointer, as WebKit expects.
    std::vector<const char*> allow_list;
    for (const std::string& pattern : patterns) {
        allow_list.push_back(pattern.c_str());
    }
    allow_list.push_back(nullptr);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::tessaloom", G_CALLBACK(on_message), this);
}

// Until this is called, on_message refuses every call and evaluate drops every script, because
// both need the view's current address. No reference is taken, so the view has to outlive its use
// here.
void ScriptBridge::attach(WebKitWebView* view) {
    view_ = view;
}

bool ScriptBridge::is_page_origin(const char* uri) const {
    if (uri == nullptr) {
        return false;
    }
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    gchar* text = webkit_security_origin_to_string(origin);
    const bool own = text != nullptr && std::find(settings_.page_origins.begin(), settings_.page_origins.end(),
                                                  std::string(text)) != settings_.page_origins.end();
    g_free(text);
    webkit_security_origin_unref(origin);
    return own;
}

// Entry point for each page call: parse, check, then hand over to handle. TRUE tells WebKit that
// the message is taken and its reply will come, perhaps later, through the references held by
// Reply.
gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<ScriptBridge*>(data);
    auto pending = std::make_shared<Reply>(reply, jsc_value_get_context(value));
    gchar* text = jsc_value_to_json(value, 0);
    // Parsing without exceptions yields a discarded value for bad text, which is not an object and
    // so fails the token check below.
    const Json message = text != nullptr ? Json::parse(text, nullptr, false) : Json();
    g_free(text);

    // Both conditions must hold: the token shows that the caller knows this run's secret, and the
    // address shows that the view is still on one of the page origins.
    const bool own_page = self->view_ != nullptr && self->is_page_origin(webkit_web_view_get_uri(self->view_));
    const bool has_token = message.is_object() && message.contains("token") && message["token"] == self->token_;
    if (!own_page || !has_token) {
        pending->reject("Refused: only the application's own page may call the desktop shell.");
        return TRUE;
    }
    // Fields of the wrong type are replaced rather than reported: a missing or non-string command
    // becomes empty text, which handle refuses, and missing arguments become an empty object, so
    // the commands can call contains on them.
    const std::string command = message.contains("cmd") && message["cmd"].is_string() ? message["cmd"].get<std::string>() : "";
    const Json arguments = message.contains("args") && message["args"].is_object() ? message["args"] : Json::object();
    self->handle(command, arguments, pending);
    return TRUE;
}

void ScriptBridge::handle(const std::string& command, const Json& arguments, std::shared_ptr<Reply> reply) {
    if (command == "plugin:updater|check") {
        check_for_update(arguments, std::move(reply));
    } else if (command == "plugin:updater|download_and_install") {
        download_and_install(arguments, std::move(reply));
    } else if (command == "plugin:process|restart") {
        restart(std::move(reply));
    } else {
        reply->reject("Command " + command + " is not allowed.");
    }
}

// Runs the check on a worker thread and settles the reply from the main loop: release details when
// an update exists, null when up to date, an error on failure. The flag and the found release are
// touched on the main thread alone, which is why they need no lock.
void ScriptBridge::check_for_update(const Json& arguments, std::shared_ptr<Reply> reply) {
    if (!settings_.updater.configured()) {
        reply->reject(std::string(updates_not_configured_message));
        return;
    }
    if (updater_busy_) {
        reply->reject("An update check or installation is already running.");
        return;
    }
    // A request for 5000 stays 5000 and one for 60000 is cut to 15000; a timeout that is missing,
    // not a number, zero or negative leaves the limit in place.
    long timeout_ms = check_timeout_limit_ms;
    if (arguments.contains("timeout") && arguments["timeout"].is_number() && arguments["timeout"].get<double>() > 0) {
        timeout_ms = std::min<long>(check_timeout_limit_ms, static_cast<long>(arguments["timeout"].get<double>()));
    }
    updater_busy_ = true;
    // Forgets the previous result at once, so that after a failed or empty check no older release
    // can be installed.
    found_update_.reset();
    // The reply is moved to the main loop with the result: WebKit objects are released there only.
    std::thread([this, reply = std::move(reply), timeout_ms, settings = settings_.updater]() mutable {
        UpdateCheck check = platform::check_for_update(settings, TESSALOOM_VERSION, timeout_ms);
        run_on_main_loop([this, reply = std::move(reply), check = std::move(check)] {
            updater_busy_ = false;
            switch (check.outcome) {
                case UpdateCheck::Outcome::available:
                    // Kept for download_and_install. The page is told the version, date and notes
                    // but neither the download address nor the signature, and it cannot supply its
                    // own.
                    found_update_ = check.release;
                    reply->resolve({{"version", check.release.version},
                                    {"currentVersion", TESSALOOM_VERSION},
                                    {"date", check.release.pub_date},
                                    {"body", check.release.notes}});
                    break;
                case UpdateCheck::Outcome::up_to_date:
                    reply->resolve(nullptr);
                    break;
                case UpdateCheck::Outcome::failed:
                    std::cerr << "[Tessaloom] Update check failed: " << check.message << std::endl;
                    reply->reject(check.message);
                    break;
            }
        });
    }).detach();
}

// Installs the release remembered by the last successful check, reporting progress on the page's
// channel and the result through the reply. Shares the busy flag with check_for_update, so the two
// never overlap.
void ScriptBridge::download_and_install(const Json& arguments, std::shared_ptr<Reply> reply) {
    if (!settings_.updater.configured()) {
        reply->reject(std::string(updates_not_configured_message));
        return;
    }
    if (updater_busy_) {
        reply->reject("An update check or installation is already running.");
        return;
    }
    if (!found_update_) {
        reply->reject("No update has been found to install; check for updates first.");
        return;
    }
    const long long channel = arguments.contains("channel") && arguments["channel"].is_number_integer()
                                  ? arguments["channel"].get<long long>()
                                  : 0;
    updater_busy_ = true;
    // The release, key and target are copied into the thread, so the worker reads no members that
    // the main thread may change meanwhile.
    std::thread([this, reply = std::move(reply), channel, release = *found_update_, pubkey = settings_.updater.pubkey,
                 target = settings_.install_target]() mutable {
        // Progress is batched so that a large download does not flood the page with messages.
        constexpr std::uint64_t report_every = 256 * 1024;
        // Shared between the chunk callback and the code after the download, which sends whatever
        // is left in it.
        auto unreported = std::make_shared<std::uint64_t>(0);
        DownloadProgress progress;
        progress.started = [this, channel](std::optional<std::uint64_t> length) {
            Json data = {{"contentLength", length ? Json(*length) : Json(nullptr)}};
            run_on_main_loop([this, channel, data] { send_to_channel(channel, {{"event", "Started"}, {"data", data}}); });
        };
        progress.chunk = [this, channel, unreported](std::uint64_t length) {
            *unreported += length;
            // With pieces of 100000 bytes the third brings the count to 300000, past 262144, and
            // one message carries all 300000. A 700000 byte download thus sends 300000 twice and
            // leaves 100000 for the final message.
            if (*unreported >= report_every) {
                const std::uint64_t chunk = std::exchange(*unreported, 0);
                run_on_main_loop([this, channel, chunk] {
                    send_to_channel(channel, {{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
                });
            }
        };
        const Result<std::string> download = download_update(release.url, progress);
        // Sends the remainder, so the reported chunks add up to the full download; skipped after a
        // failure or when nothing is left.
        if (const std::uint64_t chunk = *unreported; download && chunk > 0) {
            run_on_main_loop([this, channel, chunk] {
                send_to_channel(channel, {{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
            });
        }
        Result<Done> outcome = Done{};
        if (!download) {
            outcome = fail(download.error());
        } else {
            // Marks the end of the download, not of the installation; the page learns about the
            // latter when its promise settles.
            run_on_main_loop([this, channel] { send_to_channel(channel, {{"event", "Finished"}}); });
            outcome = install_update(download.value(), release.signature, pubkey, target);
        }
        // The found release is dropped only after success. After a failure it stays, so the page
        // can try again without a new check.
        run_on_main_loop([this, reply = std::move(reply), outcome] {
            updater_busy_ = false;
            if (outcome) {
                found_update_.reset();
                reply->resolve(nullptr);
            } else {
                std::cerr << "[Tessaloom] Update failed: " << outcome.error() << std::endl;
                reply->reject(outcome.error());
            }
        });
    }).detach();
}

// Has no success path back to the page: a successful restart replaces the process, so whatever
// restart_process returns is treated as the reason it failed.
void ScriptBridge::restart(std::shared_ptr<Reply> reply) {
    const std::string failure = restart_process(settings_.install_target, settings_.arguments);
    std::cerr << "[Tessaloom] Restart failed: " << failure << std::endl;
    reply->reject(failure);
}

void ScriptBridge::emit(const std::string& name, const Json& payload) {
    // The leading test makes the call a no-op in a document where the bridge object is not
    // installed. Name and payload pass through as_script_literal, so a quote inside them cannot
    // end the argument early.
    evaluate("window.__TESSALOOM__&&window.__TESSALOOM__.__deliver(" + as_script_literal(token_) + "," +
             as_script_literal(name) + "," + as_script_literal(payload) + ");");
}

void ScriptBridge::send_to_channel(long long channel, const Json& message) {
    // Zero stands for a missing or non-integer channel; the page's ids start at 1, so it never
    // belongs to a callback.
    if (channel == 0) {
        return;
    }
    evaluate("window.__TESSALOOM__&&window.__TESSALOOM__.__channel(" + as_script_literal(token_) + "," +
             std::to_string(channel) + "," + as_script_literal(message) + ");");
}

void ScriptBridge::evaluate(const std::string& script) {
    // Never into a foreign page: its scripts must not learn the token.
    if (view_ == nullptr || !is_page_origin(webkit_web_view_get_uri(view_))) {
        return;
    }
    // Null for the world name selects the page's main world, where the installed object lives. No
    // completion callback is given, so a script error is not reported back.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace tessaloom::shell

#endif  // TESSALOOM_WITH_SHELL
