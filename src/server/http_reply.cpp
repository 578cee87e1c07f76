/*
 * Builds replies for JSON, plain text and raw bytes, setting the content type that goes with each
 * body and leaving the extra headers empty.
 */
#include "server/http_reply.h"

#include "records/json_text.h"

namespace tessaloom {

HttpReply HttpReply::json(const Json& value, int status) {
    HttpReply reply;
    reply.status = status;
    reply.content_type = "application/json";
    reply.body = records::dump_compact(value);
    return reply;
}

HttpReply HttpReply::text(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.content_type = "text/plain; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

// Takes no status, so the reply keeps the default 200.
HttpReply HttpReply::bytes(std::string body, std::string content_type) {
    HttpReply reply;
    reply.content_type = std::move(content_type);
    reply.body = std::move(body);
    return reply;
}

}  // namespace tessaloom
