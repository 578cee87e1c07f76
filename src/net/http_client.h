#pragma once
// The engine's outbound HTTP client (libcurl), shared by the language-model client, model
// discovery and the local image engines. Every target is a local service the user runs, so the
// client is deliberately narrow:
//   - only http and https, also for redirects (at most 10), so a reply can never steer a call to
//     file://, ftp:// or another scheme;
//   - CURLOPT_NOSIGNAL, because many engine workers call at once and a signal-based resolver
//     time-out would hit whichever thread is running;
//   - every reply body is capped (16 MiB by default); a larger reply is a failure, never a
//     truncated success;
//   - failure texts name the address without any user:password part.
//
// Threads: an HttpClient is immutable after construction and every call builds its own curl
// handle, so one instance is used by any number of threads at once without a lock. Construction
// does no network traffic.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tessaloom {

struct HttpClientSettings {
    // The time-out of a call that names none; zero means no time-out.
    std::chrono::milliseconds timeout{300'000};
    std::size_t max_reply_bytes = 16u * 1024u * 1024u;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Overrides the client's time-out for this call.
    std::optional<std::chrono::milliseconds> timeout;
};

// A reply that arrived, whatever its status.
struct HttpResponse {
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings = {});

    // Sends the request and waits for the whole reply. A failure (no connection, time-out,
    // refused scheme, malformed address, reply over the cap) is the client's error text, which
    // names the redacted address.
    Result<HttpResponse> send(const HttpRequest& request) const;

    Result<HttpResponse> get(const std::string& url,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    // POST with "Content-Type: application/json" and the given body text.
    Result<HttpResponse> post_json(const std::string& url, const std::string& json_body,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

    const HttpClientSettings& settings() const { return settings_; }

private:
    HttpClientSettings settings_;
};

// The address with every user:password (or user) part removed, for messages. Conservative: all
// text between the scheme's "://" and the last "@" is dropped.
std::string redact_address(std::string_view url);

// "404 Not Found": the code and its standard reason phrase (the code alone when it has none).
std::string http_status_text(int status);

}  // namespace tessaloom
