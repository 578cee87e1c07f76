#pragma once
// POST /api/enhancer/polish-kit: polishes every sample of a written kit folder with one set of
// settings and rewrites its program in place (see sample_enhancer/kit_polish.h). Always HTTP 200.
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"
#include "records/sample_info.h"
#include "sample_enhancer/enhancer_params.h"
#include "server/http_reply.h"

namespace tessaloom {

struct PolishKitRequest {
    std::string kit_dir;
    std::optional<std::string> kit_name;  // nothing: the last component of kit_dir, else "Kit"
    std::optional<std::string> vibe;      // nothing: "Modern Trap"
    std::optional<bool> strict_mono_sub;  // overrides the settings' own value when given
    std::vector<SampleInfo> samples;
    std::optional<std::vector<SampleInfo>> quadrant_samples;
    std::optional<enhancer::EnhancerParams> params;  // nothing: the vibe's preset
    std::optional<std::string> target_os;            // nothing: "3.10"

    static auto fields() {
        using Self = PolishKitRequest;
        return records::record<Self>("PolishKitRequest", records::field("kit_dir", &Self::kit_dir),
                                     records::optional_field("kit_name", &Self::kit_name),
                                     records::optional_field("vibe", &Self::vibe),
                                     records::optional_field("strict_mono_sub", &Self::strict_mono_sub),
                                     records::field("samples", &Self::samples),
                                     records::optional_field("quadrant_samples", &Self::quadrant_samples),
                                     records::optional_field("params", &Self::params),
                                     records::optional_field("target_os", &Self::target_os));
    }
};

// Success: {"status":"success","kit_dir","kit_name","vibe","polished_count","selected_samples",
// "quadrant_samples","message"}; failure: {"status":"error","message"}.
HttpReply enhancer_polish_kit_handler(const PolishKitRequest& request);

}  // namespace tessaloom
