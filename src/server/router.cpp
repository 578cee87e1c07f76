#include "server/router.h"

#include <malloc.h>

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>

namespace tessaloom {

const std::vector<std::string> allowed_origins = {
    "tessaloom://localhost",
    "http://tessaloom.localhost",
    "https://tessaloom.localhost",
    "http://localhost:5173",
    "http://127.0.0.1:5173",
    "http://localhost:8001",
    "http://127.0.0.1:8001",
};

namespace {

constexpr const char* vary_value = "origin, access-control-request-method, access-control-request-headers";

// Every keep-alive connection, event stream, open dialog, scan and kit generation holds a
// worker for as long as it lasts, so the pool is sized well above the core count.
constexpr std::size_t worker_count = 64;

bool visible_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c == '\t') continue;
        if (c < 32 || c > 126) return false;
    }
    return true;
}

std::string_view raw_path_of(const httplib::Request& request) {
    std::string_view target = request.target;
    auto query = target.find('?');
    return query == std::string_view::npos ? target : target.substr(0, query);
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex(text[i + 1]);
            int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool is_json_content_type(std::string_view value) {
    auto semicolon = value.find(';');
    std::string mime(value.substr(0, semicolon));
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.pop_back();
    while (!mime.empty() && (mime.front() == ' ' || mime.front() == '\t')) mime.erase(mime.begin());
    for (auto& c : mime) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mime == "application/json") return true;
    if (mime.rfind("application/", 0) != 0) return false;
    return mime.size() > 4 && mime.ends_with("+json");
}

struct RouteIndex {
    std::vector<RouteEntry> routes;
    // exact path → indices into routes
    std::unordered_map<std::string, std::vector<std::size_t>> by_path;
    std::vector<std::size_t> preset_id_routes;  // "/api/pad-presets/:id"

    struct Match {
        const std::vector<std::size_t>* candidates = nullptr;
        std::string path_id;
    };

    Match find(std::string_view path) const {
        Match match;
        if (auto it = by_path.find(std::string(path)); it != by_path.end()) {
            match.candidates = &it->second;
            return match;
        }
        constexpr std::string_view prefix = "/api/pad-presets/";
        if (path.starts_with(prefix)) {
            auto segment = path.substr(prefix.size());
            if (!segment.empty() && segment.find('/') == std::string_view::npos) {
                match.candidates = &preset_id_routes;
                match.path_id = percent_decode(segment);
            }
        }
        return match;
    }
};

const RouteEntry* pick_method(const RouteIndex& index, const std::vector<std::size_t>& candidates,
                              const std::string& method) {
    for (auto i : candidates) {
        const auto& route = index.routes[i];
        if (route.method == method || (method == "HEAD" && route.method == "GET")) return &route;
    }
    return nullptr;
}

std::string allow_header(const RouteIndex& index, const std::vector<std::size_t>& candidates) {
    std::string allow;
    for (auto i : candidates) {
        const auto& method = index.routes[i].method;
        if (!allow.empty()) allow += ",";
        allow += method;
        if (method == "GET") allow += ",HEAD";
    }
    return allow;
}

void apply_reply(httplib::Response& response, const HttpReply& reply) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // A reply with neither body nor type (202 to a notification) carries no Content-Type.
    if (!reply.body.empty() || !reply.content_type.empty()) response.set_content(reply.body, reply.content_type);
}

void refuse(httplib::Response& response, int status, std::string body) {
    apply_reply(response, HttpReply::text(status, std::move(body)));
}

}  // namespace

bool host_is_local(std::string_view host) {
    if (!visible_ascii(host)) return false;
    std::string value(host);
    for (auto& c : value) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string name;
    if (!value.empty() && value.front() == '[') {
        auto close = value.find(']');
        name = (close == std::string::npos ? value : value.substr(0, close)) + "]";
    } else {
        auto colon = value.find(':');
        name = colon == std::string::npos ? value : value.substr(0, colon);
    }
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

namespace {

// Bodies from this size on return their memory to the system once handled.
constexpr std::size_t large_body_bytes = std::size_t{1} << 20;

// Ranges and compressed replies are not offered: every reply is whole and plain. The framework
// applies both on its own from the request, so the request is stripped of them before anything
// answers it (it is the framework's own mutable request object, handed over as const).
void ignore_ranges_and_encodings(const httplib::Request& request) {
    auto& mutable_request = const_cast<httplib::Request&>(request);
    mutable_request.ranges.clear();
    mutable_request.headers.erase("Accept-Encoding");
}

}  // namespace

bool origin_is_allowed(std::string_view origin) {
    if (origin.empty() || !visible_ascii(origin)) return false;
    for (const auto& allowed : allowed_origins) {
        if (origin == allowed) return true;
    }
    return false;
}

void create_router(httplib::Server& server, AppState state) {
    auto index = std::make_shared<RouteIndex>();
    index->routes = build_route_table();
    for (std::size_t i = 0; i < index->routes.size(); ++i) {
        const auto& path = index->routes[i].path;
        if (path.ends_with("/:id")) {
            index->preset_id_routes.push_back(i);
        } else {
            index->by_path[path].push_back(i);
        }
    }
    auto shared_state = std::make_shared<AppState>(std::move(state));

    server.new_task_queue = [] { return new httplib::ThreadPool(worker_count); };
    server.set_keep_alive_timeout(5);
    // Bodies are buffered by the routes themselves under the limit; GET routes read none.
    server.set_payload_max_length(request_body_limit);

    // Cross-origin headers go on every reply, refusals and the router's own answers included.
    server.set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        // Byte ranges are not offered (the framework announces them on HEAD replies).
        response.headers.erase("Accept-Ranges");
        response.set_header("Vary", vary_value);
        if (request.has_header("Origin")) {
            auto origin = request.get_header_value("Origin");
            if (origin_is_allowed(origin)) response.set_header("Access-Control-Allow-Origin", origin);
        }
    });

    auto layers = [index](const httplib::Request& request, httplib::Response& response) {
        using Outcome = httplib::Server::HandlerResponse;
        ignore_ranges_and_encodings(request);
        if (request.method == "OPTIONS") {
            response.status = 200;
            response.set_header("Access-Control-Allow-Methods", "*");
            response.set_header("Access-Control-Allow-Headers", "*");
            return Outcome::Handled;
        }

        bool host_ok = request.has_header("Host") && host_is_local(request.get_header_value("Host"));
        bool has_origin = request.has_header("Origin");
        bool origin_ok = !has_origin || origin_is_allowed(request.get_header_value("Origin"));
        auto raw_path = raw_path_of(request);
        // A page on another site can send requests without an Origin (an image tag, a link);
        // only the read-only file route may be loaded that way, by the app's own page.
        bool cross_site_without_origin = false;
        if (!has_origin && request.has_header("Sec-Fetch-Site")) {
            auto site = request.get_header_value("Sec-Fetch-Site");
            bool file_route = raw_path == "/api/play" && (request.method == "GET" || request.method == "HEAD");
            cross_site_without_origin = (site == "cross-site" || site == "same-site") && !file_route;
        }
        if (!host_ok || !origin_ok || cross_site_without_origin) {
            refuse(response, 403, local_only_refusal);
            return Outcome::Handled;
        }

        auto match = index->find(raw_path);
        if (match.candidates == nullptr) {
            response.status = 404;
            return Outcome::Handled;
        }
        if (pick_method(*index, *match.candidates, request.method) == nullptr) {
            response.status = 405;
            response.set_header("Allow", allow_header(*index, *match.candidates));
            return Outcome::Handled;
        }
        return Outcome::Unhandled;
    };
    server.set_pre_routing_handler(layers);

    auto dispatch = [index, shared_state](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader* reader) {
        auto match = index->find(raw_path_of(request));
        const RouteEntry* route = match.candidates ? pick_method(*index, *match.candidates, request.method) : nullptr;
        if (route == nullptr) {  // the pre-routing layer answered already
            response.status = 404;
            return;
        }
        AppState state = *shared_state;
        RequestContext context{state, request, {}, std::move(match.path_id), response};

        if (route->body == BodyKind::json || route->body == BodyKind::any_json) {
            if (!request.has_header("Content-Type") || !is_json_content_type(request.get_header_value("Content-Type"))) {
                refuse(response, 415, "Expected request with `Content-Type: application/json`");
                return;
            }
        }
        // A request that states neither a length nor chunks has no body (HTTP/1.1): reading one
        // would wait for the connection to close.
        const bool has_body = request.has_header("Content-Length") || request.has_header("Transfer-Encoding");
        if (route->body != BodyKind::none) {
            if (reader && has_body) {
                bool too_long = false;
                if (request.has_header("Content-Length")) {
                    auto declared = std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10);
                    too_long = declared > request_body_limit;
                    // Sized once: a string that doubles as it fills would briefly hold up to
                    // three times the body.
                    if (!too_long) context.body.reserve(static_cast<std::size_t>(declared));
                }
                bool read_ok = !too_long && (*reader)([&](const char* data, std::size_t length) {
                    if (context.body.size() + length > request_body_limit) {
                        too_long = true;
                        return false;
                    }
                    context.body.append(data, length);
                    return true;
                });
                if (too_long) {
                    response.set_header("Connection", "close");
                    refuse(response, 413, "Failed to buffer the request body: length limit exceeded");
                    return;
                }
                if (!read_ok) {
                    refuse(response, 400, "Failed to buffer the request body: the connection ended early");
                    return;
                }
            } else {
                context.body = request.body;
            }
        } else if (reader && has_body) {
            // The body is not wanted: drain it so the connection stays in step, without keeping it.
            (*reader)([](const char*, std::size_t) { return true; });
        }
        HttpReply reply = route->handler(context);
        if (context.body.size() >= large_body_bytes) {
            // The body and everything decoded from it are gone by now; hand the freed pages back
            // to the system instead of keeping a large request's peak for the rest of the run.
            std::string().swap(context.body);
            ::malloc_trim(0);
        }
        if (reply.status == 0) return;  // a streaming handler set up the response itself
        apply_reply(response, reply);
    };

    auto plain = [dispatch](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response, nullptr);
    };
    auto with_reader = [dispatch](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) { dispatch(request, response, &reader); };
    // The framework refuses a Range header it cannot parse (416) before any layer runs. Ranges
    // are not offered at all, so such a request without a body is answered as if the header were
    // absent; one with a body cannot be, as its body was never read.
    server.set_error_handler(httplib::Server::HandlerWithResponse([layers, plain](const httplib::Request& request,
                                                                                  httplib::Response& response) {
        using Outcome = httplib::Server::HandlerResponse;
        const bool unparsed_range = response.status == 416 && request.has_header("Range") && request.ranges.empty();
        const bool has_body = request.has_header("Content-Length") || request.has_header("Transfer-Encoding");
        if (!unparsed_range || has_body) return Outcome::Unhandled;
        response = httplib::Response();
        if (layers(request, response) == Outcome::Unhandled) plain(request, response);
        if (response.status == -1) response.status = 200;
        return Outcome::Handled;
    }));
    server.Get(".*", plain);
    server.Post(".*", with_reader);
    server.Post(".*", plain);
    server.Delete(".*", with_reader);
    server.Delete(".*", plain);
}

bool serve_engine(AppState state, int port) {
    httplib::Server server;
    create_router(server, std::move(state));
    // The default socket options turn on SO_REUSEPORT, which lets a second instance bind the same
    // port silently and split the page's requests between two engines. Address reuse only.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    bool bound = false;
    for (int attempt = 0; attempt < 5 && !bound; ++attempt) {
        bound = server.bind_to_port("127.0.0.1", port);
        if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!bound) {
        std::fprintf(stderr, "[Tessaloom] Port %d already in use or bind failed.\n", port);
        std::fflush(stderr);
        return false;
    }
    std::printf("[Tessaloom] Native C++ backend active on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return true;
}

}  // namespace tessaloom
