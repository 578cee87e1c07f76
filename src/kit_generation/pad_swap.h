#pragma once
// Pad swap: one pad of a generated kit gets another sound of exactly the same category that is
// not in the kit yet, chosen by a small scoring pass (key, kick and 808 apart, length for the
// curation mode, freshness, usage, rating, noise) and a uniform draw among the best four. A
// 64-zone pad is layered anew around the new sound; the kit folder is rewritten when the request
// names it.
//
// Threads: any engine worker; the database opens its own connection per call, the
// recent-samples queue takes its own lock briefly.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_engine/kit_quality.h"
#include "base/random_source.h"
#include "kit_generation/curation_params.h"
#include "kit_generation/kit_managers.h"
#include "kit_generation/kit_replies.h"
#include "kit_generation/kit_writer.h"
#include "kit_generation/scoring_picker.h"
#include "records/record_codec.h"
#include "records/sample_info.h"

namespace tessaloom {

// Body of POST /api/swap-pad.
struct SwapPadRequest {
    std::vector<SampleInfo> current_samples;
    std::uint64_t pad_index = 0;
    std::optional<std::vector<std::string>> folder_paths;
    std::optional<bool> use_library;
    std::optional<std::vector<SampleInfo>> pre_scanned_samples;
    std::optional<std::string> kit_name;
    std::optional<std::string> output_dir;
    std::optional<std::string> kit_mode;
    std::optional<std::string> target_os;
    std::optional<std::vector<SampleInfo>> quadrant_samples;
    std::optional<bool> include_loops;
    std::optional<std::string> curation_mode;
    std::optional<float> max_duration_sec;
    std::optional<bool> articulations_enabled;  // accepted, not used

    static auto fields() {
        using Self = SwapPadRequest;
        return records::record<Self>(
            "SwapPadRequest", records::field("current_samples", &Self::current_samples),
            records::field("pad_index", &Self::pad_index), records::optional_field("folder_paths", &Self::folder_paths),
            records::optional_field("use_library", &Self::use_library),
            records::optional_field("pre_scanned_samples", &Self::pre_scanned_samples),
            records::optional_field("kit_name", &Self::kit_name),
            records::optional_field("output_dir", &Self::output_dir),
            records::optional_field("kit_mode", &Self::kit_mode), records::optional_field("target_os", &Self::target_os),
            records::optional_field("quadrant_samples", &Self::quadrant_samples),
            records::optional_field("include_loops", &Self::include_loops),
            records::optional_field("curation_mode", &Self::curation_mode),
            records::optional_field("max_duration_sec", &Self::max_duration_sec),
            records::optional_field("articulations_enabled", &Self::articulations_enabled));
    }
};

struct SwapPadReply {
    std::string status = "success";
    std::vector<SampleInfo> selected_samples;
    std::optional<std::vector<SampleInfo>> quadrant_samples;  // null when the request had none
    SampleInfo replacement_sample;
    audio_engine::KitQualityReport quality_report;

    static auto fields() {
        using Self = SwapPadReply;
        return records::record<Self>("SwapPadReply", records::field("status", &Self::status),
                                     records::field("selected_samples", &Self::selected_samples),
                                     records::optional_field("quadrant_samples", &Self::quadrant_samples),
                                     records::field("replacement_sample", &Self::replacement_sample),
                                     records::field("quality_report", &Self::quality_report));
    }
};

}  // namespace tessaloom

namespace tessaloom::kit_generation {

inline constexpr const char* invalid_pad_index_message = "Invalid pad index";
inline constexpr const char* no_unused_sound_message =
    "No unused sound matches this pad category. Add more matching sounds to the library.";

// What the swap knows of the kit around the pad.
struct SwapContext {
    std::string kit_root = "C";               // the first bass's note, else the first kick's, else C
    std::optional<SampleInfo> reference_kick;  // the first pad whose category says kick
    std::optional<SampleInfo> reference_bass;  // the first pad whose category says bass or 808
    bool kick_target = false;
    bool bass_target = false;
    bool tonal_target = false;
};
SwapContext swap_context(const std::vector<SampleInfo>& current, const std::string& target_category);

// A candidate's score without the noise term.
float score_swap_candidate(const SampleInfo& candidate, const SwapContext& context, const CurationParams& params,
                           const UsageCounts& usage, const PathSet& recent);

using SwapPadOutcome = std::variant<SwapPadReply, StatusErrorReply, ErrorReply>;

SwapPadOutcome swap_pad(const KitManagers& managers, SwapPadRequest request, RandomEngine& random,
                        const KitWriters& writers);

}  // namespace tessaloom::kit_generation
