#include "server/kit_routes.h"

#include "llm_client/llm_client.h"

namespace tessaloom {

HttpReply get_models(AppState& state, const ModelsRequest& request) {
    auto models = state.llm->test_connection(request.base_url);
    if (!models.ok()) return HttpReply::json(Json{{"status", "error"}, {"message", models.error()}});
    return HttpReply::json(Json{{"status", "success"}, {"models", models.value()}});
}

}  // namespace tessaloom
