#pragma once
// Agent kit curation: the curation passes over a kit that already exists (its pads and, for a
// 64-zone kit, its layers), with a candidate pool for replacements and a pad layout preset for
// the roles; the kit folder is rewritten when the request names it. Serves local agents and the
// results view's "Re-Curate & Verify Pads". A failed rewrite is reported in the curation
// report's actions, with "output_dir" null. The one failure reply is a library asked for whose
// database stays busy: {"status": "error", "message": library_busy_message} (curating from
// nothing would answer the kit unchanged as curated).
//
// Threads: any engine worker; the preset manager takes its own locks briefly.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_engine/kit_quality.h"
#include "kit_generation/kit_curation.h"
#include "kit_generation/kit_replies.h"
#include "kit_generation/kit_writer.h"
#include "kit_generation/random_source.h"
#include "records/record_codec.h"
#include "sample_info.h"
#include "server/app_state.h"

namespace tessaloom {

// Body of POST /api/agent/curate-kit.
struct CurateKitRequest {
    std::vector<SampleInfo> selected_samples;
    std::optional<std::vector<SampleInfo>> quadrant_samples;  // absent: none
    std::optional<std::vector<std::string>> folder_paths;
    std::optional<bool> use_library;
    std::optional<std::vector<SampleInfo>> pre_scanned_samples;
    std::optional<std::string> kit_name;
    std::optional<std::string> output_dir;
    std::optional<std::string> kit_mode;
    std::optional<std::string> target_os;
    std::optional<std::string> pad_preset_id;  // absent: the active preset
    std::optional<std::string> curation_mode;
    std::optional<float> max_duration_sec;
    std::optional<bool> include_melodic;  // accepted, not used
    std::optional<bool> include_loops;
    std::optional<bool> articulations_enabled;  // echoed; absent counts as true

    static auto fields() {
        using Self = CurateKitRequest;
        return records::record<Self>(
            "CurateKitRequest", records::field("selected_samples", &Self::selected_samples),
            records::optional_field("quadrant_samples", &Self::quadrant_samples),
            records::optional_field("folder_paths", &Self::folder_paths),
            records::optional_field("use_library", &Self::use_library),
            records::optional_field("pre_scanned_samples", &Self::pre_scanned_samples),
            records::optional_field("kit_name", &Self::kit_name),
            records::optional_field("output_dir", &Self::output_dir),
            records::optional_field("kit_mode", &Self::kit_mode), records::optional_field("target_os", &Self::target_os),
            records::optional_field("pad_preset_id", &Self::pad_preset_id),
            records::optional_field("curation_mode", &Self::curation_mode),
            records::optional_field("max_duration_sec", &Self::max_duration_sec),
            records::optional_field("include_melodic", &Self::include_melodic),
            records::optional_field("include_loops", &Self::include_loops),
            records::optional_field("articulations_enabled", &Self::articulations_enabled));
    }
};

struct CurateKitReply {
    std::string status = "success";
    std::vector<SampleInfo> selected_samples;
    std::vector<SampleInfo> quadrant_samples;
    std::optional<std::string> output_dir;  // null without a rewrite or when it failed
    kit_generation::CurationReport curation_report;
    audio_engine::KitQualityReport quality_report;
    bool articulations_enabled = true;

    static auto fields() {
        using Self = CurateKitReply;
        return records::record<Self>(
            "CurateKitReply", records::field("status", &Self::status),
            records::field("selected_samples", &Self::selected_samples),
            records::field("quadrant_samples", &Self::quadrant_samples),
            records::optional_field("output_dir", &Self::output_dir),
            records::field("curation_report", &Self::curation_report),
            records::field("quality_report", &Self::quality_report),
            records::field("articulations_enabled", &Self::articulations_enabled));
    }
};

}  // namespace tessaloom

namespace tessaloom::kit_generation {

using CurateKitOutcome = std::variant<CurateKitReply, StatusErrorReply>;

CurateKitOutcome curate_existing_kit(const AppState& state, CurateKitRequest request, RandomEngine& random,
                                     const KitWriters& writers);

}  // namespace tessaloom::kit_generation
