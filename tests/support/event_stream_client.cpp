/*
 * Sends one GET over a loopback socket and gathers the reply as it arrives, so that a test can
 * look at a stream that has not ended. The constructor reads up to the end of the response head;
 * bytes after it stay in raw_ as the start of the body. From then on the two waiting methods
 * receive into raw_, and decode() moves what is complete into body_. That body only grows, so each
 * call returns everything since the connection began.
 */
#include "support/event_stream_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace tessaloom::testing {

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// or the search would never move on.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

EventStreamClient::EventStreamClient(int port, const std::string& target) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket_);
        throw std::runtime_error("connect failed");
    }
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8001\r\nAccept: text/event-stream\r\n\r\n";
    ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t head_end = std::string::npos;
    while ((head_end = raw_.find("\r\n\r\n")) == std::string::npos) {
        // A false result may only mean 100 ms without data, so the wait goes on unless the
        // connection ended or the five seconds are over.
        if (std::chrono::steady_clock::now() > deadline || !read_some(std::chrono::milliseconds(100))) {
            if (ended_ || std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no response head");
        }
    }
    std::string head = raw_.substr(0, head_end);
    raw_.erase(0, head_end + 4);
    // In "HTTP/1.1 200 OK" the code is the three characters from index 9.
    status_ = std::stoi(head.substr(9, 3));
    std::size_t position = head.find("\r\n");
    while (position != std::string::npos && position < head.size()) {
        position += 2;
        auto next = head.find("\r\n", position);
        std::string line = head.substr(position, next == std::string::npos ? std::string::npos : next - position);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names ignore case in HTTP, so they are stored in lower case, and header()
            // must be asked in lower case.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            headers_[name] = value;
        }
        position = next;
    }
    chunked_ = header("transfer-encoding") == "chunked";
    decode();
}

EventStreamClient::~EventStreamClient() { close(); }

void EventStreamClient::close() {
    if (socket_ >= 0) ::close(socket_);
    // Makes a second close, such as the destructor's, do nothing.
    socket_ = -1;
}

std::string EventStreamClient::header(const std::string& name) const {
    auto it = headers_.find(name);
    return it == headers_.end() ? std::string() : it->second;
}

// False means either no data in time or no more to come; ended_ tells the two apart.
bool EventStreamClient::read_some(std::chrono::milliseconds wait) {
    if (socket_ < 0 || ended_) return false;
    pollfd watch{socket_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[65536];
    auto n = ::recv(socket_, buffer, sizeof(buffer), 0);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void EventStreamClient::decode() {
    if (!chunked_) {
        body_ += raw_;
        raw_.clear();
        return;
    }
    for (;;) {
        auto line_end = raw_.find("\r\n");
        if (line_end == std::string::npos) return;
        std::size_t size = std::stoul(raw_.substr(0, line_end), nullptr, 16);
        // An incomplete chunk stays in raw_ until more bytes arrive. For "5\r\nhello\r\n",
        // line_end is 1 and 1 + 2 + 5 + 2 = 10 bytes are needed.
        if (raw_.size() < line_end + 2 + size + 2) return;
        body_ += raw_.substr(line_end + 2, size);
        raw_.erase(0, line_end + 2 + size + 2);
    }
}

const std::string& EventStreamClient::read_for(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (read_some(left)) decode();
        else if (ended_) break;
    }
    return body_;
}

// Matches received before the call count too, so ask for the total. On a timeout the body comes
// back with fewer, which the caller has to check.
const std::string& EventStreamClient::read_until_count(const std::string& needle, std::size_t count,
                                                       std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (count_of(body_, needle) < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (read_some(left)) decode();
        else if (ended_) break;
    }
    return body_;
}

}  // namespace tessaloom::testing
