#pragma once
// The scoring picker: chooses a kit's sixteen sounds without a language model. The pool is
// sorted into instrument buckets by the words in each sample's category and file name, then
// sixteen roles are filled in a fixed order (kick, snare, clap, bass, closed and open hi-hat,
// four percussion, two cymbals, three tonal sounds, one effect). Each role scores the unpicked
// samples of its bucket, adds noise and draws one of the best four with weights, so two runs on
// one library give different kits that follow the same plan.
//
// Pure functions apart from the random engine they are given; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/lowered_texts.h"
#include "base/random_source.h"
#include "records/sample_info.h"

namespace tessaloom::kit_generation {

// File path → number of recorded kits that used it.
using UsageCounts = std::unordered_map<std::string, std::uint64_t>;
using PathSet = std::unordered_set<std::string>;
// Pool positions already picked in one selection.
using PositionSet = std::unordered_set<std::size_t>;

struct KitSelection {
    std::string kit_name;
    std::vector<std::size_t> picks;  // pool positions, in role order
};

// The vibe lower-cased and split at every character that is not a letter or digit, keeping in
// order the pieces of at least 3 bytes (repeats stay): "Modern Boom Bap" → modern, boom, bap.
std::vector<std::string> vibe_keywords(std::string_view vibe);

using tessaloom::LoweredTexts;
LoweredTexts lower_texts(const SampleInfo& sample);

// The score of one sample for a role ("kick", "snare", "clap", "bass", "hihat_open",
// "hihat_closed", "tonal_melodic", "perc", "cymbal", "fx"): freshness, usage, rating, vibe words,
// loops and length, then the role's own terms. `kit_root` matters only to "tonal_melodic",
// `reference_kick` only to "bass".
float score_dsp_candidate(const SampleInfo& sample, std::string_view role, const std::vector<std::string>& keywords,
                          const std::optional<std::string>& kit_root, const SampleInfo* reference_kick,
                          const UsageCounts& usage, const PathSet& recent);
float score_dsp_candidate(const SampleInfo& sample, const LoweredTexts& texts, std::string_view role,
                          const std::vector<std::string>& keywords, const std::optional<std::string>& kit_root,
                          const SampleInfo* reference_kick, const UsageCounts& usage, const PathSet& recent);
// The same with the sample's avoidance already looked up (whether its path is recently used, how
// many recorded kits used it) and, when `word_hits` is given, the number of keywords found in its
// lowered file name and folder already counted.
struct WordHits {
    int name = 0;
    int folder = 0;
};
float score_dsp_candidate(const SampleInfo& sample, const LoweredTexts& texts, std::string_view role,
                          const std::vector<std::string>& keywords, const std::optional<std::string>& kit_root,
                          const SampleInfo* reference_kick, bool recently_used, std::uint64_t usage_count,
                          const WordHits* word_hits = nullptr);

// The instrument family the picker sorts a sample into (an index below 10), from its texts.
std::uint8_t scoring_bucket(const SampleInfo& sample, const LoweredTexts& texts);
// The position lists of every family, from each position's family and lowered texts.
ScoringFamilies scoring_families(const std::vector<std::uint8_t>& families, const std::vector<LoweredTexts>& texts);
// Each position's scores for a sample neither recently used nor used by any kit, with the vibe
// words already counted in its name and folder.
UnusedSampleScores unused_candidate_scores(const std::vector<SampleInfo>& pool, const PoolNumbers& numbers,
                                           const std::vector<std::uint8_t>& name_hits,
                                           const std::vector<std::uint8_t>& folder_hits);

struct ScoredCandidate {
    std::size_t position = 0;
    float score = 0.0f;
};

// Highest score first, equal scores in their order. A score that is not a number cannot be
// ordered against the others without breaking the sort, so it goes after every number.
void sort_by_score_descending(std::vector<ScoredCandidate>& candidates);

// Weights of the top candidates (sorted, at most four): score − lowest + 1, at least 0.5.
std::vector<float> stochastic_weights(const std::vector<ScoredCandidate>& top);
// Walks the weights: the first whose weight is at least r wins, else r drops by that weight;
// when the walk ends without a choice, the first wins. Returns the index into `weights`.
std::size_t choose_by_weight(const std::vector<float>& weights, float r);

// The first `count` candidates in the order sort_by_score_descending gives, found without
// sorting the rest.
std::vector<ScoredCandidate> top_by_score(const std::vector<ScoredCandidate>& candidates, std::size_t count);

// Scores of one role for pool positions, kept across the picks of one selection that share the
// role (the four percussion picks, the two cymbals, the three tonal picks): a sample's score
// for a role does not change between them, only the noise does.
struct RoleScoreCache {
    std::vector<float> scores;
    std::vector<char> known;
};

// Everything one pick reads. `texts` (lowered pool texts, same length as the pool) and `cache`
// are optional and only save work.
struct SlotPick {
    const std::vector<std::size_t>* first_bucket = nullptr;
    const std::vector<std::size_t>* fallback_bucket = nullptr;
    std::string_view role;
    const std::vector<std::string>* keywords = nullptr;
    std::optional<std::string> kit_root;
    const SampleInfo* reference_kick = nullptr;
    std::size_t default_position = 0;
    RoleScoreCache* cache = nullptr;
    // Optional, per pool position: the recently-used flag and the usage count, looked up once
    // per selection instead of once per role.
    const std::vector<char>* recently_used = nullptr;
    const std::vector<std::uint64_t>* usage_counts = nullptr;
    const PoolLookups* lookups = nullptr;  // optional: word hits counted per position
};

// One weighted pick: the unpicked samples of the first bucket (else of the fallback bucket,
// 15 lower), scored with noise in [0, 18); one of the best four drawn with weights. With no
// candidate at all: the first unpicked pool position, else the default position (not added to
// `used`).
std::size_t pick_stochastic_slot_index(const SlotPick& slot, const std::vector<SampleInfo>& pool,
                                       const std::vector<LoweredTexts>& texts, const UsageCounts& usage,
                                       const PathSet& recent, PositionSet& used, RandomEngine& random);

// The sixteen picks and the kit name "{vibe trimmed} (DSP Matched)" ("Studio (DSP Matched)"
// for a blank vibe). A pool of fewer than sixteen samples gives repeated positions; an empty
// pool gives no picks.
// `lookups`, when given, hold what is already known of every pool sample (the same choices, less
// work): lower_texts, and `recent` and `usage` looked up by its path.
KitSelection content_aware_dsp_kit_selection(const std::vector<SampleInfo>& pool, std::string_view vibe,
                                             std::string_view kit_type, const UsageCounts& usage,
                                             const PathSet& recent, RandomEngine& random,
                                             const PoolLookups& lookups = {});

// The name the scoring picker gives a kit.
std::string dsp_kit_name(std::string_view vibe);

}  // namespace tessaloom::kit_generation
