#pragma once
// Route handlers of kit generation: model discovery, the generate route, the pad and quadrant
// swaps and the agent curation route. Each decodes nothing itself (the router hands it the
// request record), calls one domain function of src/kit_generation/ and encodes the reply; every
// reply is HTTP 200.
//
// Threads: handlers run on whichever engine worker serves the request and block it until their
// file and database work (and, for generation, the model call) is done. Randomness comes from the
// worker thread's own engine.
#include <string>

#include "kit_generation/agent_curation.h"
#include "kit_generation/generate_kit.h"
#include "kit_generation/pad_swap.h"
#include "kit_generation/quadrant_swap.h"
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

// POST /api/generate: a `GeneratedKit`, or {"error": ...} (with the two reports when the kit was
// refused after it was built).
HttpReply generate_kit_handler(AppState& state, const GenerateRequest& request);

// POST /api/swap-pad.
HttpReply swap_pad_handler(AppState& state, const SwapPadRequest& request);

// POST /api/swap-quadrant.
HttpReply swap_quadrant_handler(AppState& state, const SwapQuadrantRequest& request);

// POST /api/agent/curate-kit.
HttpReply curate_kit_handler(AppState& state, const CurateKitRequest& request);

}  // namespace tessaloom
