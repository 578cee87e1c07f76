/*
 * Turns a request's loose curation settings into a fixed mode with a bounded duration, and narrows
 * a sample pool to suit such a mode. The mode table supplies the default, the bounds and the
 * truncate flag. The filter tries its passes from strict to loose and accepts one only if enough
 * samples survive, otherwise handing back the pool unfiltered, so a non-empty pool never comes out
 * empty.
 */
#include "kit_generation/curation_params.h"

#include "base/unicode_text.h"
#include "kit_generation/sound_text.h"

namespace tessaloom::kit_generation {

namespace {

struct ModeTable {
    std::string_view name;
    float default_max;
    float lowest;
    float highest;
    bool truncate;
};

constexpr ModeTable short_mode{mode_short_one_shots, 2.0f, 0.25f, 4.0f, true};
constexpr ModeTable extended_mode{mode_extended_samples, 8.0f, 2.0f, 30.0f, false};
constexpr ModeTable loops_mode{mode_loops_and_truncate, 2.0f, 0.25f, 4.0f, true};

// A percussion kit keeps its own pool only when it can hold a kit's worth of hits.
constexpr std::size_t percussion_minimum = 8;
// The strict short pass must leave at least a full kit (16 pads), the extended pass 12 samples.
constexpr std::size_t strict_short_minimum = 16;
constexpr std::size_t extended_minimum = 12;
// Seconds added to the duration limit: at a limit of 2.0, percussion passes up to 2.2, the strict
// short pass up to 2.15 and the relaxed one up to 2.5.
constexpr float percussion_tolerance = 0.2f;
constexpr float strict_short_tolerance = 0.15f;
constexpr float relaxed_short_tolerance = 0.5f;

// Loops decide only when the text is absent or blank; unrecognised text gives the short mode even
// with loops included.
const ModeTable& mode_for(const std::optional<std::string>& text, bool include_loops) {
    const std::string_view trimmed = text ? unicode::trim(*text) : std::string_view();
    if (trimmed.empty()) return include_loops ? extended_mode : short_mode;
    const std::string lower = unicode::to_lower(trimmed);
    if (lower == "long" || lower == "extended" || lower == "extended_samples") return extended_mode;
    if (lower == "loops_truncate" || lower == "truncate_loops" || lower == "loops_and_truncate") return loops_mode;
    return short_mode;
}

// A duration of 0 or less is a missing length and passes every limit.
bool within(float duration, float limit) { return duration <= 0.0f || duration <= limit; }

// Worked out once per sample and matched to it by index, so that several passes can reuse it.
struct Lowered {
    std::string category;
    bool loop;
};

// The samples whose flag is set, moved out of the list in order.
std::vector<SampleInfo> take_flagged(std::vector<SampleInfo>& samples, const std::vector<char>& keep) {
    std::vector<SampleInfo> kept;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Leaves the flagged entries of `samples` moved from, so the caller must return straight
        // after.
        if (keep[i]) kept.push_back(std::move(samples[i]));
    }
    return kept;
}

}  // namespace

CurationParams resolve_curation_params(const std::optional<std::string>& curation_mode,
                                       std::optional<float> max_duration_sec, std::optional<bool> include_loops) {
    const ModeTable& mode = mode_for(curation_mode, include_loops.value_or(false));
    // The bounds apply to a requested value too: in extended mode 1.0 becomes 2.0 and 45 becomes
    // 30, while an absent value gives 8.0.
    float maximum = max_duration_sec.value_or(mode.default_max);
    if (maximum < mode.lowest) maximum = mode.lowest;
    if (maximum > mode.highest) maximum = mode.highest;
    return CurationParams{std::string(mode.name), maximum, mode.truncate};
}

std::vector<SampleInfo> filter_pool_by_curation(std::vector<SampleInfo> samples, std::string_view mode,
                                                bool include_melodic, bool include_loops, std::string_view kit_type,
                                                float max_duration) {
    if (samples.empty()) return {};

    std::vector<Lowered> lowered;
    lowered.reserve(samples.size());
    for (const SampleInfo& sample : samples) {
        std::string category = unicode::to_lower(sample.category_heuristic);
        // Has to come before `category` is moved into the list below.
        const bool loop = is_loop_lowered(sample, category, unicode::to_lower(sample.filename));
        lowered.push_back(Lowered{std::move(category), loop});
    }
    // Each pass only marks its samples; they are moved out once a pass is chosen.
    std::vector<char> keep(samples.size(), 0);
    // Overwrites every flag on each call, so `keep` reflects the latest pass alone.
    auto mark_where = [&](auto&& test) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            keep[i] = test(samples[i], lowered[i]) ? 1 : 0;
            count += keep[i];
        }
        return count;
    };

    // Takes precedence over the mode and ignores both include flags. With seven hits the pool goes
    // on, intact, to the mode's own rules.
    if (kit_type == "percussion") {
        const std::size_t count = mark_where([&](const SampleInfo& s, const Lowered& e) {
            return contains_any(e.category, {"perc", "clap", "snare", "hat"}) &&
                   within(s.duration, max_duration + percussion_tolerance) && !e.loop;
        });
        if (count >= percussion_minimum) return take_flagged(samples, keep);
    }

    if (mode == mode_loops_and_truncate) return samples;

    if (mode == mode_short_one_shots) {
        const std::size_t strict = mark_where([&](const SampleInfo& s, const Lowered& e) {
            return !e.loop && within(s.duration, max_duration + strict_short_tolerance) &&
                   (include_melodic || !is_melodic_category(e.category));
        });
        if (strict >= strict_short_minimum) return take_flagged(samples, keep);
        // Reached with 15 strict matches or fewer. It drops the melodic test and widens the limit,
        // but still refuses loops; a single match is enough.
        const std::size_t relaxed = mark_where([&](const SampleInfo& s, const Lowered& e) {
            return within(s.duration, max_duration + relaxed_short_tolerance) && !e.loop;
        });
        if (relaxed > 0) return take_flagged(samples, keep);
        return samples;
    }

    // Any other mode name lands here. The limit binds only loops that were not asked for, without
    // tolerance: at 8.0 a 6-second loop stays and a 20-second one goes, while a 20-second non-loop
    // passes.
    const std::size_t extended = mark_where([&](const SampleInfo& s, const Lowered& e) {
        const bool melodic_ok = include_melodic || !is_melodic_category(e.category);
        if (!e.loop || include_loops) return melodic_ok;
        return within(s.duration, max_duration) && melodic_ok;
    });
    if (extended >= extended_minimum) return take_flagged(samples, keep);
    return samples;
}

}  // namespace tessaloom::kit_generation
