#pragma once
// A sample's texts lower-cased once, for the many word tests that choosing a kit makes on every
// sound of a pool (kit_generation::lower_texts makes them).
#include <cstdint>
#include <string>
#include <vector>

namespace tessaloom {

struct LoweredTexts {
    std::string category;
    std::string name;
    std::string folder;  // empty when the sample has no folder path
};

// The numbers of every pool sample in flat lists, for scans over tens of thousands of samples
// that would otherwise visit every record.
struct PoolNumbers {
    std::vector<float> duration;
    std::vector<float> brightness;
    std::vector<float> peak_db;
    std::vector<float> pitch_hz;        // 0 when absent
    std::vector<char> pitch_known;      // the sample has a pitch
    std::vector<std::int32_t> rating;
    std::vector<char> loop;             // the general loop test
    std::vector<char> open_in_name;     // the lowered file name holds "open"
    std::vector<std::int8_t> note_pitch;  // the note's pitch class, or -1 when it has none
};

// The positions of each family of the scoring picker, each list in pool order, and its last
// family ("other") split into the positions whose name holds a melodic word and the rest.
struct ScoringFamilies {
    std::vector<std::vector<std::size_t>> members;  // by family
    std::vector<std::size_t> melodic_other;
    std::vector<std::size_t> plain_other;
    std::size_t pool_size = 0;
};

// The scoring picker's score of every position as it stands for a sample neither recently used
// nor used by any kit, for one vibe: before the role's own terms, and with them for each role
// whose terms read only the sample (indexed by the picker's role number; empty for the others).
struct UnusedSampleScores {
    std::vector<float> before_role;
    std::vector<std::vector<float>> by_role;
};

// What a caller may already know about every position of a pool, so a selection over the pool
// need not work it out again; each list, when given, has one element per pool position.
struct PoolLookups {
    const std::vector<LoweredTexts>* texts = nullptr;
    const std::vector<char>* recently_used = nullptr;         // the position's path is in the recent set
    const std::vector<std::uint64_t>* usage_counts = nullptr;  // recorded kits that used the path
    // Ascending, exactly the positions recently used or with a count: with it a scan over the
    // pool's families needs neither list at the other positions.
    const std::vector<std::uint32_t>* avoided_positions = nullptr;
    // The family each selection sorts the position into (scoring picker, model candidates).
    const std::vector<std::uint8_t>* scoring_buckets = nullptr;
    const std::vector<std::uint8_t>* candidate_buckets = nullptr;
    // How many of `words` (the vibe's words, repeats counted) the lowered file name and folder hold.
    const std::vector<std::string>* words = nullptr;
    const std::vector<std::uint8_t>* name_word_hits = nullptr;
    const std::vector<std::uint8_t>* folder_word_hits = nullptr;
    const PoolNumbers* numbers = nullptr;
    const ScoringFamilies* scoring_families = nullptr;
    // With the word hits: the scoring picker's scores of a sample neither recently used nor used
    // by any kit.
    const UnusedSampleScores* unused_scores = nullptr;

    // The word hits, when they were counted for exactly these words over `size` positions.
    bool has_word_hits(const std::vector<std::string>& for_words, std::size_t size) const {
        return words && name_word_hits && folder_word_hits && *words == for_words && name_word_hits->size() == size &&
               folder_word_hits->size() == size;
    }
};

}  // namespace tessaloom
