#pragma once
// What a route handler gives back. Handlers are plain functions that take the decoded request
// record (and the shared state when they need it) and return one of these; the router turns it
// into the HTTP reply and adds the cross-origin headers.
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace tessaloom {

struct HttpReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // A JSON reply, written compactly; invalid UTF-8 in texts becomes U+FFFD.
    static HttpReply json(const Json& value, int status = 200);
    static HttpReply text(int status, std::string body);
    static HttpReply bytes(std::string body, std::string content_type);
};

}  // namespace tessaloom
