#pragma once
// A client of a server-sent event stream over a raw loopback socket: sends the GET, reads the
// status line and headers, then collects the decoded body (chunked transfer) as it arrives.
// Closing it closes the socket at once, as a page that goes away does.
#include <chrono>
#include <map>
#include <string>

namespace tessaloom::testing {

class EventStreamClient {
public:
    // Connects and waits (up to 5 s) for the response head.
    EventStreamClient(int port, const std::string& target = "/api/midi/events");
    ~EventStreamClient();
    EventStreamClient(const EventStreamClient&) = delete;
    EventStreamClient& operator=(const EventStreamClient&) = delete;

    int status() const { return status_; }
    std::string header(const std::string& lower_case_name) const;

    // Reads for `duration` and returns everything decoded so far.
    const std::string& read_for(std::chrono::milliseconds duration);
    // Reads until the decoded body holds `count` occurrences of `needle` or `limit` passes.
    const std::string& read_until_count(const std::string& needle, std::size_t count, std::chrono::milliseconds limit);
    const std::string& body() const { return body_; }
    // True once the server closed the connection.
    bool ended() const { return ended_; }
    void close();

private:
    bool read_some(std::chrono::milliseconds wait);
    void decode();

    int socket_ = -1;
    int status_ = 0;
    bool chunked_ = false;
    bool ended_ = false;
    std::map<std::string, std::string> headers_;
    std::string raw_;   // received bytes not yet decoded
    std::string body_;  // decoded body
};

std::size_t count_of(const std::string& text, const std::string& needle);

}  // namespace tessaloom::testing
