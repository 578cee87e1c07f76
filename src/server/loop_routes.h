#pragma once
// Handlers of the loop tools and the round-robin generator. All answer HTTP 200 with a JSON
// object; failures are {"status":"error","detail":<text>} on the two loop routes and
// {"status":"error","message":<text>} on the round-robin route. File and signal work runs on the
// request's worker; only the extraction touches shared state (the library database, which opens
// its own connection).
#include <cstdint>
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

struct LoopAnalyzeTransientsRequest {
    std::string loop_path;

    static auto fields() {
        using Self = LoopAnalyzeTransientsRequest;
        return records::record<Self>("LoopAnalyzeTransientsRequest", records::field("loop_path", &Self::loop_path));
    }
};

struct LoopExtractTransientRequest {
    std::string loop_path;
    std::optional<std::string> transient_type;  // nothing: "kick"
    std::optional<std::uint64_t> slice_index;
    std::optional<std::string> target_key;      // nothing: "C"
    std::optional<bool> auto_tune;              // nothing: true
    std::optional<std::uint64_t> target_pad;    // nothing: 0
    std::optional<std::string> output_dir;      // nothing: "mpc_extracted_transients", user_temporary_folder

    static auto fields() {
        using Self = LoopExtractTransientRequest;
        return records::record<Self>("LoopExtractTransientRequest", records::field("loop_path", &Self::loop_path),
                                     records::optional_field("transient_type", &Self::transient_type),
                                     records::optional_field("slice_index", &Self::slice_index),
                                     records::optional_field("target_key", &Self::target_key),
                                     records::optional_field("auto_tune", &Self::auto_tune),
                                     records::optional_field("target_pad", &Self::target_pad),
                                     records::optional_field("output_dir", &Self::output_dir));
    }
};

struct RoundRobinRequest {
    std::string filepath;
    std::optional<std::string> output_dir;  // nothing: "round_robin" beside the source

    static auto fields() {
        using Self = RoundRobinRequest;
        return records::record<Self>("RoundRobinRequest", records::field("filepath", &Self::filepath),
                                     records::optional_field("output_dir", &Self::output_dir));
    }
};

// POST /api/loop/analyze-transients: {"status":"ok","loop_path","transients"}.
HttpReply loop_analyze_transients_handler(const LoopAnalyzeTransientsRequest& request);
// POST /api/loop/extract-transient: the extraction result; the new file is also filed in the
// library (a database failure leaves the reply unchanged).
HttpReply loop_extract_transient_handler(AppState& state, const LoopExtractTransientRequest& request);
// POST /api/enhancer/generate-round-robin: the four layers' result.
HttpReply enhancer_generate_round_robin_handler(const RoundRobinRequest& request);

}  // namespace tessaloom
