/*
 * Runs one curation request from start to finish and builds its reply. The candidate pool is
 * gathered first, and a failure there ends the call before anything is curated or written. The
 * resolved mode and duration limit then drive the curation pass and, when both a kit name and an
 * output folder are given, the kit writer. The request is taken by value, so its pad list serves
 * as the working copy and is finally moved into the reply.
 */
#include "kit_generation/agent_curation.h"

#include "kit_generation/curation_params.h"
#include "kit_generation/sample_sources.h"
#include "pad_presets/pad_preset_manager.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::size_t pad_count = 16;
constexpr std::size_t zone_count = 64;

// A given id is looked up and the result returned as it is, with no second try at the active
// preset.
std::optional<PadTopographyPreset> curation_preset(const AppState& state, const std::optional<std::string>& id) {
    if (!state.pad_preset_manager) return std::nullopt;
    if (!id) return state.pad_preset_manager->get_active();
    return state.pad_preset_manager->get_by_id(*id);
}

}  // namespace

CurateKitOutcome curate_existing_kit(const AppState& state, CurateKitRequest request, RandomEngine& random,
                                     const KitWriters& writers) {
    // Holds pointers into `request`, which therefore has to outlive the gathering.
    const SampleSources sources{request.use_library.value_or(false), &request.pre_scanned_samples,
                                &request.folder_paths};
    Result<std::vector<SampleInfo>> gathered = gather_curation_pool(state.database.get(), sources);
    if (!gathered.ok()) return StatusErrorReply{"error", gathered.error()};
    const std::vector<SampleInfo>& pool = gathered.value();
    const CurationParams params =
        resolve_curation_params(request.curation_mode, request.max_duration_sec, request.include_loops);
    const std::optional<PadTopographyPreset> preset = curation_preset(state, request.pad_preset_id);

    std::vector<SampleInfo>& pads = request.selected_samples;
    std::vector<SampleInfo> layers = request.quadrant_samples.value_or(std::vector<SampleInfo>{});
    CurateKitReply reply;
    reply.curation_report = curate_kit_before_export(pads, layers, pool, preset ? &*preset : nullptr, params.mode,
                                                     params.max_duration, random);

    if (request.kit_name && request.output_dir) {
        KitWriteOrder order;
        order.kit_name = *request.kit_name;
        order.output_dir = *request.output_dir;
        order.target_os = request.target_os.value_or("3.10");
        order.max_duration = params.max_duration;
        order.truncate = params.truncate;
        // With fewer than 64 layers, even an "mpce_64" request is written from its pads.
        order.quadrant_layers = request.kit_mode && *request.kit_mode == "mpce_64" && layers.size() >= zone_count;
        auto written = writers.curated(order, order.quadrant_layers ? layers : pads);
        if (written.ok()) {
            if (order.quadrant_layers) {
                for (std::size_t i = 0; i < pads.size() && i < pad_count; ++i) {
                    // Each pad stands for four consecutive layers and takes path and duration from
                    // the first: pad 5 reads layer 20, pad 15 layer 60, within the 64 checked
                    // above.
                    pads[i].filepath = layers[i * 4].filepath;
                    pads[i].duration = layers[i * 4].duration;
                }
            }
            note_truncations(reply.curation_report, written.value().truncated_count, params.max_duration,
                             " with smooth cosine fade-out");
            reply.output_dir = written.value().kit_dir.string();
        } else {
            // The reply keeps its success shape, but an agent must not take the kit for written.
            reply.curation_report.actions.push_back("Kit folder rewrite failed: " + written.error());
        }
    }

    // Must follow the write, which may change pad paths and durations, and precede the move that
    // empties `pads`.
    reply.quality_report = audio_engine::audit_kit_tonal_and_spectral_health(pads);
    reply.selected_samples = std::move(pads);
    reply.quadrant_samples = std::move(layers);
    reply.articulations_enabled = request.articulations_enabled.value_or(true);
    return reply;
}

}  // namespace tessaloom::kit_generation
