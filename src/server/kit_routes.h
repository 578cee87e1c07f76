#pragma once
// Route handlers of kit generation.
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

struct ModelsRequest {
    std::string base_url;

    static auto fields() {
        using Self = ModelsRequest;
        return records::record<Self>("ModelsRequest", records::field("base_url", &Self::base_url));
    }
};

// POST /api/models: the model names of the language-model server at `base_url`, as
// {"status":"success","models":[...]} or {"status":"error","message":...}; always 200.
HttpReply get_models(AppState& state, const ModelsRequest& request);

}  // namespace tessaloom
