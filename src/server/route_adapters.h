#pragma once
// Adapters from plain handler functions to router entries. A handler takes the decoded request
// record (and AppState when it needs the shared state) and returns an HttpReply; the adapter
// decodes the record first and answers the framework refusals (400, 422) itself, so a handler
// never sees a request that does not fit its record.
#include <httplib.h>

#include <type_traits>
#include <utility>

#include "server/router.h"

namespace tessaloom {

// A handler that reads nothing from the request: f() or f(AppState&).
template <class F>
RouteHandler plain_route(F f) {
    return [f](RequestContext& context) -> HttpReply {
        if constexpr (std::is_invocable_v<F, AppState&>) {
            return f(context.state);
        } else {
            return f();
        }
    };
}

// The answer of a route whose feature is not in this build yet. JSON routes still refuse a body
// that is not JSON, like every JSON route.
inline RouteHandler not_available(BodyKind body) {
    return [body](RequestContext& context) -> HttpReply {
        if (body == BodyKind::json || body == BodyKind::any_json) {
            try {
                Json parsed = Json::parse(context.body);
                (void)parsed;
            } catch (const Json::exception& error) {
                return HttpReply::text(400, std::string("Failed to parse the request body as JSON: ") + error.what());
            }
        }
        return HttpReply::json(Json{{"status", "error"}, {"message", "Not available yet"}});
    };
}

}  // namespace tessaloom
