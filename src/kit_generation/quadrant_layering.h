#pragma once
// 64-zone (MPCe) layering: each of a kit's 16 pads plays four articulations, one per quadrant of
// the pad surface. Quadrant 0 keeps the pad's own sample; the others get fitting layers from the
// pool, chosen by articulation words, key and low-end checks and a random draw among the best
// three. The same layer picker serves the quadrant swap and the layer repair of curation.
//
// Pure functions of their arguments and the random generator they are given (the app passes a
// per-thread generator, tests a seeded one); safe on any thread with its own generator.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pad_presets/pad_preset_records.h"
#include "records/sample_info.h"

namespace tessaloom {

namespace kit_generation {
struct PoolFacts;
}

// Quadrant q of a pad: its fixed code ("LL", "LR", "UL", "UR") and default role. Nothing for q > 3.
std::optional<std::string> quadrant_code(std::uint64_t quadrant);
std::optional<std::string> default_quadrant_role(std::uint64_t quadrant);

struct PoolKey {
    std::string key;                         // "Kick", "Bass", "Snare", "Hihat", "Percussion", "Vocal", "Synth"
    std::optional<std::string> sub_keyword;  // "clap", "open", "closed", "shaker", "tom", "crash", "ride", "fx"

    bool operator==(const PoolKey&) const = default;
};

// The pool key of a category text (first matching word wins; "Percussion" when none matches).
PoolKey map_category_to_pool_key(std::string_view category);

// True when a sample of `candidate_category` should not share a pad whose category is
// `pad_category`.
bool are_categories_clashing_on_same_pad(std::string_view pad_category, std::string_view candidate_category);

// Pool positions grouped by exact `category_heuristic`, each list in pool order. Because the
// library files claps under "Snare" and cymbals under "Hihat", the entries "Clap" and "Cymbal"
// (the picker's fallback keys for snares and hats) also list the samples whose `perc_type` or
// file name says clap or cymbal (kit_generation::sample_says_clap / sample_says_cymbal). Build it
// once per kit and pass it with the same pool to every picker call.
using PoolIndex = std::unordered_map<std::string, std::vector<std::size_t>>;
// `facts`, when given, are the pool's (their clap and cymbal tests are used).
PoolIndex build_pool_index(const std::vector<SampleInfo>& pool, const kit_generation::PoolFacts* facts = nullptr);

// How many of quadrant `quadrant`'s articulation words a lower-cased file name holds (0 for a
// quadrant without words or above 3).
std::uint8_t articulation_word_count(std::uint64_t quadrant, std::string_view lowered_name);

// One layer for quadrant `quadrant` (0-3; a larger number scores no articulation) of a pad whose
// sample is `reference`. `category_key` is the pad's category; a `category_override` replaces it
// (mapped through map_category_to_pool_key) and lifts the clash check; a `keyword_hint` found in
// the file name scores highest. Searches the key's index entry, then the fallback key's ("Clap"
// for "Snare", "Cymbal" for "Hihat", "Snare" for "Clap"), then the whole pool; returns a copy of
// one of the three best acceptable samples of the first stage that has any, or a copy of
// `reference` when none is acceptable. Sets no pad or quadrant field and does not add to `used`.
SampleInfo select_layer_or_quadrant_candidate(std::string_view category_key, std::uint64_t quadrant,
                                              const std::optional<std::string>& category_override,
                                              const std::optional<std::string>& keyword_hint,
                                              const PoolIndex& pool_index, const std::vector<SampleInfo>& pool,
                                              const std::unordered_set<std::string>& used,
                                              const SampleInfo& reference, std::mt19937_64& rng);

// The quadrant list of a 64-zone kit: element p × 4 + q is quadrant q of pad p (at most 16 pads),
// stamped with `pad_index`, `quadrant_index`, `quadrant_code` and `quadrant_role`. Slot p of the
// preset (by list position; nullptr for none) may prescribe each layer's role, category and
// keyword. No file is used twice unless the picker falls back to the pad's own sample.
// `facts`, when given, are the pool's (worked out here otherwise); the layers are the same.
std::vector<SampleInfo> build_mpce_64_selection_with_preset(const std::vector<SampleInfo>& pads,
                                                            const std::vector<SampleInfo>& pool,
                                                            const PadTopographyPreset* preset, std::mt19937_64& rng,
                                                            const kit_generation::PoolFacts* facts = nullptr);

}  // namespace tessaloom
