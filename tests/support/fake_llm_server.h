#pragma once
// A scriptable stand-in for a local language-model server (LM Studio or Ollama), served on an
// ephemeral loopback port (never 1234 or 11434, where a real server may run).
//
// Every method and path is scriptable: a test sets the reply of "GET /v1/models" or
// "POST /v1/chat/completions" (status, body, headers, delay, or "hang": accept and never answer
// until the server is released or destroyed). A path may hold a queue of replies, used one per
// request; the last one then repeats. A path without a script answers 404.
// Every received request is logged (method, path, query, headers, body) before it is answered,
// so a test can also see requests that hang.
//
// With `control_routes`, paths under "/__fake/" script the server over HTTP (for page tests
// driven from another process, see tools/fake_llm_server.cpp):
//   POST /__fake/reply     {"method","path","status","body" (text or any JSON, which is sent as
//                           JSON text),"content_type","delay_ms","hang","headers":{...}} or a
//                           list of such objects (a queue for one path)
//   POST /__fake/reset     forget every script and the log, release hangs
//   POST /__fake/release   release the requests that hang
//   GET  /__fake/requests  the log as a JSON list
//
// Threads: all methods may be called from any thread while the server runs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tessaloom::testing {

struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
    bool hang = false;  // accept and never answer until release_hangs() or destruction

    static FakeReply json(int status, std::string body) {
        FakeReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static FakeReply text(int status, std::string body) {
        FakeReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.content_type = "text/plain";
        return reply;
    }
    static FakeReply hanging() {
        FakeReply reply;
        reply.hang = true;
        return reply;
    }
    static FakeReply redirect(std::string location, int status = 302) {
        FakeReply reply;
        reply.status = status;
        reply.headers = {{"Location", std::move(location)}};
        return reply;
    }
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw text after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

// Builds the reply from the request itself, for a stand-in model that answers what it was asked
// (for example, choosing sounds by name from the candidate lines of a prompt). Runs on the fake
// server's worker, outside its lock.
using FakeResponder = std::function<FakeReply(const ReceivedRequest&)>;

struct FakeLlmServerOptions {
    int port = 0;  // 0: an ephemeral port
    bool control_routes = false;
};

class FakeLlmServer {
public:
    FakeLlmServer();
    explicit FakeLlmServer(FakeLlmServerOptions options);
    // Releases hanging requests, then stops and joins the server.
    ~FakeLlmServer();
    FakeLlmServer(const FakeLlmServer&) = delete;
    FakeLlmServer& operator=(const FakeLlmServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // Scripts one reply (or a queue of replies) for a method and exact path; replaces any
    // earlier script of that pair.
    void set_reply(const std::string& method, const std::string& path, FakeReply reply);
    void set_replies(const std::string& method, const std::string& path, std::vector<FakeReply> replies);
    // Scripts every model-list and chat route alike (GET /v1/models, /models, /api/tags and
    // POST /v1/chat/completions, /chat/completions).
    void set_all_replies(const FakeReply& reply);
    // Scripts a reply built per request; replaces any earlier script of that pair.
    void set_responder(const std::string& method, const std::string& path, FakeResponder responder);

    // The shapes of a real server.
    // GET /v1/models and GET /models: {"object":"list","data":[{"id":...,"object":"model"},...]}
    void serve_openai_models(const std::vector<std::string>& ids);
    // GET /api/tags: {"models":[{"name":...,"model":...},...]}
    void serve_ollama_tags(const std::vector<std::string>& names);
    // POST /v1/chat/completions and /chat/completions: a completion whose first choice's
    // message content is `content`.
    void serve_chat_content(const std::string& content);

    // The read-only answers of local image servers, as their detection sees them.
    // Stable Diffusion web UI: GET /sdapi/v1/sd-models [{"title","model_name"},...] and
    // GET /sdapi/v1/options {"sd_model_checkpoint": current}.
    void serve_sd_webui(const std::vector<std::string>& titles, const std::string& current);
    // ComfyUI: GET /system_stats {"system":{...}} and GET /models/checkpoints [names].
    void serve_comfyui(const std::vector<std::string>& checkpoints);
    // An OpenAI-style images service: GET /v1/models as a model list.
    void serve_images_service(const std::vector<std::string>& ids);

    // Wakes every request that hangs now (it then answers 503); later hangs wait again.
    void release_hangs();
    // Forgets every script and the log and releases hangs; later hangs wait again.
    void reset();

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requests_to(const std::string& method, const std::string& path) const;
    void clear_log();

    // Body texts of the shapes above, for tests that build variations.
    static std::string openai_models_body(const std::vector<std::string>& ids);
    static std::string ollama_tags_body(const std::vector<std::string>& names);
    static std::string chat_completion_body(const std::string& content);

private:
    struct Script {
        std::vector<FakeReply> replies;
        std::size_t next = 0;
        FakeResponder responder;  // used instead of `replies` when set
    };
    FakeReply take_reply(const ReceivedRequest& request);
    // Waits out the reply's delay or hang; false when the reply was cut short.
    bool wait_for(const FakeReply& reply);
    bool handle_control(const std::string& method, const std::string& path, const std::string& body,
                        int& status, std::string& reply_body);

    FakeLlmServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;  // guards scripts_, log_, release_count_, stopping_
    std::condition_variable wake_;
    std::map<std::pair<std::string, std::string>, Script> scripts_;
    std::vector<ReceivedRequest> log_;
    std::uint64_t release_count_ = 0;  // a hang waits until this changes
    bool stopping_ = false;
};

}  // namespace tessaloom::testing
