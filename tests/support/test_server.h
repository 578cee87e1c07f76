#pragma once
// An engine router served in-process on an ephemeral loopback port, for route tests, and a raw
// HTTP client that sends exactly the bytes a test writes (no Host or Origin added).
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "server/app_state.h"

namespace httplib {
class Server;
}

namespace tessaloom::testing {

class TestServer {
public:
    explicit TestServer(AppState state);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

struct RawResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    bool has(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Sends `request` (a complete HTTP/1.1 request, "Connection: close" recommended) and reads the
// whole response.
RawResponse raw_request(int port, const std::string& request);

// Builds a request with the given method, target, headers and body; adds Content-Length when a
// body is given and "Connection: close".
std::string make_request(const std::string& method, const std::string& target,
                         const std::map<std::string, std::string>& headers, const std::string& body = "");

}  // namespace tessaloom::testing
