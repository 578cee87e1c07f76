/*
 * Serves the router on a background thread and talks to it over plain sockets. TestServer binds,
 * starts listening and hands out its port; a test then passes that port and a request text, often
 * from make_request, to raw_request. That function sends the bytes, reads until the connection
 * ends and only then parses the collected text into a RawResponse.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "server/router.h"

namespace tessaloom::testing {

TestServer::TestServer(AppState state) : server_(std::make_unique<httplib::Server>()) {
    create_router(*server_, std::move(state));
    // Binding happens on the constructing thread, so the port is known, and a failure can be
    // thrown, before the listening thread exists.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    // The constructor returns only once the loop runs, so the first request finds a listener and
    // the destructor stops a running server.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    // stop() makes listen_after_bind return. The join must follow before server_ is destroyed,
    // because the thread uses it.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string make_request(const std::string& method, const std::string& target,
                         const std::map<std::string, std::string>& headers, const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // A POST without a body still states a length of 0; other methods with an empty body get no
    // Content-Length.
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    return request;
}

RawResponse raw_request(int port, const std::string& request) {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(sock);
        throw std::runtime_error("connect failed");
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        auto n = ::send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before reading everything
        sent += static_cast<std::size_t>(n);
    }
    std::string data;
    char buffer[65536];
    // Reading ends when the server closes or an error occurs, not at Content-Length, so a
    // kept-alive connection would hold this loop up.
    for (;;) {
        auto n = ::recv(sock, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(sock);

    RawResponse response;
    auto head_end = data.find("\r\n\r\n");
    // Without a complete head the response keeps status 0 and empty fields.
    if (head_end == std::string::npos) return response;
    std::string head = data.substr(0, head_end);
    std::string body = data.substr(head_end + 4);
    auto line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    // In "HTTP/1.1 200 OK" the code occupies characters 9 to 11.
    response.status = std::stoi(status_line.substr(9, 3));
    std::size_t position = line_end == std::string::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
        auto next = head.find("\r\n", position);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(position, next - position);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            // A header that occurs twice keeps its last value.
            response.headers[name] = value;
        }
        position = next + 2;
    }
    if (response.header("transfer-encoding") == "chunked") {
        std::string decoded;
        std::size_t at = 0;
        // For "5\r\nhello\r\n0\r\n\r\n", size_end is 1 and size is 5, so the data starts at 3 and
        // the next size line at 10; the 0 there ends the loop.
        for (;;) {
            auto size_end = body.find("\r\n", at);
            if (size_end == std::string::npos) break;
            auto size = std::stoul(body.substr(at, size_end - at), nullptr, 16);
            if (size == 0) break;
            decoded += body.substr(size_end + 2, size);
            at = size_end + 2 + size + 2;
        }
        body = decoded;
    }
    response.body = body;
    return response;
}

}  // namespace tessaloom::testing
