/*
 * Connects the kit generation routes to their domain functions and encodes what comes back. The
 * four kit handlers follow one path: they pass on the shared state, the request, the calling
 * thread's random engine and the package builders, then give the resulting variant to
 * encode_outcome. Model discovery differs, as it asks the language-model client and builds its own
 * status object.
 */
#include "server/kit_routes.h"

#include <variant>

#include "kit_generation/kit_writer.h"
#include "kit_generation/random_source.h"
#include "llm_client/llm_client.h"

namespace tessaloom {

namespace {

// Encodes whichever alternative the variant holds. The lambda is compiled for each alternative, so
// a reply type added to a domain function's variant must also be encodable by records::encode. The
// reply has no mark of which alternative it was; a client tells them apart by their fields.
template <class... Replies>
HttpReply encode_outcome(const std::variant<Replies...>& outcome) {
    return std::visit([](const auto& reply) { return HttpReply::json(records::encode(reply)); }, outcome);
}

}  // namespace

HttpReply get_models(AppState& state, const ModelsRequest& request) {
    auto models = state.llm->test_connection(request.base_url);
    if (!models.ok()) return HttpReply::json(Json{{"status", "error"}, {"message", models.error()}});
    return HttpReply::json(Json{{"status", "success"}, {"models", models.value()}});
}

HttpReply generate_kit_handler(AppState& state, const GenerateRequest& request) {
    return encode_outcome(kit_generation::generate_kit(state, request, kit_generation::thread_random_engine(),
                                                       kit_generation::package_builders()));
}

HttpReply swap_pad_handler(AppState& state, const SwapPadRequest& request) {
    return encode_outcome(kit_generation::swap_pad(state, request, kit_generation::thread_random_engine(),
                                                   kit_generation::package_builders()));
}

HttpReply swap_quadrant_handler(AppState& state, const SwapQuadrantRequest& request) {
    return encode_outcome(kit_generation::swap_quadrant(state, request, kit_generation::thread_random_engine(),
                                                        kit_generation::package_builders()));
}

HttpReply curate_kit_handler(AppState& state, const CurateKitRequest& request) {
    return encode_outcome(kit_generation::curate_existing_kit(state, request, kit_generation::thread_random_engine(),
                                                              kit_generation::package_builders()));
}

}  // namespace tessaloom
