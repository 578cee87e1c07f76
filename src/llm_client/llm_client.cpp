/*
 * Finds out which models a language-model server offers, starting from an address typed by the
 * user. The address is first normalised, then expanded into an ordered list of candidate
 * addresses, and test_connection asks them one at a time until a reply yields at least one model
 * name. Replies are read leniently: parts of an unexpected shape are skipped instead of raising an
 * error. The helpers are free functions without shared state, and the client only reads its
 * settings and HTTP client after construction.
 */
#include "llm_client/llm_client.h"

#include <algorithm>
#include <unordered_set>

namespace tessaloom {

namespace {

// A fixed ASCII set keeps the result independent of the locale and is well defined for negative
// char values, which std::isspace is not.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The size test must come first: for a text shorter than the suffix the unsigned subtraction would
// wrap around and substr would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `from` must not be empty, because an empty text is found at every position. `text` is taken by
// value, so the caller's string stays as it was.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

// Fields not set here keep the defaults of HttpClientSettings. The long request time-out becomes
// the client's general one; model discovery passes its own shorter value with each call.
HttpClientSettings http_settings_for(const LlmClientSettings& settings) {
    HttpClientSettings http;
    http.timeout = settings.request_timeout;
    http.max_reply_bytes = settings.max_reply_bytes;
    return http;
}

}  // namespace

std::string normalise_base_address(std::string_view base_url) {
    while (!base_url.empty() && is_white_space(base_url.front())) base_url.remove_prefix(1);
    while (!base_url.empty() && is_white_space(base_url.back())) base_url.remove_suffix(1);
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    return std::string(base_url);
}

std::vector<std::string> model_list_addresses(const std::string& normalised_base) {
    std::vector<std::string> bases{normalised_base};
    // Both spellings are tried because "localhost" may resolve to the IPv6 loopback while the
    // server listens on IPv4 only, or the other way round. The twin is appended, so the user's own
    // spelling keeps priority.
    if (normalised_base.find("localhost") != std::string::npos) {
        bases.push_back(replace_all(normalised_base, "localhost", "127.0.0.1"));
    } else if (normalised_base.find("127.0.0.1") != std::string::npos) {
        bases.push_back(replace_all(normalised_base, "127.0.0.1", "localhost"));
    }

    std::vector<std::string> addresses;
    for (const auto& base : bases) {
        if (ends_with(base, "/v1")) {
            std::string_view root = base;
            while (ends_with(root, "/v1")) root.remove_suffix(3);
            addresses.push_back(base + "/models");
            addresses.push_back(std::string(root) + "/api/tags");
        } else {
            addresses.push_back(base + "/v1/models");
            addresses.push_back(base + "/models");
            addresses.push_back(base + "/api/tags");
        }
    }
    return addresses;
}

// Both lists are read, not just the first one found. For data [{"id":"a"},{"id":"b"}] and models
// [{"name":"a"},{"model":"c"}] the result is a, b, c. An empty result means that no name was
// found; it is not an error here.
std::vector<std::string> model_names_from_list_reply(const Json& reply) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    auto add = [&](const Json& value) {
        // The type check has to precede get_ref, which throws when the value is not a string.
        if (!value.is_string()) return;
        const auto& name = value.get_ref<const std::string&>();
        // insert reports true only for a name not seen before. The set handles duplicates, while
        // the vector keeps the reply order that the set would lose.
        if (seen.insert(name).second) names.push_back(name);
    };
    if (!reply.is_object()) return names;

    auto data = reply.find("data");
    if (data != reply.end() && data->is_array()) {
        for (const auto& element : *data) {
            if (!element.is_object()) continue;
            auto id = element.find("id");
            if (id != element.end()) add(*id);
        }
    }
    auto models = reply.find("models");
    if (models != reply.end() && models->is_array()) {
        for (const auto& element : *models) {
            if (!element.is_object()) continue;
            // An element that carries "name" is judged by it alone, even when it is not a text.
            auto name = element.find("name");
            if (name != element.end()) {
                add(*name);
            } else if (auto model = element.find("model"); model != element.end()) {
                add(*model);
            }
        }
    }
    return names;
}

LlmClient::LlmClient() : LlmClient(LlmClientSettings{}) {}

// http_ is set up from the parameter and not from settings_, so it does not depend on the order in
// which the members are declared.
LlmClient::LlmClient(LlmClientSettings settings) : settings_(settings), http_(http_settings_for(settings)) {}

Result<std::vector<std::string>> LlmClient::test_connection(std::string_view base_url) const {
    std::string base = normalise_base_address(base_url);
    if (base.empty()) return fail(empty_llm_url_message);

    // Only the last failure in address order is reported, even when an earlier one said more.
    std::string last_error;
    for (const auto& address : model_list_addresses(base)) {
        // Each address gets the full model-list time-out for its own request, so several
        // unresponsive addresses add up their waits.
        auto reply = http_.get(address, settings_.model_list_timeout);
        if (!reply.ok()) {
            // A failed exchange is remembered, not returned, because a later address may still
            // answer.
            last_error = reply.error();
            continue;
        }
        const auto& response = reply.value();
        if (response.status < 200 || response.status > 299) {
            last_error = "Endpoint " + redact_address(address) + " returned HTTP " + http_status_text(response.status);
            continue;
        }
        // The false argument turns parse exceptions off, so a body that is not JSON comes back as
        // a discarded value.
        Json parsed = Json::parse(response.body, nullptr, false);
        // An unusable body leaves last_error untouched. After a 404 from the first address and
        // plain text with status 200 from the others, the 404 is what gets reported.
        if (parsed.is_discarded()) continue;
        auto names = model_names_from_list_reply(parsed);
        // The first list with a name ends the search, so names from different addresses are not
        // merged. An empty list counts as no answer and the next address is tried.
        if (!names.empty()) return names;
    }
    if (last_error.empty()) return fail(llm_unreachable_message);
    return fail(last_error);
}

}  // namespace tessaloom
