#pragma once
// Quadrant swap: one layer (one quadrant of one pad) of a 64-zone kit is chosen anew by the layer
// picker, stamped with its pad, quadrant, code and role, and written back into the layer list
// (and into the pad list when it is the pad's first quadrant). The kit folder is rewritten when
// the request names it. No usage, recent sound or audit is involved.
//
// Threads: any engine worker; the database opens its own connection per call.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/random_source.h"
#include "kit_generation/kit_managers.h"
#include "kit_generation/kit_replies.h"
#include "kit_generation/kit_writer.h"
#include "records/record_codec.h"
#include "records/sample_info.h"

namespace tessaloom {

// Body of POST /api/swap-quadrant.
struct SwapQuadrantRequest {
    std::uint64_t pad_index = 0;       // 0-15
    std::uint64_t quadrant_index = 0;  // 0-3: LL, LR, UL, UR
    std::vector<SampleInfo> current_samples;
    std::vector<SampleInfo> quadrant_samples;
    std::optional<std::vector<std::string>> folder_paths;
    std::optional<bool> use_library;
    std::optional<std::vector<SampleInfo>> pre_scanned_samples;
    std::optional<std::string> kit_name;
    std::optional<std::string> output_dir;
    std::optional<std::string> target_os;
    std::optional<std::string> target_category;  // look for this category instead of the layer's
    std::optional<std::string> target_role;      // the new layer's role instead of the default

    static auto fields() {
        using Self = SwapQuadrantRequest;
        return records::record<Self>(
            "SwapQuadrantRequest", records::field("pad_index", &Self::pad_index),
            records::field("quadrant_index", &Self::quadrant_index),
            records::field("current_samples", &Self::current_samples),
            records::field("quadrant_samples", &Self::quadrant_samples),
            records::optional_field("folder_paths", &Self::folder_paths),
            records::optional_field("use_library", &Self::use_library),
            records::optional_field("pre_scanned_samples", &Self::pre_scanned_samples),
            records::optional_field("kit_name", &Self::kit_name),
            records::optional_field("output_dir", &Self::output_dir),
            records::optional_field("target_os", &Self::target_os),
            records::optional_field("target_category", &Self::target_category),
            records::optional_field("target_role", &Self::target_role));
    }
};

struct SwapQuadrantReply {
    std::string status = "success";
    std::vector<SampleInfo> quadrant_samples;
    std::vector<SampleInfo> selected_samples;
    SampleInfo replacement_sample;

    static auto fields() {
        using Self = SwapQuadrantReply;
        return records::record<Self>("SwapQuadrantReply", records::field("status", &Self::status),
                                     records::field("quadrant_samples", &Self::quadrant_samples),
                                     records::field("selected_samples", &Self::selected_samples),
                                     records::field("replacement_sample", &Self::replacement_sample));
    }
};

}  // namespace tessaloom

namespace tessaloom::kit_generation {

inline constexpr const char* invalid_quadrant_index_message = "Invalid quadrant index";

using SwapQuadrantOutcome = std::variant<SwapQuadrantReply, StatusErrorReply, ErrorReply>;

// Refuses a pad above 15, a quadrant above 3 and a layer position beyond the list.
SwapQuadrantOutcome swap_quadrant(const KitManagers& managers, SwapQuadrantRequest request, RandomEngine& random,
                                  const KitWriters& writers);

}  // namespace tessaloom::kit_generation
