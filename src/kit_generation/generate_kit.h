#pragma once
// Kit generation: one request turns a musical direction, a source of samples and a handful of
// switches into a finished kit folder. The pipeline, step by step:
//
//   gather → filter → avoidance data → choose (model or scoring picker) → map onto the pad
//   layout → 64-zone layers → curate → audit → check → write → record use
//
// Every step is a function of its own below, so tests can drive them one at a time; the
// randomness comes from the engine passed in, and the kit folder is written through the writer
// passed in.
//
// Threads: any engine worker. The database opens its own connection per call; the preset
// manager and the recent-samples queue take their own locks briefly; nothing is held across the
// language-model call.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_engine/kit_quality.h"
#include "base/random_source.h"
#include "kit_generation/curation_params.h"
#include "kit_generation/kit_curation.h"
#include "kit_generation/kit_managers.h"
#include "kit_generation/kit_writer.h"
#include "kit_generation/scoring_picker.h"
#include "pad_presets/pad_preset_records.h"
#include "records/record_codec.h"
#include "records/sample_info.h"

namespace tessaloom {

class PadPresetManager;

// Body of POST /api/generate. Defaults are applied by the pipeline, not here, so a present
// empty text stays empty.
struct GenerateRequest {
    std::optional<std::vector<std::string>> folder_paths;
    std::string model_name;
    std::string base_url;
    std::optional<std::string> vibe;            // default "Modern Boom Bap"
    std::optional<std::string> kit_mode;        // default "mpce_64"
    std::optional<std::string> target_os;       // default "3.10"
    std::string output_dir;                     // may be empty: the default output folder
    std::optional<bool> use_library;            // default false
    std::optional<bool> strict_mode;            // default false
    std::optional<std::string> kit_type;        // default "standard"
    std::optional<std::vector<SampleInfo>> pre_scanned_samples;
    std::optional<std::string> pad_preset_id;   // default: the active preset
    std::optional<bool> include_melodic;        // default false
    std::optional<bool> include_loops;          // default false
    std::optional<std::string> curation_mode;
    std::optional<float> max_duration_sec;
    std::optional<bool> articulations_enabled;  // default true; only echoed

    static auto fields() {
        using Self = GenerateRequest;
        return records::record<Self>(
            "GenerateRequest", records::optional_field("folder_paths", &Self::folder_paths),
            records::field("model_name", &Self::model_name), records::field("base_url", &Self::base_url),
            records::optional_field("vibe", &Self::vibe), records::optional_field("kit_mode", &Self::kit_mode),
            records::optional_field("target_os", &Self::target_os), records::field("output_dir", &Self::output_dir),
            records::optional_field("use_library", &Self::use_library),
            records::optional_field("strict_mode", &Self::strict_mode),
            records::optional_field("kit_type", &Self::kit_type),
            records::optional_field("pre_scanned_samples", &Self::pre_scanned_samples),
            records::optional_field("pad_preset_id", &Self::pad_preset_id),
            records::optional_field("include_melodic", &Self::include_melodic),
            records::optional_field("include_loops", &Self::include_loops),
            records::optional_field("curation_mode", &Self::curation_mode),
            records::optional_field("max_duration_sec", &Self::max_duration_sec),
            records::optional_field("articulations_enabled", &Self::articulations_enabled));
    }
};

// The success reply of POST /api/generate.
struct GeneratedKit {
    std::string status = "complete";
    std::string kit_name;
    std::optional<std::int64_t> kit_id;  // null when the use could not be recorded
    std::string output_dir;              // the kit folder the writer created
    std::vector<SampleInfo> selected_samples;
    std::vector<SampleInfo> quadrant_samples;  // 64 for an MPCe kit, else empty
    std::string kit_mode;
    std::string target_os;
    std::string curation_mode;
    float max_duration_sec = 0.0f;
    kit_generation::CurationReport curation_report;
    audio_engine::KitQualityReport quality_report;
    bool articulations_enabled = true;

    static auto fields() {
        using Self = GeneratedKit;
        return records::record<Self>(
            "GeneratedKit", records::field("status", &Self::status), records::field("kit_name", &Self::kit_name),
            records::optional_field("kit_id", &Self::kit_id), records::field("output_dir", &Self::output_dir),
            records::field("selected_samples", &Self::selected_samples),
            records::field("quadrant_samples", &Self::quadrant_samples), records::field("kit_mode", &Self::kit_mode),
            records::field("target_os", &Self::target_os), records::field("curation_mode", &Self::curation_mode),
            records::field("max_duration_sec", &Self::max_duration_sec),
            records::field("curation_report", &Self::curation_report),
            records::field("quality_report", &Self::quality_report),
            records::field("articulations_enabled", &Self::articulations_enabled));
    }
};

// A failure reply of POST /api/generate: {"error": ...} with the two reports when the kit was
// refused after it was built. It carries no "status" key.
struct GenerationRefusal {
    std::string error;
    std::optional<audio_engine::KitQualityReport> quality_report;
    std::optional<kit_generation::CurationReport> curation_report;

    static auto fields() {
        using Self = GenerationRefusal;
        return records::record<Self>(
            "GenerationRefusal", records::field("error", &Self::error),
            records::optional_field("quality_report", &Self::quality_report).skip_if_absent(),
            records::optional_field("curation_report", &Self::curation_report).skip_if_absent());
    }
};

}  // namespace tessaloom

namespace tessaloom::kit_generation {

inline constexpr const char* no_samples_message =
    "No audio samples found. Please scan a folder or add sounds to library.";
inline constexpr const char* not_sixteen_message =
    "The AI did not select 16 distinct available sounds. Try again or add more samples. No kit was exported.";
inline constexpr const char* strict_failure_message =
    "These drums did not pass strict kit matching. Try another selection or add more sounds to your library. "
    "No kit was exported.";

// The request's texts after defaulting, and the MPCe flag.
struct GenerationSettings {
    std::string vibe;
    std::string kit_mode;
    std::string target_os;
    std::string kit_type;
    bool mpce = false;  // the kit mode is exactly "mpce_64"
};
GenerationSettings apply_generation_defaults(const GenerateRequest& request);

// Usage counts and the recently used paths (the last five recorded kits and the in-memory
// queue); a database failure gives an empty map or set.
struct AvoidanceData {
    UsageCounts usage;
    PathSet recent;
};
AvoidanceData load_avoidance_data(const KitManagers& managers);

// Copies of the pool entries at the picked positions, in pick order; positions outside the
// pool are skipped.
std::vector<SampleInfo> picked_samples(const std::vector<SampleInfo>& pool, const std::vector<std::size_t>& picks);

// The preset named by the request when there is one, else the active preset.
PadTopographyPreset choose_generation_preset(const PadPresetManager& presets, const std::optional<std::string>& id);

// A percussion kit ("percussion", letter case counting) needs no kick, snare or hi-hat: the
// missing categories are cleared and the strict verdict rests on the low end and the tonal ratio
// (at least 0.75; a ratio that is not a number fails).
void adjust_audit_for_kit_type(audio_engine::KitQualityReport& report, std::string_view kit_type);

// The checks before anything is written: 16 pads from 16 distinct picks, then strict matching
// when asked for. Returns the refusal, or nothing when the kit may be written.
std::optional<GenerationRefusal> check_kit_before_writing(const std::vector<SampleInfo>& pads,
                                                          const std::vector<std::size_t>& picks, bool strict_mode,
                                                          const audio_engine::KitQualityReport& quality,
                                                          const CurationReport& curation);

// Writes the kit: the 64 layers when the kit is MPCe and has them (the pads then take the
// written path and length of their first layer), otherwise the 16 pads.
Result<WrittenKit> write_generated_kit(const std::string& kit_name, std::vector<SampleInfo>& pads,
                                       std::vector<SampleInfo>& quadrants, const GenerateRequest& request,
                                       const GenerationSettings& settings, const CurationParams& params,
                                       const KitWriters& writers);

// Records the kit and its sounds in the library's kit history (the kit id, or none when the
// database refused) and appends the paths to the recent-samples queue.
std::optional<std::int64_t> record_generated_kit_use(const KitManagers& managers, const std::string& kit_name,
                                                     const std::string& vibe, const std::vector<std::string>& paths);

using GenerationOutcome = std::variant<GeneratedKit, GenerationRefusal>;

// The whole pipeline for one request.
GenerationOutcome generate_kit(const KitManagers& managers, const GenerateRequest& request, RandomEngine& random,
                               const KitWriters& writers);

}  // namespace tessaloom::kit_generation
