#pragma once
// The engine's HTTP surface: one table of routes wrapped by three layers, outermost first:
// the cross-origin rules, the local-only check, and the body limit. Every refusal of the layers
// (403, 404, 405, OPTIONS) is decided before any body is read.
//
// Threads: the router is built once before serving and then shared read-only by all workers.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/app_state.h"
#include "server/http_reply.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tessaloom {

inline constexpr std::size_t request_body_limit = 104'857'600;  // 100 MiB, not 100,000,000
inline constexpr const char* local_only_refusal = "Requests to the Tessaloom engine must come from the app";

// The seven origins whose pages may call the engine; compared byte for byte. The first three are
// the window shell's own (custom scheme, and the http/https forms of its host name).
extern const std::vector<std::string> allowed_origins;

enum class BodyKind {
    none,      // the handler reads nothing from the body, which is never buffered
    json,      // a JSON record: content type checked, body buffered under the limit, parsed
    any_json,  // any JSON value
    raw,       // the raw bytes, whatever the content type
};

struct RequestContext {
    AppState& state;
    const httplib::Request& request;
    std::string body;      // buffered body (json, any_json, raw)
    std::string path_id;   // the percent-decoded segment of "/api/pad-presets/:id"
    httplib::Response& response;  // for the event stream only
};

using RouteHandler = std::function<HttpReply(RequestContext&)>;

struct RouteEntry {
    std::string method;
    std::string path;  // exact; the only parameter is ":id" as the last segment
    BodyKind body;
    RouteHandler handler;
};

// The table in registration order: 95 paths, 97 method and path pairs.
std::vector<RouteEntry> build_route_table();

// Configures `server` with the layers and every route, attaching the state. Never fails.
void create_router(httplib::Server& server, AppState state);

// The layer decisions, exposed for tests: true when the Host names a loopback host.
bool host_is_local(std::string_view host_header);
bool origin_is_allowed(std::string_view origin);

// Binds 127.0.0.1:`port` with up to five attempts 300 ms apart and serves until the process
// ends. Prints the announcement or the bind failure line. Returns only when serving stopped or
// binding failed (false).
bool serve_engine(AppState state, int port = 8001);

}  // namespace tessaloom
