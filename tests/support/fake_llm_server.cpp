/*
 * Answers HTTP requests on loopback from scripts keyed by method and path. One handler serves the
 * registered HTTP methods on httplib's worker threads: it copies the request, logs it, picks a
 * reply in take_reply(), sits out a delay or hang in wait_for(), then fills the response. Scripts,
 * log, release count and stop flag share mutex_, and a change that should end a wait is followed
 * by a notify on wake_. Control requests leave the handler before logging.
 */
#include "support/fake_llm_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessaloom::testing {

namespace {

using nlohmann::ordered_json;

// Ports where a real language-model server may be running on a developer's machine.
bool is_reserved_port(int port) { return port == 1234 || port == 11434; }

// The size test comes first because this form of std::equal would read past the end of a shorter
// b. The casts keep tolower() defined for bytes above 127 where char is signed.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

ordered_json request_to_json(const ReceivedRequest& request) {
    ordered_json headers = ordered_json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    return {{"method", request.method},
            {"path", request.path},
            {"query", request.query},
            {"headers", headers},
            {"body", request.body}};
}

// Missing keys take the defaults given here; a key of the wrong type makes value() throw, which
// handle_control() turns into a 400.
FakeReply reply_from_json(const ordered_json& value) {
    FakeReply reply;
    reply.status = value.value("status", 200);
    if (auto body = value.find("body"); body != value.end()) {
        reply.body = body->is_string() ? body->get<std::string>() : body->dump();
    }
    reply.content_type = value.value("content_type", std::string("application/json"));
    reply.delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    reply.hang = value.value("hang", false);
    if (auto headers = value.find("headers"); headers != value.end() && headers->is_object()) {
        for (const auto& [name, header_value] : headers->items()) {
            reply.headers.emplace_back(name, header_value.get<std::string>());
        }
    }
    return reply;
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return {};
}

FakeLlmServer::FakeLlmServer() : FakeLlmServer(FakeLlmServerOptions{}) {}

// Each explicit throw comes before thread_ starts: the destructor does not run for a constructor
// that throws, and destroying a joinable std::thread would end the process.
FakeLlmServer::FakeLlmServer(FakeLlmServerOptions options)
    : options_(options), server_(std::make_unique<httplib::Server>()) {
    // Hanging requests each hold a worker until released; leave plenty for the rest.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };

    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        ReceivedRequest received;
        received.method = request.method;
        received.path = request.path;
        // Cut from the raw target, so percent-escapes stay as sent: /v1/models?limit=5 gives
        // limit=5.
        if (auto mark = request.target.find('?'); mark != std::string::npos) {
            received.query = request.target.substr(mark + 1);
        }
        for (const auto& [name, value] : request.headers) {
            // cpp-httplib adds these itself; they were not sent by the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
                continue;
            }
            received.headers.emplace_back(name, value);
        }
        received.body = request.body;

        int control_status = 0;
        std::string control_body;
        // Position 0 makes rfind() match only at the start of the path.
        if (options_.control_routes && received.path.rfind("/__fake/", 0) == 0) {
            handle_control(received.method, received.path, received.body, control_status, control_body);
            response.status = control_status;
            response.set_content(control_body, "application/json");
            return;
        }

        {
            // This scope must end before take_reply(), which locks the same non-recursive mutex.
            std::lock_guard lock(mutex_);
            log_.push_back(received);
        }
        FakeReply reply = take_reply(received);
        if (!wait_for(reply)) {
            response.status = 503;
            response.set_content("released", "text/plain");
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.content_type);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Delete(".*", handle);
    server_->Patch(".*", handle);

    if (options_.port != 0) {
        if (is_reserved_port(options_.port)) throw std::runtime_error("ports 1234 and 11434 are left to real servers");
        if (!server_->bind_to_port("127.0.0.1", options_.port)) throw std::runtime_error("fake server could not bind");
        port_ = options_.port;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("fake server could not bind");
        // Ephemeral ports lie far above both; this only guards against an odd port range.
        if (is_reserved_port(port_)) throw std::runtime_error("fake server was given a reserved port");
    }
    // The port is bound by now, so port_ is set before the thread exists. The loop below holds the
    // caller until the server runs, so a first request finds it listening.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeLlmServer::~FakeLlmServer() {
    {
        // Set under the lock so a waiter cannot test the flag, miss the change and then sleep
        // through the notify.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Stopping comes after the wake-up: the listening thread finishes only when its workers do, so
    // a request still hanging would block the join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeLlmServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeLlmServer::set_reply(const std::string& method, const std::string& path, FakeReply reply) {
    set_replies(method, path, {std::move(reply)});
}

void FakeLlmServer::set_replies(const std::string& method, const std::string& path, std::vector<FakeReply> replies) {
    std::lock_guard lock(mutex_);
    // Replacing the whole script restarts its queue at the first reply. An empty list is kept as a
    // script too, and take_reply() answers it with 404.
    scripts_[{method, path}] = Script{std::move(replies), 0, {}};
}

void FakeLlmServer::set_responder(const std::string& method, const std::string& path, FakeResponder responder) {
    std::lock_guard lock(mutex_);
    scripts_[{method, path}] = Script{{}, 0, std::move(responder)};
}

void FakeLlmServer::set_all_replies(const FakeReply& reply) {
    for (const char* path : {"/v1/models", "/models", "/api/tags"}) set_reply("GET", path, reply);
    for (const char* path : {"/v1/chat/completions", "/chat/completions"}) set_reply("POST", path, reply);
}

std::string FakeLlmServer::openai_models_body(const std::vector<std::string>& ids) {
    ordered_json data = ordered_json::array();
    for (const auto& id : ids) data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "organization_owner"}});
    return ordered_json{{"object", "list"}, {"data", data}}.dump();
}

std::string FakeLlmServer::ollama_tags_body(const std::vector<std::string>& names) {
    ordered_json models = ordered_json::array();
    for (const auto& name : names) models.push_back({{"name", name}, {"model", name}, {"size", 4661224676}});
    return ordered_json{{"models", models}}.dump();
}

// dump() escapes the content, so text that is itself JSON arrives as one string the client must
// parse again. Content that is not valid UTF-8 makes dump() throw.
std::string FakeLlmServer::chat_completion_body(const std::string& content) {
    ordered_json message = {{"role", "assistant"}, {"content", content}};
    ordered_json choice = {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return ordered_json{{"id", "chatcmpl-fake"},
                        {"object", "chat.completion"},
                        {"created", 1700000000},
                        {"model", "fake-model"},
                        {"choices", ordered_json::array({choice})}}
        .dump();
}

void FakeLlmServer::serve_openai_models(const std::vector<std::string>& ids) {
    auto body = openai_models_body(ids);
    set_reply("GET", "/v1/models", FakeReply::json(200, body));
    set_reply("GET", "/models", FakeReply::json(200, body));
}

void FakeLlmServer::serve_sd_webui(const std::vector<std::string>& titles, const std::string& current) {
    nlohmann::json models = nlohmann::json::array();
    for (const std::string& title : titles) {
        // The name ends at the first dot: model.v2.safetensors gives model. Without a dot find()
        // returns npos and substr() keeps the whole title.
        models.push_back({{"title", title}, {"model_name", title.substr(0, title.find('.'))}});
    }
    set_reply("GET", "/sdapi/v1/sd-models", FakeReply::json(200, models.dump()));
    set_reply("GET", "/sdapi/v1/options", FakeReply::json(200, nlohmann::json{{"sd_model_checkpoint", current}}.dump()));
}

void FakeLlmServer::serve_comfyui(const std::vector<std::string>& checkpoints) {
    set_reply("GET", "/system_stats",
              FakeReply::json(200, R"({"system":{"os":"posix","comfyui_version":"0.3.0"},"devices":[]})"));
    set_reply("GET", "/models/checkpoints", FakeReply::json(200, nlohmann::json(checkpoints).dump()));
}

void FakeLlmServer::serve_images_service(const std::vector<std::string>& ids) {
    set_reply("GET", "/v1/models", FakeReply::json(200, openai_models_body(ids)));
}

void FakeLlmServer::serve_ollama_tags(const std::vector<std::string>& names) {
    set_reply("GET", "/api/tags", FakeReply::json(200, ollama_tags_body(names)));
}

void FakeLlmServer::serve_chat_content(const std::string& content) {
    auto body = chat_completion_body(content);
    set_reply("POST", "/v1/chat/completions", FakeReply::json(200, body));
    set_reply("POST", "/chat/completions", FakeReply::json(200, body));
}

void FakeLlmServer::release_hangs() {
    {
        std::lock_guard lock(mutex_);
        // A count, not a flag, so nothing has to be switched back: a hang that began at 3 wakes at
        // 4, while one that begins afterwards records 4 and waits. Delays do not look at it.
        ++release_count_;
    }
    wake_.notify_all();
}

void FakeLlmServer::reset() {
    {
        // A request that already took its reply holds its own copy, so a delayed one still answers
        // as scripted after this.
        std::lock_guard lock(mutex_);
        scripts_.clear();
        log_.clear();
        ++release_count_;
    }
    wake_.notify_all();
}

std::vector<ReceivedRequest> FakeLlmServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<ReceivedRequest> FakeLlmServer::requests_to(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedRequest> matching;
    for (const auto& request : log_) {
        if (request.method == method && request.path == path) matching.push_back(request);
    }
    return matching;
}

void FakeLlmServer::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

FakeReply FakeLlmServer::take_reply(const ReceivedRequest& request) {
    std::unique_lock lock(mutex_);
    auto it = scripts_.find({request.method, request.path});
    if (it != scripts_.end() && it->second.responder) {
        // Copied before unlocking, because set_replies() or reset() may destroy the script while
        // the responder runs. With the lock released it can also call this server's methods
        // without deadlock.
        FakeResponder responder = it->second.responder;
        lock.unlock();
        return responder(request);
    }
    // The empty test also keeps size() - 1 below from wrapping around.
    if (it == scripts_.end() || it->second.replies.empty()) return FakeReply::text(404, "Not Found");
    auto& script = it->second;
    // With two replies next goes 0, 1, 2 and the index 0, 1, 1, so the last one repeats; next
    // stops at the size.
    FakeReply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
    if (script.next < script.replies.size()) ++script.next;
    return reply;
}

bool FakeLlmServer::wait_for(const FakeReply& reply) {
    std::unique_lock lock(mutex_);
    // A hang wins over a delay, and both waits let go of the mutex while asleep, so other requests
    // carry on.
    if (reply.hang) {
        auto started = release_count_;
        wake_.wait(lock, [&] { return stopping_ || release_count_ != started; });
        return false;
    }
    if (reply.delay.count() > 0) {
        // The result is the flag's value: false after the full delay, which lets the reply go out,
        // true when the destructor cut it short.
        bool stopped = wake_.wait_for(lock, reply.delay, [&] { return stopping_; });
        return !stopped;
    }
    return true;
}

// Must be called without mutex_ held, since the methods it uses lock it themselves. The status
// starts at 200 and changes only on failure.
bool FakeLlmServer::handle_control(const std::string& method, const std::string& path, const std::string& body,
                                   int& status, std::string& reply_body) {
    status = 200;
    reply_body = R"({"status":"ok"})";
    if (method == "GET" && path == "/__fake/requests") {
        ordered_json list = ordered_json::array();
        for (const auto& request : requests()) list.push_back(request_to_json(request));
        reply_body = list.dump();
        return true;
    }
    if (method == "POST" && path == "/__fake/reset") {
        reset();
        return true;
    }
    if (method == "POST" && path == "/__fake/release") {
        release_hangs();
        return true;
    }
    if (method == "POST" && path == "/__fake/reply") {
        // With exceptions off, bad JSON gives a discarded value, which is no array, lands in items
        // and fails the object check below.
        auto value = ordered_json::parse(body, nullptr, false);
        try {
            std::vector<ordered_json> items;
            if (value.is_array()) {
                items.assign(value.begin(), value.end());
            } else {
                items.push_back(value);
            }
            if (items.empty() || !items.front().is_object()) throw std::invalid_argument("expected a reply object");
            auto reply_method = items.front().value("method", std::string("GET"));
            // The first item names the method and path for the whole queue; those of later items
            // are not read. A missing path throws here and becomes a 400.
            auto reply_path = items.front().at("path").get<std::string>();
            std::vector<FakeReply> replies;
            // All items are converted before anything is stored, so a bad one leaves the earlier
            // script in place.
            for (const auto& item : items) replies.push_back(reply_from_json(item));
            set_replies(reply_method, reply_path, std::move(replies));
            return true;
        } catch (const std::exception& error) {
            status = 400;
            reply_body = ordered_json{{"status", "error"}, {"message", error.what()}}.dump();
            return false;
        }
    }
    status = 404;
    reply_body = R"({"status":"error","message":"unknown control route"})";
    return false;
}

}  // namespace tessaloom::testing
