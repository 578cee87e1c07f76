/*
 * Turns one request into a written kit or a refusal, passing the same few containers from step to
 * step. The choice yields positions in a pool of samples; those become 16 pad copies, and an MPCe
 * kit also gets 64 layer copies, which curation then changes in place. The pool itself is only
 * read, because a library pool may be shared with other requests. Audit and checks look at the
 * curated pads, and nothing is written until they pass. The use is recorded only after a
 * successful write, under paths copied before the writer could change them.
 */
#include "kit_generation/generate_kit.h"

#include <cmath>
#include <unordered_set>

#include "db/database_manager.h"
#include "kit_generation/kit_choice.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/sample_sources.h"
#include "pad_presets/pad_preset_manager.h"
#include "pad_presets/topography_mapping.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::size_t pad_count = 16;
// Four layers for each of the 16 pads, stored pad by pad, so pad p starts at p * 4: the pad at
// index 3 owns zones 12 to 15.
constexpr std::size_t zone_count = 64;
// Sounds of this many most recent kits count as recently used.
constexpr std::int64_t recent_kit_count = 5;
constexpr float percussion_strict_ratio = 0.75f;

std::vector<std::string> filepaths(const std::vector<SampleInfo>& samples) {
    std::vector<std::string> paths;
    paths.reserve(samples.size());
    for (const SampleInfo& s : samples) paths.push_back(s.filepath);
    return paths;
}

}  // namespace

GenerationSettings apply_generation_defaults(const GenerateRequest& request) {
    GenerationSettings settings;
    settings.vibe = request.vibe.value_or("Modern Boom Bap");
    settings.kit_mode = request.kit_mode.value_or("mpce_64");
    settings.target_os = request.target_os.value_or("3.10");
    settings.kit_type = request.kit_type.value_or("standard");
    // The comparison is exact, so an empty kit mode or "MPCE_64" gives a plain 16-pad kit.
    settings.mpce = settings.kit_mode == "mpce_64";
    return settings;
}

// The two database reads fail independently: if one gives an error, the other's data is still
// used. The in-memory queue is added even when there is no database.
AvoidanceData load_avoidance_data(const AppState& state) {
    AvoidanceData data;
    if (state.database) {
        auto usage = state.database->get_sound_usage_counts();
        if (usage.ok()) data.usage = std::move(usage.value());
        auto recent = state.database->get_recently_used_filepaths(recent_kit_count);
        if (recent.ok()) data.recent = std::move(recent.value());
    }
    // A local copy, because merge moves entries out of its argument; the state's own queue keeps
    // its contents.
    PathSet queued = state.get_recent_samples();
    data.recent.merge(queued);
    return data;
}

std::vector<SampleInfo> picked_samples(const std::vector<SampleInfo>& pool, const std::vector<std::size_t>& picks) {
    std::vector<SampleInfo> samples;
    samples.reserve(picks.size());
    for (std::size_t position : picks) {
        // A skipped position leaves no gap, so the result can be shorter than the picks: with a
        // pool of 10, picks 2, 12 and 5 give two samples.
        if (position < pool.size()) samples.push_back(pool[position]);
    }
    return samples;
}

PadTopographyPreset choose_generation_preset(const PadPresetManager& presets, const std::optional<std::string>& id) {
    // An id that matches no preset is not an error; it falls through to the active preset, as a
    // missing id does.
    if (id) {
        if (auto preset = presets.get_by_id(*id)) return std::move(*preset);
    }
    return presets.get_active();
}

void adjust_audit_for_kit_type(audio_engine::KitQualityReport& report, std::string_view kit_type) {
    // Other kit types keep the audit's verdict untouched.
    if (kit_type != "percussion") return;
    report.missing_core_categories.clear();
    // Written as "at least", so a ratio that is not a number fails.
    report.passes_strict_mode =
        report.kick_808_decoupled && report.tonal_compatibility_ratio >= percussion_strict_ratio;
}

// The count test runs first, so the strict message is only given for a kit that has its 16 pads.
// Distinctness is judged by pool position, on the picks as first chosen and not on the pads after
// curation: position 7 picked twice leaves 15 distinct picks and a refusal. Both refusals carry
// the reports, so the caller can see what curation and audit found.
std::optional<GenerationRefusal> check_kit_before_writing(const std::vector<SampleInfo>& pads,
                                                          const std::vector<std::size_t>& picks, bool strict_mode,
                                                          const audio_engine::KitQualityReport& quality,
                                                          const CurationReport& curation) {
    const std::unordered_set<std::size_t> distinct(picks.begin(), picks.end());
    if (pads.size() != pad_count || picks.size() != pad_count || distinct.size() != pad_count) {
        return GenerationRefusal{not_sixteen_message, quality, curation};
    }
    if (strict_mode && !quality.passes_strict_mode) return GenerationRefusal{strict_failure_message, quality, curation};
    return std::nullopt;
}

Result<WrittenKit> write_generated_kit(const std::string& kit_name, std::vector<SampleInfo>& pads,
                                       std::vector<SampleInfo>& quadrants, const GenerateRequest& request,
                                       const GenerationSettings& settings, const CurationParams& params,
                                       const KitWriters& writers) {
    KitWriteOrder order;
    order.kit_name = kit_name;
    order.output_dir = request.output_dir;
    order.target_os = settings.target_os;
    order.max_duration = params.max_duration;
    order.truncate = params.truncate;

    // Both conditions are needed: an MPCe kit whose layers do not number exactly 64 is written as
    // 16 plain pads instead.
    if (settings.mpce && quadrants.size() == zone_count) {
        order.quadrant_layers = true;
        auto written = writers.curated(order, quadrants);
        // On failure the pads keep the paths they came in with.
        if (!written.ok()) return written;
        // The writer may have cut a layer and moved its path to the copy; each pad is its
        // first layer.
        for (std::size_t p = 0; p < pads.size() && p < pad_count; ++p) {
            // The loop stops at 16 pads, so the highest zone read is 15 * 4 = 60, within the 64
            // checked above.
            pads[p].filepath = quadrants[p * 4].filepath;
            pads[p].duration = quadrants[p * 4].duration;
        }
        return written;
    }
    // Here the writer gets the pads themselves, so there is nothing to copy back afterwards.
    order.quadrant_layers = false;
    return writers.curated(order, pads);
}

std::optional<std::int64_t> record_generated_kit_use(const AppState& state, const std::string& kit_name,
                                                     const std::string& vibe, const std::vector<std::string>& paths) {
    std::optional<std::int64_t> kit_id;
    if (state.database) {
        auto recorded = state.database->record_kit_usage(kit_name, vibe, paths);
        // A refused record only leaves the id empty. The kit folder exists by now, so this must
        // not turn the reply into a failure.
        if (recorded.ok()) kit_id = recorded.value();
    }
    // Runs whatever the database did, so the next request can still avoid these sounds.
    state.record_recent_samples(paths);
    return kit_id;
}

GenerationOutcome generate_kit(const AppState& state, const GenerateRequest& request, RandomEngine& random,
                               const KitWriters& writers) {
    // Holds pointers into the request, which has to outlive the gathering below.
    const SampleSources sources{request.use_library.value_or(false), &request.pre_scanned_samples,
                                &request.folder_paths};
    const GenerationSettings settings = apply_generation_defaults(request);
    const CurationParams params =
        resolve_curation_params(request.curation_mode, request.max_duration_sec, request.include_loops);
    const bool include_melodic = request.include_melodic.value_or(false);
    const bool include_loops = request.include_loops.value_or(false);

    // The filter keeps at least one sample of a non-empty list, so an empty pool means nothing
    // was gathered. A library pool is kept between requests while the library stays as it is.
    std::shared_ptr<const PreparedPool> prepared;
    if (sources.use_library) {
        auto library = library_generation_pool(state.database.get(), params.mode, include_melodic, include_loops,
                                               settings.kit_type, params.max_duration);
        if (!library.ok()) return GenerationRefusal{library.error(), std::nullopt, std::nullopt};
        prepared = std::move(library.value());
    } else {
        std::vector<SampleInfo> gathered = gather_generation_samples(state.database.get(), sources);
        if (gathered.empty()) return GenerationRefusal{no_samples_message, std::nullopt, std::nullopt};
        // Filtering comes before preparation because the facts are looked up by position in the
        // filtered list; dropping samples later would shift those positions.
        prepared = prepare_pool(filter_pool_by_curation(std::move(gathered), params.mode, include_melodic,
                                                        include_loops, settings.kit_type, params.max_duration));
    }
    // Gathered samples cannot fail here, since an empty list has already returned; for a library
    // pool this is the function's first test for emptiness.
    if (prepared->samples.empty()) return GenerationRefusal{no_samples_message, std::nullopt, std::nullopt};
    // Both references point into the prepared pool, so the shared pointer must stay alive to the
    // end of the function.
    const std::vector<SampleInfo>& pool = prepared->samples;
    const PoolFacts& facts = prepared->facts;

    // Read afresh for each request, unlike the library pool, because every finished kit adds to
    // it.
    const AvoidanceData avoidance = load_avoidance_data(state);
    const PoolAvoidance avoidance_by_position = look_up_avoidance(facts, avoidance.usage, avoidance.recent);
    // Kept in a named variable because the lookups receive only the raw pointer, which must stay
    // valid while the sounds are chosen.
    const auto word_hits = prepared->word_hits(vibe_keywords(settings.vibe));
    const KitChoiceInput choice{request.model_name,   request.base_url, settings.vibe,
                                settings.kit_type,    settings.mpce,    &pool,
                                &avoidance.usage,     &avoidance.recent,
                                prepared->lookups(avoidance_by_position, word_hits.get())};
    // The choice, preset, layers and curation are handed the same engine in this order, so moving
    // a step can change the kit that a fixed seed gives.
    const KitSelection selection = choose_kit_sounds(state.llm.get(), choice, random);

    // Stands in when the state has no preset manager, so the preset is chosen the same way in both
    // cases.
    static const PadPresetManager no_presets;
    const PadTopographyPreset preset = choose_generation_preset(
        state.pad_preset_manager ? *state.pad_preset_manager : no_presets, request.pad_preset_id);
    std::vector<SampleInfo> pads =
        pad_presets::apply_topography_preset(picked_samples(pool, selection.picks), pool, preset, random, &facts);
    // Stays empty for a plain kit, which makes curation skip its layer pass and the writer take
    // the 16 pads.
    std::vector<SampleInfo> quadrants;
    if (settings.mpce) quadrants = build_mpce_64_selection_with_preset(pads, pool, &preset, random, &facts);

    CurationReport curation =
        curate_kit_before_export(pads, quadrants, pool, &preset, params.mode, params.max_duration, random, &facts);
    // Audited after curation, so the report describes the pads that will be written and not the
    // first choice.
    audio_engine::KitQualityReport quality = audio_engine::audit_kit_tonal_and_spectral_health(pads);
    adjust_audit_for_kit_type(quality, settings.kit_type);

    if (auto refusal = check_kit_before_writing(pads, selection.picks, request.strict_mode.value_or(false), quality,
                                                curation)) {
        return *refusal;
    }

    // The library knows its sounds by their own paths; the writer replaces a cut sample's path
    // with its copy's, so the use is recorded with the paths as chosen.
    const std::vector<std::string> chosen_paths = filepaths(pads);
    auto written = write_generated_kit(selection.kit_name, pads, quadrants, request, settings, params, writers);
    // Returning here leaves the usage history and the recent queue untouched by a kit that was
    // never finished.
    if (!written.ok()) return GenerationRefusal{"Failed to export kit: " + written.error(), std::nullopt, std::nullopt};
    // The number of cut samples is known only once the writer is done, so the curation report is
    // completed here.
    note_truncations(curation, written.value().truncated_count, params.max_duration,
                     " one-shots with cosine fade-out");

    GeneratedKit kit;
    kit.kit_name = selection.kit_name;
    kit.kit_id = record_generated_kit_use(state, selection.kit_name, settings.vibe, chosen_paths);
    kit.output_dir = written.value().kit_dir.string();
    kit.selected_samples = std::move(pads);
    kit.quadrant_samples = std::move(quadrants);
    kit.kit_mode = settings.kit_mode;
    kit.target_os = settings.target_os;
    // The resolved values, not the request's text: "long" with no maximum is reported as
    // "extended_samples" and 8.0.
    kit.curation_mode = params.mode;
    kit.max_duration_sec = params.max_duration;
    kit.curation_report = std::move(curation);
    kit.quality_report = std::move(quality);
    kit.articulations_enabled = request.articulations_enabled.value_or(true);
    return kit;
}

}  // namespace tessaloom::kit_generation
