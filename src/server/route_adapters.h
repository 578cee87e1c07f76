#pragma once
// Adapters from plain handler functions to router entries. A handler takes the decoded request
// record (and AppState when it needs the shared state) and returns an HttpReply; the adapter
// decodes the record first and answers the framework refusals (400, 422) itself, so a handler
// never sees a request that does not fit its record.
#include <httplib.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "records/record_codec.h"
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

inline HttpReply json_syntax_refusal(const std::string& message) {
    return HttpReply::text(400, "Failed to parse the request body as JSON: " + message);
}

template <class F, class Value>
HttpReply call_with_value(F& f, RequestContext& context, Value& value) {
    if constexpr (std::is_invocable_v<F, AppState&, Value&>) {
        return f(context.state, value);
    } else {
        return f(value);
    }
}

// A handler of a JSON body record: f(record) or f(AppState&, record).
template <class Record, class F>
RouteHandler json_route(F f) {
    return [f](RequestContext& context) mutable -> HttpReply {
        auto decoded = records::decode_json_text<Record>(context.body);
        if (decoded.status == records::DecodeStatus::syntax_error) return json_syntax_refusal(decoded.message);
        if (decoded.status == records::DecodeStatus::shape_error) {
            return HttpReply::text(422, "Failed to deserialize the JSON body into the target type: " + decoded.message);
        }
        return call_with_value(f, context, *decoded.value);
    };
}

// A handler of any JSON value: f(Json&) or f(AppState&, Json&).
template <class F>
RouteHandler any_json_route(F f) {
    return [f](RequestContext& context) mutable -> HttpReply {
        auto decoded = records::parse_any_json(context.body);
        if (!decoded.ok()) return json_syntax_refusal(decoded.message);
        return call_with_value(f, context, *decoded.value);
    };
}

template <class Query>
std::optional<Query> decode_query_or_refuse(RequestContext& context, HttpReply& refusal) {
    std::string_view target = context.request.target;
    auto mark = target.find('?');
    std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    auto decoded = records::decode_query<Query>(query);
    if (!decoded.ok()) {
        refusal = HttpReply::text(400, "Failed to deserialize query string: " + decoded.message);
        return std::nullopt;
    }
    return std::move(decoded.value);
}

// A handler of a query-string record: f(query) or f(AppState&, query).
template <class Query, class F>
RouteHandler query_route(F f) {
    return [f](RequestContext& context) mutable -> HttpReply {
        HttpReply refusal;
        auto query = decode_query_or_refuse<Query>(context, refusal);
        if (!query) return refusal;
        return call_with_value(f, context, *query);
    };
}

// A handler of a query-string record and the raw body bytes: f(query, body).
template <class Query, class F>
RouteHandler query_and_raw_route(F f) {
    return [f](RequestContext& context) mutable -> HttpReply {
        HttpReply refusal;
        auto query = decode_query_or_refuse<Query>(context, refusal);
        if (!query) return refusal;
        return f(*query, context.body);
    };
}

// A handler of the path segment of "/api/pad-presets/:id": f(AppState&, id).
template <class F>
RouteHandler path_id_route(F f) {
    return [f](RequestContext& context) mutable -> HttpReply { return f(context.state, context.path_id); };
}

// The answer of a route whose feature is not in this build yet. JSON routes still refuse a body
// that is not JSON, like every JSON route.
inline RouteHandler not_available(BodyKind body) {
    return [body](RequestContext& context) -> HttpReply {
        if (body == BodyKind::json || body == BodyKind::any_json) {
            auto decoded = records::parse_any_json(context.body);
            if (!decoded.ok()) return json_syntax_refusal(decoded.message);
        }
        return HttpReply::json(Json{{"status", "error"}, {"message", "Not available yet"}});
    };
}

}  // namespace tessaloom
