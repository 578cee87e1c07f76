/*
 * Repairs a chosen kit before it is written, swapping sounds that clash for others from the pool.
 * Four passes run in a fixed order: duplicates, roles and length; the bass against the kick; tonal
 * pads against the kit's key; then the layers of a 64-zone kit. The layers come last because they
 * are judged against the finished pads. The passes share one context with the set of paths in use
 * and the report, where each swap is counted or described. A pad for which the pool offers nothing
 * suitable keeps its sound, so the number of pads never changes.
 */
#include "kit_generation/kit_curation.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "audio_engine/classification.h"
#include "audio_engine/kit_quality.h"
#include "base/unicode_text.h"
#include "kit_generation/curation_params.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/sample_traits.h"
#include "kit_generation/sound_text.h"

namespace tessaloom::kit_generation {

namespace {

// A pad that is at most this much longer than the maximum still counts as short: cutting it
// when the kit is written costs less than losing the sound.
constexpr float long_pad_tolerance = 0.15f;
// Applies to layers 1 to 3 of a pad; layer 0 is a copy of the pad's sound and is not measured
// again.
constexpr float long_layer_tolerance = 0.15f;
// Layers of a kick or bass pad must not add a second sub fundamental.
constexpr float sub_layer_min_hz = 20.0f;
constexpr float sub_layer_max_spread_hz = 4.0f;
constexpr float sub_layer_max_duration = 0.45f;

using PathSet = std::unordered_set<std::string>;

std::string format_float(const char* format, float value) {
    // Wide enough for any finite float at the one or two decimals used here: the largest has 39
    // digits before the point.
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// State for one curation call. The pool, facts and report belong to the caller and are only
// referred to, so a context must not outlive that call.
struct CurationContext {
    const std::vector<SampleInfo>& pool;
    const PoolFacts* facts;  // the pool's, or null
    bool short_mode;
    float max_duration;
    // Paths that are taken. The first pass enters the path of every pad it settles, and later
    // passes add their replacements without removing what was swapped out, so a sound dropped for
    // its pitch or key is not offered again.
    PathSet used;
    CurationReport& report;

    // In the short mode a replacement may not be longer than the maximum (a missing length
    // passes).
    bool short_enough(const SampleInfo& candidate) const {
        return !short_mode || candidate.duration <= 0.0f || candidate.duration <= max_duration;
    }
};

// Tells whether a sound may stay on a pad; both arguments must be lower case. Kick and bass
// exclude each other, so "kick bass" fits neither, while "808 kick" fits a kick pad only. Keys
// other than these four accept everything.
bool fits_role(std::string_view k, std::string_view lower_category) {
    if (k == "kick") return contains(lower_category, "kick") && !contains(lower_category, "bass");
    if (k == "bass") return contains_any(lower_category, {"bass", "808"}) && !contains(lower_category, "kick");
    if (k == "snare") return contains_any(lower_category, {"snare", "clap", "perc"});
    if (k == "hihat") return contains_any(lower_category, {"hat", "cymbal", "perc"});
    return true;
}

// Stricter than fits_role, which only decides whether a sound may stay: a clap is left alone on a
// snare pad, but a replacement for that pad must have "snare" in its category.
bool acceptable_replacement(std::string_view k, const SampleInfo& candidate, std::size_t position,
                            const CurationContext& context) {
    // The prepared texts are read by pool position, so the position must be the candidate's own
    // index in the pool.
    const std::string category = context.facts ? context.facts->texts[position].category
                                               : unicode::to_lower(candidate.category_heuristic);
    bool fits = false;
    if (k == "kick") fits = contains(category, "kick") && !contains(category, "bass");
    else if (k == "bass") fits = contains_any(category, {"bass", "808"}) && !contains(category, "kick");
    else fits = contains(category, k);
    if (!fits) return false;
    if (!context.short_mode) return true;
    // No tolerance here: with a maximum of 2.0 s, a 2.1 s sound already on a pad stays, but is not
    // brought in as a replacement. A length of zero or less counts as missing and passes.
    if (candidate.duration > 0.0f && candidate.duration > context.max_duration) return false;
    return !(candidate.sample_type && *candidate.sample_type == "loop");
}

// Pass 1: duplicates, roles and length, pad by pad.
void resolve_duplicates_roles_and_length(std::vector<SampleInfo>& pads, const PadTopographyPreset* preset,
                                         CurationContext& context) {
    // A replacement never takes a file that another pad still holds: it would only move the
    // duplicate to that pad, which may then find nothing to take its place.
    std::unordered_map<std::string, std::size_t> on_pads;
    // Counts holders per path, because a duplicated file sits on more than one pad until it is
    // resolved.
    for (const SampleInfo& pad : pads) ++on_pads[pad.filepath];
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const SampleInfo& s = pads[i];
        // The first pad holding a file keeps it if nothing else is wrong; the later pads are the
        // duplicates.
        const bool duplicate = context.used.count(s.filepath) != 0;
        // Without a preset slot for this pad, the sound's own category is taken as the expected
        // one.
        const std::string& expected =
            preset && i < preset->slots.size() ? preset->slots[i].category : s.category_heuristic;
        const std::string key = map_category_to_pool_key(expected).key;
        const std::string k = unicode::to_lower(key);
        const bool role_clash = !fits_role(k, unicode::to_lower(s.category_heuristic));
        // With a maximum of 2.0 s, a 2.1 s sound stays and a 2.2 s sound is replaced, if the pool
        // has something suitable.
        const bool too_long = context.short_mode && context.max_duration + long_pad_tolerance < s.duration;
        if (!duplicate && !role_clash && !too_long) {
            context.used.insert(s.filepath);
            continue;
        }

        const SampleInfo* best = nullptr;
        for (std::size_t position = 0; position < context.pool.size(); ++position) {
            const SampleInfo& candidate = context.pool[position];
            if (context.used.count(candidate.filepath) || candidate.filepath == s.filepath) continue;
            if (on_pads.count(candidate.filepath)) continue;
            if (!acceptable_replacement(k, candidate, position, context)) continue;
            if (!best || candidate.rating >= best->rating) best = &candidate;  // ties: the last one
        }
        // Nothing suitable was found, so the pad keeps its sound, even a duplicate. The path is
        // still marked as used to keep later pads from taking it.
        if (!best) {
            context.used.insert(s.filepath);
            continue;
        }

        SampleInfo replacement = *best;
        // The pool entry is copied, and its pad index has to be set to the place it now fills.
        replacement.pad_index = i;
        const std::string pad = std::to_string(i + 1);
        // Only the first reason that applies is reported: a duplicate that is also too long counts
        // as a duplicate. A swap for length alone gets an action line but no counter.
        if (duplicate) {
            ++context.report.duplicate_pads_resolved;
            context.report.actions.push_back("Pad " + pad + ": Replaced duplicate '" + s.filename + "' with '" +
                                             replacement.filename + "'");
        } else if (role_clash) {
            ++context.report.role_clashes_resolved;
            context.report.actions.push_back("Pad " + pad + ": Resolved role clash ('" + s.filename + "' -> '" +
                                             replacement.filename + "' for " + key + ")");
        } else {
            context.report.actions.push_back("Pad " + pad + ": Swapped long sample (" + format_float("%.1f", s.duration) +
                                             "s) for short one-shot '" + replacement.filename + "' (" +
                                             format_float("%.2f", replacement.duration) + "s)");
        }
        context.used.insert(replacement.filepath);
        // The entry must be erased at zero, because the search above tests only whether a path is
        // present. A sound removed for its role or length then becomes available to later pads: a
        // snare taken off the kick pad may still land on a snare pad. A file held by two pads
        // drops from 2 to 1 and stays blocked.
        if (--on_pads[s.filepath] == 0) on_pads.erase(s.filepath);
        ++on_pads[replacement.filepath];
        // Must come last, since s refers to this pad and the messages and counts above still read
        // the old sound through it.
        pads[i] = std::move(replacement);
    }
}

std::optional<std::size_t> first_pad_where(const std::vector<SampleInfo>& pads, auto&& test) {
    for (std::size_t i = 0; i < pads.size(); ++i) {
        if (test(pads[i], unicode::to_lower(pads[i].category_heuristic))) return i;
    }
    return std::nullopt;
}

bool is_bass_category(std::string_view lower) { return contains_any(lower, {"bass", "808"}); }

// Pass 2: the 808 must sit apart from the kick in the sub-bass.
void decouple_kick_and_bass(std::vector<SampleInfo>& pads, CurationContext& context) {
    const auto kick = first_pad_where(pads, [](const SampleInfo&, const std::string& c) { return contains(c, "kick"); });
    const auto bass = first_pad_where(pads, [](const SampleInfo&, const std::string& c) { return is_bass_category(c); });
    // A kit lacking either one has no collision to resolve.
    if (!kick || !bass) return;
    const SampleInfo& kick_sample = pads[*kick];
    if (audio_engine::compute_kick_808_collision_guard(kick_sample, pads[*bass]).decoupled) return;
    // Takes the first candidate in pool order that passes every test; ratings play no part, unlike
    // in the first pass.
    for (const SampleInfo& candidate : context.pool) {
        if (!is_bass_category(unicode::to_lower(candidate.category_heuristic))) continue;
        if (context.used.count(candidate.filepath)) continue;
        if (context.short_mode && candidate.duration > context.max_duration) continue;
        if (!audio_engine::compute_kick_808_collision_score(kick_sample, candidate).decoupled) continue;
        SampleInfo replacement = candidate;
        replacement.pad_index = *bass;
        context.used.insert(replacement.filepath);
        ++context.report.sub_collisions_resolved;
        context.report.actions.push_back("Pad " + std::to_string(*bass + 1) + ": Decoupled sub-bass collision with Pad " +
                                         std::to_string(*kick + 1) + " Kick ('" + pads[*bass].filename + "' -> '" +
                                         replacement.filename + "')");
        pads[*bass] = std::move(replacement);
        // One swap at most: only the first bass pad is compared with the first kick. If the loop
        // runs out instead, the bass stays and nothing is counted.
        return;
    }
}

// Pass 3: tonal pads in the kit's key.
void lock_tonal_pads_to_key(std::vector<SampleInfo>& pads, CurationContext& context) {
    // The kit's key comes from the first bass pad with a known note, then from the first such
    // kick, and is "C" when neither exists. It is a copy, so swapping that pad below does not
    // change the key for the rest.
    std::string root = "C";
    const auto bass_root = first_pad_where(
        pads, [](const SampleInfo& s, const std::string& c) { return is_bass_category(c) && is_known_note(s.note); });
    const auto kick_root = first_pad_where(
        pads, [](const SampleInfo& s, const std::string& c) { return contains(c, "kick") && is_known_note(s.note); });
    if (bass_root) root = pads[*bass_root].note;
    else if (kick_root) root = pads[*kick_root].note;

    for (std::size_t i = 0; i < pads.size(); ++i) {
        const SampleInfo& pad = pads[i];
        if (!contains_any(unicode::to_lower(pad.category_heuristic), {"bass", "808", "synth", "vocal"})) continue;
        if (!is_known_note(pad.note)) continue;
        const auto distance = key_distance(root, pad.note);
        // Only distances of 1 and 6 prompt a swap; any other distance, or one that cannot be
        // measured, leaves the pad alone. A replacement must meet the separate is_in_key test.
        if (!distance || (*distance != 1 && *distance != 6)) continue;
        for (const SampleInfo& candidate : context.pool) {
            // The whole category must match, apart from ASCII letter case, so the pad keeps its
            // exact kind of sound.
            if (!unicode::ascii_iequals(candidate.category_heuristic, pad.category_heuristic)) continue;
            if (context.used.count(candidate.filepath)) continue;
            if (context.short_mode && candidate.duration > context.max_duration) continue;
            const auto candidate_distance = key_distance(root, candidate.note);
            if (!candidate_distance || !is_in_key(*candidate_distance)) continue;
            SampleInfo replacement = candidate;
            replacement.pad_index = i;
            context.used.insert(replacement.filepath);
            ++context.report.harmonic_clashes_resolved;
            context.report.actions.push_back("Pad " + std::to_string(i + 1) + ": Resolved harmonic clash (" + pad.note +
                                             " vs kit key " + root + ") -> '" + replacement.filename + "' (" +
                                             replacement.note + ")");
            pads[i] = std::move(replacement);
            // Leaving the loop is required: pad refers to the entry just overwritten, so further
            // candidates would be compared with the new sound.
            break;
        }
    }
}

bool layer_clashes(const SampleInfo& pad, const SampleInfo& layer) {
    if (are_categories_clashing_on_same_pad(pad.category_heuristic, layer.category_heuristic)) return true;
    // An unknown note on either side cannot clash. When both are known, every distance outside the
    // key counts, not just the two that trouble a pad.
    if (is_known_note(pad.note) && is_known_note(layer.note)) {
        const auto distance = key_distance(pad.note, layer.note);
        if (!distance || !is_in_key(*distance)) return true;
    }
    const bool low_pad = unicode::ascii_iequals(pad.category_heuristic, "kick") ||
                         unicode::ascii_iequals(pad.category_heuristic, "bass");
    // Both pitches must be known and above 20 Hz. With a 50 Hz kick, a 55 Hz layer clashes if it
    // lasts longer than 0.45 s; a 53 Hz layer, or a shorter one, does not.
    if (low_pad && pad.pitch_hz && layer.pitch_hz && *pad.pitch_hz > sub_layer_min_hz &&
        *layer.pitch_hz > sub_layer_min_hz && std::fabs(*pad.pitch_hz - *layer.pitch_hz) > sub_layer_max_spread_hz &&
        layer.duration > sub_layer_max_duration) {
        return true;
    }
    return false;
}

// Pass 4: the layers of each 64-zone pad belong with the pad's own sample.
void repair_pad_layers(const std::vector<SampleInfo>& pads, std::vector<SampleInfo>& quadrants,
                       CurationContext& context, RandomEngine& random) {
    // A plain 16-pad kit arrives with no layers and leaves here.
    if (quadrants.size() < 64) return;
    // Built only when the caller gave no facts, and held in this optional so that the reference
    // below stays valid through the loops.
    std::optional<PoolIndex> own_index;
    if (!context.facts) own_index = build_pool_index(context.pool);
    const PoolIndex& index = context.facts ? context.facts->index : *own_index;
    std::uint64_t replaced = 0;
    // The cap keeps the highest index at 15 * 4 + 3 = 63, within the size checked above.
    const std::size_t pad_count = std::min<std::size_t>(pads.size(), 16);
    for (std::size_t p = 0; p < pad_count; ++p) {
        const SampleInfo& pad = pads[p];
        // The earlier passes may have swapped the pad's sound, so its first layer is brought into
        // line. Only the fields below are copied; the layer keeps its own quadrant details.
        SampleInfo& body = quadrants[p * 4];
        body.filepath = pad.filepath;
        body.filename = pad.filename;
        body.category_heuristic = pad.category_heuristic;
        body.duration = pad.duration;
        body.note = pad.note;
        body.pitch_hz = pad.pitch_hz;
        for (std::size_t q = 1; q < 4; ++q) {
            SampleInfo& layer = quadrants[p * 4 + q];
            const bool too_long = context.short_mode && layer.duration > context.max_duration + long_layer_tolerance;
            if (!layer_clashes(pad, layer) && !too_long) continue;
            SampleInfo replacement = select_layer_or_quadrant_candidate(
                pad.category_heuristic, q, std::nullopt, std::nullopt, index, context.pool, context.used, pad, random);
            replacement.pad_index = p;
            replacement.quadrant_index = q;
            // The code and role belong to the place in the pad, not to the sound, so they are
            // carried over before the old layer is overwritten.
            replacement.quadrant_code = layer.quadrant_code;
            replacement.quadrant_role = layer.quadrant_role;
            // Entered at once, so the search for the next layer is told that this file is taken.
            context.used.insert(replacement.filepath);
            layer = std::move(replacement);
            ++replaced;
        }
    }
    context.report.intra_pad_clashes_resolved = replaced;
    if (replaced > 0) {
        context.report.actions.push_back("Resolved " + std::to_string(replaced) +
                                         " intra-pad layer clashes across 64-zone pad quadrants");
    }
}

}  // namespace

CurationReport curate_kit_before_export(std::vector<SampleInfo>& pads, std::vector<SampleInfo>& quadrants,
                                        const std::vector<SampleInfo>& pool, const PadTopographyPreset* preset,
                                        std::string_view mode, float max_duration, RandomEngine& random,
                                        const PoolFacts* facts) {
    CurationReport report;
    report.curation_mode = std::string(mode);
    report.max_duration_sec = max_duration;
    // With nothing to repair or nothing to repair from, the report holds only the mode and the
    // maximum.
    if (pool.empty() || pads.empty()) return report;

    // Facts are read by pool position, so a set of another size is dropped and the passes work
    // from the samples themselves.
    if (facts && facts->texts.size() != pool.size()) facts = nullptr;
    // Only the exact short one-shots mode turns on the length and loop tests; in the other two
    // modes no sound is swapped for its length.
    CurationContext context{pool, facts, mode == mode_short_one_shots, max_duration, {}, report};
    resolve_duplicates_roles_and_length(pads, preset, context);
    decouple_kick_and_bass(pads, context);
    lock_tonal_pads_to_key(pads, context);
    repair_pad_layers(pads, quadrants, context, random);
    return report;
}

// Meant for after the write, when the count is known. Zero is stored without an action line. A
// count of 3, a maximum of 2.0 and the suffix " one-shots" give "Auto-truncated 3 samples to <=
// 2.00s one-shots".
void note_truncations(CurationReport& report, std::size_t count, float max_duration, std::string_view suffix) {
    report.auto_truncated_count = count;
    if (count == 0) return;
    report.actions.push_back("Auto-truncated " + std::to_string(count) + " samples to <= " +
                             format_float("%.2f", max_duration) + "s" + std::string(suffix));
}

}  // namespace tessaloom::kit_generation
