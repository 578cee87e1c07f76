#pragma once
// What the kit pickers read of every pool sample, worked out once per pool: the lower-cased
// texts, the loop, clap and cymbal tests and the category index of the layering. The pickers
// take it beside the pool they were given; without it they work it out themselves, with the same
// results. A library pool and its facts are kept between requests until the library changes, so
// making one kit after another from a large library does not rebuild them every time: the pool
// is kept with the library's sounds version (DatabaseManager::sounds_version) and rebuilt when
// that version, a file of the library (keep_files_on_disk, for the generator's pool) or the
// arguments change; all kept pools go once no kit has asked for one during half a minute.
//
// Threads: a PreparedPool is never changed once made (what `kept` adds is made once and then
// only read) and may be read by many requests at once.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/database_manager.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/scoring_picker.h"
#include "lowered_texts.h"
#include "result.h"
#include "sample_info.h"

namespace tessaloom::kit_generation {

// Lists of pool positions worked out the first time a kit asks for them and kept with the pool,
// so later kits visit only the positions of the list: the pool positions of one layer search (an
// index entry or the whole pool, for one quadrant, sub keyword and hint) in the order the
// layering ranks them, by score with equal scores in pool order; the positions that fit one
// preset slot.
class PositionLists {
public:
    using Order = std::shared_ptr<const std::vector<std::uint32_t>>;

    explicit PositionLists(std::size_t pool_size) : pool_size_(pool_size) {}

    Order find(const std::string& key) const;
    // Keeps `order` under `key`; once the kept lists hold many times the pool's positions, they
    // are let go.
    void keep(const std::string& key, Order order);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Order> orders_;  // guarded by mutex_
    std::size_t kept_positions_ = 0;                 // guarded by mutex_
    std::size_t pool_size_;
};

struct PoolFacts {
    std::vector<LoweredTexts> texts;  // per pool position
    std::vector<char> loop;           // is_loop_sample
    std::vector<char> says_clap;      // sample_says_clap
    std::vector<char> says_cymbal;    // sample_says_cymbal
    PoolIndex index;                  // build_pool_index

    // For the layering, per pool position:
    std::vector<char> layer_loop;                    // the layering's narrower loop test
    std::vector<std::int8_t> pitch_class;            // 0-11; unknown_note; known_without_pitch_class
    std::vector<std::uint32_t> category;             // index into lowered_categories
    std::vector<std::string> lowered_categories;     // each distinct lower-cased category once
    std::vector<std::array<std::uint8_t, 4>> articulation_words;  // per quadrant: its words in the name
    std::vector<std::uint8_t> sub_words;             // bit i: the name holds layer_sub_words[i]
    // Positions of each file path (the same path may stand at several positions).
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> positions_of_path;
    // The family of each position for the scoring picker and for the model's candidates.
    std::vector<std::uint8_t> scoring_buckets;
    std::vector<std::uint8_t> candidate_buckets;
    PoolNumbers numbers;
    std::vector<std::uint16_t> slot_rules;  // pad_presets::slot_category_bits
    // The scoring picker's families as position lists (pool order), its "other" family split by
    // melodic words in the name.
    ScoringFamilies scoring_families;
    std::shared_ptr<PositionLists> position_lists;  // shared by copies of these facts

    static constexpr std::int8_t unknown_note = -1;
    static constexpr std::int8_t known_without_pitch_class = -2;
};

// The sub keywords of map_category_to_pool_key, in the bit order of PoolFacts::sub_words.
inline constexpr std::array<std::string_view, 8> layer_sub_words = {"clap",  "open", "closed", "shaker",
                                                                    "tom",   "crash", "ride",  "fx"};

PoolFacts make_pool_facts(const std::vector<SampleInfo>& pool);

// The recent-use flag and usage count of every pool position, found from the (short) avoidance
// lists through the pool's path positions rather than by looking up every pool path.
struct PoolAvoidance {
    std::vector<char> recently_used;
    std::vector<std::uint64_t> usage_counts;
    std::vector<std::uint32_t> avoided;  // ascending: the positions with the flag or a count set
};
PoolAvoidance look_up_avoidance(const PoolFacts& facts, const UsageCounts& usage, const PathSet& recent);

// How many of `words` each position's lowered file name and folder hold (repeats counted).
struct WordHitCounts {
    std::vector<std::string> words;
    std::vector<std::uint8_t> name;
    std::vector<std::uint8_t> folder;
    UnusedSampleScores unused_scores;  // unused_candidate_scores of these counts
};

struct PreparedPool {
    std::vector<SampleInfo> samples;
    PoolFacts facts;

    // The counts for `words`, kept for the last words asked (a user makes kit after kit in one
    // direction); none for a list too long to count in a byte.
    std::shared_ptr<const WordHitCounts> word_hits(const std::vector<std::string>& words) const;

    // Everything above as the selections take it, for the given avoidance and word counts.
    PoolLookups lookups(const PoolAvoidance& avoidance, const WordHitCounts* hits) const;

    // Something another module works out once from the pool and keeps with it (the automatic
    // kit's sound groups): `make()` runs on the first call for T, later calls get its result.
    template <class T, class Make>
    std::shared_ptr<const T> kept(Make make) const {
        if (auto found = find_kept(typeid(T))) return std::static_pointer_cast<const T>(found);
        std::shared_ptr<const T> made = std::make_shared<const T>(make());
        return std::static_pointer_cast<const T>(keep_first(typeid(T), made));
    }

private:
    std::shared_ptr<const void> find_kept(std::type_index type) const;
    // The value kept for `type`: `value`, unless another call kept one first.
    std::shared_ptr<const void> keep_first(std::type_index type, std::shared_ptr<const void> value) const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const WordHitCounts> last_hits_;  // guarded by mutex_
    mutable std::vector<std::pair<std::type_index, std::shared_ptr<const void>>> kept_;  // guarded by mutex_
};

std::shared_ptr<const PreparedPool> prepare_pool(std::vector<SampleInfo> samples);

// Library pools are kept by library file and arguments (at most four in all) with the sounds'
// version they were read at, and dropped when the version moves (any committed write, except a
// kit-history record made through the manager) and when no pool has been asked for during half a
// minute; then the memory the allocator holds free is given back to the system as well.

// The curation pool of the library's sounds on disk (filter_pool_by_curation with these
// arguments), with its facts; the same pool object while neither the library, its files nor the
// arguments change. No database gives an empty pool; a library that cannot be read (a busy
// database among others) gives the database's failure, never an empty pool.
Result<std::shared_ptr<const PreparedPool>> library_generation_pool(const DatabaseManager* database,
                                                                    std::string_view mode, bool include_melodic,
                                                                    bool include_loops, std::string_view kit_type,
                                                                    float max_duration);

// The curation pool of every listed library sound (get_all_sounds, whether or not its file is
// there: the automatic kit tests each pick's file itself), read without tags and folders, which
// its pickers never read (DatabaseManager::SoundFields), with its facts; the same pool object
// while neither the library nor the arguments change. The database's failure text on a failure;
// an empty pool for an empty library.
Result<std::shared_ptr<const PreparedPool>> listed_library_pool(const DatabaseManager& database, std::string_view mode,
                                                                bool include_melodic, bool include_loops,
                                                                std::string_view kit_type, float max_duration);

// Lets go of every kept pool and of the library file checks now (what the idle release does).
void release_kept_pools();

}  // namespace tessaloom::kit_generation
