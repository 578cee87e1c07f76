/*
 * Replaces one pad of a kit with another sound from the pool. The request is checked first, then
 * the pool is gathered and narrowed to unused sounds of the pad's category. Each one is scored
 * against a context read from the current pads, noise is added, and one of the top few is drawn.
 * The choice goes into the request's own lists, which the writer may then update, so the reply is
 * assembled last. An early return hands back an error reply instead of the lists.
 */
#include "kit_generation/pad_swap.h"

#include <algorithm>
#include <unordered_set>

#include "kit_generation/generate_kit.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/sample_sources.h"
#include "kit_generation/sample_traits.h"
#include "kit_generation/sound_text.h"
#include "unicode_text.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::size_t draw_range = 4;
constexpr double noise_span = 15.0;
// 16 pads of four layers each give the 64 zones; pad p owns layers p * 4 to p * 4 + 3.
constexpr std::size_t pad_count = 16;
constexpr std::size_t zone_count = 64;

// Cohesion of a tonal candidate with the kit's root by folded interval 0-6.
constexpr float tonal_term_by_interval[7] = {40.0f, -32.0f, 30.0f, 34.0f, 34.0f, 38.0f, -28.0f};

// The decoupled flag alone moves the result by 50 points: a guard score of 0.5 gives 40 when
// decoupled and -10 when not.
float guard_term(const SampleInfo& kick, const SampleInfo& bass) {
    const auto guard = audio_engine::compute_kick_808_collision_guard(kick, bass);
    return guard.score * 40.0f + (guard.decoupled ? 20.0f : -30.0f);
}

// The type must equal "loop" exactly, while the filename matches in any case and anywhere in the
// name.
bool says_loop_by_type_or_name(const SampleInfo& candidate) {
    if (candidate.sample_type && *candidate.sample_type == "loop") return true;
    return contains(unicode::to_lower(candidate.filename), "loop");
}

}  // namespace

SwapContext swap_context(const std::vector<SampleInfo>& current, const std::string& target_category) {
    SwapContext context;
    const SampleInfo* first_bass = nullptr;
    const SampleInfo* first_kick = nullptr;
    // The two searches are independent, so one pad whose category names both kick and bass can
    // serve as both references.
    for (const SampleInfo& s : current) {
        const std::string category = unicode::to_lower(s.category_heuristic);
        if (!first_bass && contains_any(category, {"bass", "808"})) first_bass = &s;
        if (!first_kick && contains(category, "kick")) first_kick = &s;
    }
    if (first_bass) context.kit_root = first_bass->note;
    else if (first_kick) context.kit_root = first_kick->note;
    // Copied rather than pointed to, so the context stays valid when the pad list is changed
    // later.
    if (first_kick) context.reference_kick = *first_kick;
    if (first_bass) context.reference_bass = *first_bass;

    const std::string target = unicode::to_lower(target_category);
    context.kick_target = contains(target, "kick");
    context.bass_target = contains_any(target, {"bass", "808"});
    // Overlaps with the bass flag on purpose of matching alone: scoring tests bass first, so the
    // key term is reached only by the other tonal categories.
    context.tonal_target = contains_any(target, {"bass", "808", "synth", "vocal", "lead", "pad"});
    return context;
}

float score_swap_candidate(const SampleInfo& candidate, const SwapContext& context, const CurationParams& params,
                           const UsageCounts& usage, const PathSet& recent) {
    // The neutral base. The guard and key terms below replace it rather than add to it; a kick or
    // bass target without its counterpart in the kit keeps 50.
    float score = 50.0f;
    if (context.kick_target) {
        if (context.reference_bass) score = guard_term(candidate, *context.reference_bass);
    } else if (context.bass_target) {
        if (context.reference_kick) score = guard_term(*context.reference_kick, candidate);
    } else if (context.tonal_target) {
        // A note pair without a distance gets 28, below every consonant entry of the table but
        // well above the negative ones at intervals 1 and 6.
        const auto distance = key_distance(context.kit_root, candidate.note);
        score = distance ? tonal_term_by_interval[*distance] : 28.0f;
    }

    const float d = candidate.duration;
    if (params.mode == mode_short_one_shots) {
        // A duration of 0 earns neither bonus nor penalty. With a limit of 2 s, a 3 s sample named
        // as a loop loses 90 and then another 100.
        if (d > 0.0f && d <= params.max_duration) score += 30.0f;
        else if (d > params.max_duration) score -= 90.0f;
        if (says_loop_by_type_or_name(candidate)) score -= 100.0f;
    } else if (params.mode == mode_loops_and_truncate) {
        if (d > 1.8f || says_loop_by_type_or_name(candidate)) score += 35.0f;
    }

    if (recent.count(candidate.filepath)) score -= 100.0f;
    const auto used = usage.find(candidate.filepath);
    if (used != usage.end() && used->second >= 1) {
        // One use costs 10 and four or more cost 40, while an unused sound gains 35, so the widest
        // gap from usage is 75 points.
        score -= std::min(10.0f * static_cast<float>(used->second), 40.0f);
    } else {
        score += 35.0f;
    }
    if (candidate.rating > 0) score += 25.0f;
    return score;
}

SwapPadOutcome swap_pad(const AppState& state, SwapPadRequest request, RandomEngine& random,
                        const KitWriters& writers) {
    std::vector<SampleInfo>& current = request.current_samples;
    // Also rejects every index for an empty kit, and comes before anything reads the pad.
    if (request.pad_index >= current.size()) return StatusErrorReply{"error", invalid_pad_index_message};
    const std::size_t pad = static_cast<std::size_t>(request.pad_index);

    // Holds pointers into the request, which therefore has to outlive the gathering below.
    const SampleSources sources{request.use_library.value_or(false), &request.pre_scanned_samples,
                                &request.folder_paths};
    Result<std::vector<SampleInfo>> gathered = gather_swap_pool(state.database.get(), sources);
    if (!gathered.ok()) return ErrorReply{gathered.error()};
    const std::vector<SampleInfo>& pool = gathered.value();
    const CurationParams params =
        resolve_curation_params(request.curation_mode, request.max_duration_sec, request.include_loops);

    // The pad's own sound and every sound on another pad are out.
    std::unordered_set<std::string> kit_paths;
    for (const SampleInfo& s : current) kit_paths.insert(s.filepath);
    const std::string target_category = current[pad].category_heuristic;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // The category comparison is case-sensitive, unlike the lower-cased matching used for the
        // context.
        if (pool[i].category_heuristic == target_category && !kit_paths.count(pool[i].filepath)) candidates.push_back(i);
    }

    const SwapContext context = swap_context(current, target_category);
    const AvoidanceData avoidance = load_avoidance_data(state);
    // Has to precede the draw: with no candidates, range - 1 would wrap around to a huge upper
    // bound.
    if (candidates.empty()) return ErrorReply{no_unused_sound_message};

    std::uniform_real_distribution<double> noise(0.0, noise_span);
    std::vector<ScoredCandidate> scored;
    scored.reserve(candidates.size());
    for (std::size_t position : candidates) {
        const float score = score_swap_candidate(pool[position], context, params, avoidance.usage, avoidance.recent);
        // Noise stays below 15, so it reorders close scores but cannot lift a candidate over one
        // that leads by 15 or more.
        scored.push_back(ScoredCandidate{position, score + static_cast<float>(noise(random))});
    }
    sort_by_score_descending(scored);
    // With two candidates the draw covers indexes 0 and 1; with ten it covers 0 to 3, each equally
    // likely whatever its score.
    const std::size_t range = std::min(draw_range, scored.size());
    const std::size_t chosen_position = scored[std::uniform_int_distribution<std::size_t>(0, range - 1)(random)].position;
    const SampleInfo& chosen = pool[chosen_position];

    // Counted as recent before the folder is written, so it stays recent even if that fails.
    state.record_recent_samples({chosen.filepath});
    current[pad] = chosen;

    // Pad 3 needs at least 16 layers and overwrites 12 to 15. A shorter list, or fewer than four
    // built layers, leaves the old layers in place.
    if (request.quadrant_samples && request.quadrant_samples->size() >= pad * 4 + 4) {
        std::vector<SampleInfo> layers = build_mpce_64_selection_with_preset({chosen}, pool, nullptr, random);
        if (layers.size() >= 4) {
            for (std::size_t q = 0; q < 4; ++q) {
                // Built as a one-pad kit, the layers say pad 0; they belong to this pad.
                layers[q].pad_index = pad;
                (*request.quadrant_samples)[pad * 4 + q] = std::move(layers[q]);
            }
        }
    }

    // Stands as the reply's replacement when no folder is written; after a write it is read again,
    // because the writer can change paths and durations.
    SampleInfo replacement = current[pad];
    if (request.output_dir && request.kit_name) {
        KitWriteOrder order;
        order.kit_name = *request.kit_name;
        order.output_dir = *request.output_dir;
        order.target_os = request.target_os.value_or("3.10");
        order.max_duration = params.max_duration;
        order.truncate = params.truncate;
        // Anything but exactly 64 layers in this mode falls back to writing the plain pad list.
        order.quadrant_layers = request.kit_mode && *request.kit_mode == "mpce_64" && request.quadrant_samples &&
                                request.quadrant_samples->size() == zone_count;
        auto written = writers.curated(order, order.quadrant_layers ? *request.quadrant_samples : current);
        if (!written.ok()) return export_failure(written.error());
        // The 64 layers hold pads 0-15 only; a pad beyond them has no first layer to follow.
        if (order.quadrant_layers && pad < pad_count) {
            // The writer updated the layer records, not the pad list, so the swapped pad takes its
            // values from its first layer; pad 5 reads layer 20.
            current[pad].filepath = (*request.quadrant_samples)[pad * 4].filepath;
            current[pad].duration = (*request.quadrant_samples)[pad * 4].duration;
        }
        replacement = current[pad];
    }

    SwapPadReply reply;
    // The audit reads the pad list, so it must run before the next line moves that list away.
    reply.quality_report = audio_engine::audit_kit_tonal_and_spectral_health(current);
    reply.selected_samples = std::move(current);
    reply.quadrant_samples = std::move(request.quadrant_samples);
    reply.replacement_sample = std::move(replacement);
    return reply;
}

}  // namespace tessaloom::kit_generation
