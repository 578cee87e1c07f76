#pragma once
// Curation modes: what length of sample a kit is built from. A request's optional mode text,
// maximum duration and loop switch resolve to one of three modes with a definite maximum length
// and a truncate flag, and the gathered samples are narrowed to the pool every later step of the
// kit pipeline chooses from.
//
// Pure functions; safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/sample_info.h"

namespace tessaloom::kit_generation {

// Mode names travel as text and are compared letter for letter.
inline constexpr std::string_view mode_short_one_shots = "short_one_shots";
inline constexpr std::string_view mode_extended_samples = "extended_samples";
inline constexpr std::string_view mode_loops_and_truncate = "loops_and_truncate";

struct CurationParams {
    std::string mode;          // one of the three mode names
    float max_duration = 2.0f; // seconds
    bool truncate = true;      // carried on to the kit writer

    bool operator==(const CurationParams&) const = default;
};

// Absent or blank mode text: "extended_samples" when include_loops is true, else
// "short_one_shots". Otherwise the trimmed text lower-cased: "long", "extended",
// "extended_samples" → extended; "loops_truncate", "truncate_loops", "loops_and_truncate" →
// loops and truncate; anything else → short one-shots. The maximum is the given one or the
// mode's default (2.0 s, 8.0 s, 2.0 s), held to the mode's range (0.25-4.0 s, 2.0-30.0 s,
// 0.25-4.0 s).
CurationParams resolve_curation_params(const std::optional<std::string>& curation_mode,
                                       std::optional<float> max_duration_sec, std::optional<bool> include_loops);

// The samples that qualify for the mode, in input order (taken from `samples`, which callers
// that keep their list pass as a copy). A non-empty input always gives a non-empty result: when
// a pass keeps too few samples, a looser one (at worst the whole input) is used instead. Reads
// only the category, file name, sample type and duration.
std::vector<SampleInfo> filter_pool_by_curation(std::vector<SampleInfo> samples, std::string_view mode,
                                                bool include_melodic, bool include_loops, std::string_view kit_type,
                                                float max_duration);

}  // namespace tessaloom::kit_generation
