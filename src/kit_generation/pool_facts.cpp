#include "kit_generation/pool_facts.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "db/db_result.h"
#include "kit_generation/curation_params.h"
#include "kit_generation/sample_sources.h"
#include "audio_engine/classification.h"
#include "kit_generation/sample_traits.h"
#include "llm_client/llm_client.h"
#include "pad_presets/topography_mapping.h"
#include "unicode_text.h"

namespace tessaloom::kit_generation {

namespace {

// Which pool of which library a kept pool is.
struct PoolKey {
    std::string library;  // the database file
    std::string mode;
    bool include_melodic = false;
    bool include_loops = false;
    std::string kit_type;
    float max_duration = 0.0f;
    bool listed = false;  // every listed sound, read without tags and folders; else the sounds on disk

    bool operator==(const PoolKey&) const = default;
};

struct KeptPool {
    std::uint64_t version = 0;  // the library's sounds version it was built from
    PoolKey key;
    std::shared_ptr<const PreparedPool> pool;
};

using Clock = std::chrono::steady_clock;

struct PoolCache {
    std::mutex mutex;
    std::vector<KeptPool> kept;         // most recently used first; guarded by mutex
    Clock::time_point last_use;         // guarded by mutex
    std::condition_variable used;       // a pool was kept or used
    bool releaser_started = false;      // guarded by mutex
};

// Kept pools are let go once none has been asked for this long: a user making kit after kit
// keeps them, an application left alone gives their memory back.
constexpr std::chrono::seconds idle_release{30};

PoolCache& pool_cache() {
    static PoolCache* cache = new PoolCache;  // never destroyed: workers may use it at exit
    return *cache;
}

// An application has one library and asks it for a pool or two (the generator's, the quick
// build's); tests make many small libraries.
constexpr std::size_t max_kept_pools = 4;

// Frees pools taken out of the cache (outside its lock: a request still holding one keeps it
// until it is done), forgets the library file checks and hands what the pools and the requests
// before them left free in the allocator's arenas (one per worker that built a kit) back to the
// system.
void let_go(std::vector<KeptPool> released) {
    released.clear();
    forget_library_presence();
    ::malloc_trim(0);
}

// Lets go of every kept pool once none has been asked for during `idle_release`, on a thread of
// its own that sleeps until then.
void release_when_idle(PoolCache& cache) {
    std::unique_lock lock(cache.mutex);
    for (;;) {
        if (cache.kept.empty()) {
            cache.used.wait(lock);
            continue;
        }
        const Clock::time_point due = cache.last_use + idle_release;
        if (Clock::now() < due) {
            cache.used.wait_until(lock, due);
            continue;
        }
        std::vector<KeptPool> released;
        released.swap(cache.kept);
        lock.unlock();
        let_go(std::move(released));
        lock.lock();
    }
}

// Notes a use of the cache (its mutex held) and starts the releasing thread once.
void note_use(PoolCache& cache) {
    cache.last_use = Clock::now();
    if (!cache.releaser_started) {
        cache.releaser_started = true;
        std::thread(release_when_idle, std::ref(cache)).detach();
    }
    cache.used.notify_all();
}

// The kept pool for `key` at `version`, moved to the front; null when none.
std::shared_ptr<const PreparedPool> find_kept(PoolCache& cache, const PoolKey& key, std::uint64_t version) {
    for (std::size_t i = 0; i < cache.kept.size(); ++i) {
        if (cache.kept[i].key != key || cache.kept[i].version != version) continue;
        std::rotate(cache.kept.begin(), cache.kept.begin() + static_cast<std::ptrdiff_t>(i),
                    cache.kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return cache.kept.front().pool;
    }
    return nullptr;
}

// Drops the kept pools of `library` made at another version than `version`: every committed
// write moves the version, so they are of no further use.
void drop_other_versions(PoolCache& cache, const std::string& library, std::uint64_t version) {
    std::erase_if(cache.kept, [&](const KeptPool& kept) { return kept.key.library == library && kept.version != version; });
}

// Keeps `pool` for `key` (read at `version`, or dropped when the read has none) in front of
// the others.
void keep(PoolCache& cache, const PoolKey& key, std::optional<std::uint64_t> version,
          std::shared_ptr<const PreparedPool> pool) {
    std::erase_if(cache.kept, [&key](const KeptPool& kept) { return kept.key == key; });
    if (!version) return;
    if (cache.kept.size() >= max_kept_pools) cache.kept.pop_back();
    cache.kept.insert(cache.kept.begin(), KeptPool{*version, key, std::move(pool)});
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

PositionLists::Order PositionLists::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = orders_.find(key);
    return found == orders_.end() ? nullptr : found->second;
}

void PositionLists::keep(const std::string& key, Order order) {
    // A kit asks for a few dozen lists, together about three times the pool; many more means
    // presets of many kinds were used, and the lists are worked out again as needed.
    constexpr std::size_t kept_pools = 16;
    std::lock_guard lock(mutex_);
    if (kept_positions_ + order->size() > kept_pools * pool_size_ + 4096) {
        orders_.clear();
        kept_positions_ = 0;
    }
    kept_positions_ += order->size();
    orders_[key] = std::move(order);
}

PoolFacts make_pool_facts(const std::vector<SampleInfo>& pool) {
    PoolFacts facts;
    facts.texts.reserve(pool.size());
    facts.loop.reserve(pool.size());
    facts.says_clap.reserve(pool.size());
    facts.says_cymbal.reserve(pool.size());
    facts.layer_loop.reserve(pool.size());
    facts.pitch_class.reserve(pool.size());
    facts.category.reserve(pool.size());
    facts.articulation_words.reserve(pool.size());
    facts.sub_words.reserve(pool.size());
    facts.positions_of_path.reserve(pool.size());
    std::unordered_map<std::string, std::uint32_t> category_ids;
    for (std::size_t position = 0; position < pool.size(); ++position) {
        const SampleInfo& sample = pool[position];
        LoweredTexts t = lower_texts(sample);
        // The tests of sample_traits, on the texts lowered once.
        const bool loop = (sample.sample_type && *sample.sample_type == "loop") || t.category == "loop" ||
                          contains(t.name, "loop") || contains(t.name, "stem");
        const std::string perc_type = sample.perc_type ? unicode::to_lower(*sample.perc_type) : std::string();
        facts.loop.push_back(loop ? 1 : 0);
        facts.says_clap.push_back(contains(perc_type, "clap") || contains(t.name, "clap") ? 1 : 0);
        facts.says_cymbal.push_back(contains(perc_type, "cymbal") || contains(t.name, "cymbal") ? 1 : 0);

        facts.layer_loop.push_back((sample.sample_type && *sample.sample_type == "loop") || t.category == "loop" ||
                                           contains(t.name, "loop")
                                       ? 1
                                       : 0);
        if (!is_known_note(sample.note)) {
            facts.pitch_class.push_back(PoolFacts::unknown_note);
        } else if (const auto pitch = audio_engine::note_to_pitch_class(sample.note)) {
            facts.pitch_class.push_back(static_cast<std::int8_t>(*pitch));
        } else {
            facts.pitch_class.push_back(PoolFacts::known_without_pitch_class);
        }
        auto [id, added] = category_ids.try_emplace(t.category, static_cast<std::uint32_t>(category_ids.size()));
        if (added) facts.lowered_categories.push_back(t.category);
        facts.category.push_back(id->second);
        std::array<std::uint8_t, 4> words{};
        for (std::size_t q = 0; q < words.size(); ++q) words[q] = articulation_word_count(q, t.name);
        facts.articulation_words.push_back(words);
        std::uint8_t sub = 0;
        for (std::size_t w = 0; w < layer_sub_words.size(); ++w) {
            if (contains(t.name, layer_sub_words[w])) sub |= static_cast<std::uint8_t>(1u << w);
        }
        facts.sub_words.push_back(sub);
        PoolNumbers& numbers = facts.numbers;
        numbers.duration.push_back(sample.duration);
        numbers.brightness.push_back(sample.brightness);
        numbers.peak_db.push_back(sample.peak_db);
        numbers.pitch_hz.push_back(sample.pitch_hz.value_or(0.0f));
        numbers.pitch_known.push_back(sample.pitch_hz ? 1 : 0);
        numbers.rating.push_back(sample.rating);
        numbers.loop.push_back(loop ? 1 : 0);
        numbers.open_in_name.push_back(contains(t.name, "open") ? 1 : 0);
        const auto raw_pitch = audio_engine::note_to_pitch_class(sample.note);
        numbers.note_pitch.push_back(raw_pitch ? static_cast<std::int8_t>(*raw_pitch) : std::int8_t{-1});
        facts.slot_rules.push_back(pad_presets::slot_category_bits(t.category, t.name, facts.loop.back() != 0,
                                                                  facts.says_clap.back() != 0,
                                                                  facts.says_cymbal.back() != 0));
        facts.scoring_buckets.push_back(scoring_bucket(sample, t));
        facts.candidate_buckets.push_back(LlmClient::candidate_bucket(t.category, t.name));
        facts.texts.push_back(std::move(t));
    }
    for (std::size_t position = 0; position < pool.size(); ++position) {
        facts.positions_of_path[pool[position].filepath].push_back(static_cast<std::uint32_t>(position));
    }
    facts.index = build_pool_index(pool, &facts);
    facts.scoring_families = scoring_families(facts.scoring_buckets, facts.texts);
    facts.position_lists = std::make_shared<PositionLists>(pool.size());
    return facts;
}

std::shared_ptr<const WordHitCounts> PreparedPool::word_hits(const std::vector<std::string>& words) const {
    if (words.size() > 255) return nullptr;
    {
        std::lock_guard lock(mutex_);
        if (last_hits_ && last_hits_->words == words) return last_hits_;
    }
    auto counts = std::make_shared<WordHitCounts>();
    counts->words = words;
    counts->name.reserve(facts.texts.size());
    counts->folder.reserve(facts.texts.size());
    for (const LoweredTexts& t : facts.texts) {
        std::uint8_t in_name = 0;
        std::uint8_t in_folder = 0;
        for (const std::string& word : words) {
            if (contains(t.name, word)) ++in_name;
            if (contains(t.folder, word)) ++in_folder;
        }
        counts->name.push_back(in_name);
        counts->folder.push_back(in_folder);
    }
    counts->unused_scores = unused_candidate_scores(samples, facts.numbers, counts->name, counts->folder);
    std::lock_guard lock(mutex_);
    last_hits_ = counts;
    return counts;
}

std::shared_ptr<const void> PreparedPool::find_kept(std::type_index type) const {
    std::lock_guard lock(mutex_);
    for (const auto& [kept_type, value] : kept_) {
        if (kept_type == type) return value;
    }
    return nullptr;
}

std::shared_ptr<const void> PreparedPool::keep_first(std::type_index type, std::shared_ptr<const void> value) const {
    std::lock_guard lock(mutex_);
    for (const auto& [kept_type, kept_value] : kept_) {
        if (kept_type == type) return kept_value;
    }
    kept_.emplace_back(type, value);
    return value;
}

PoolLookups PreparedPool::lookups(const PoolAvoidance& avoidance, const WordHitCounts* hits) const {
    PoolLookups lookups;
    lookups.texts = &facts.texts;
    lookups.recently_used = &avoidance.recently_used;
    lookups.usage_counts = &avoidance.usage_counts;
    lookups.avoided_positions = &avoidance.avoided;
    lookups.scoring_buckets = &facts.scoring_buckets;
    lookups.numbers = &facts.numbers;
    lookups.candidate_buckets = &facts.candidate_buckets;
    lookups.scoring_families = &facts.scoring_families;
    if (hits) {
        lookups.words = &hits->words;
        lookups.name_word_hits = &hits->name;
        lookups.folder_word_hits = &hits->folder;
        lookups.unused_scores = &hits->unused_scores;
    }
    return lookups;
}

PoolAvoidance look_up_avoidance(const PoolFacts& facts, const UsageCounts& usage, const PathSet& recent) {
    PoolAvoidance avoidance;
    avoidance.recently_used.assign(facts.texts.size(), 0);
    avoidance.usage_counts.assign(facts.texts.size(), 0);
    for (const std::string& path : recent) {
        const auto found = facts.positions_of_path.find(path);
        if (found == facts.positions_of_path.end()) continue;
        for (std::uint32_t position : found->second) {
            avoidance.recently_used[position] = 1;
            avoidance.avoided.push_back(position);
        }
    }
    for (const auto& [path, count] : usage) {
        const auto found = facts.positions_of_path.find(path);
        if (found == facts.positions_of_path.end()) continue;
        for (std::uint32_t position : found->second) {
            avoidance.usage_counts[position] = count;
            if (count != 0) avoidance.avoided.push_back(position);
        }
    }
    std::sort(avoidance.avoided.begin(), avoidance.avoided.end());
    avoidance.avoided.erase(std::unique(avoidance.avoided.begin(), avoidance.avoided.end()), avoidance.avoided.end());
    return avoidance;
}

std::shared_ptr<const PreparedPool> prepare_pool(std::vector<SampleInfo> samples) {
    auto prepared = std::make_shared<PreparedPool>();
    prepared->samples = std::move(samples);
    prepared->facts = make_pool_facts(prepared->samples);
    return prepared;
}

Result<std::shared_ptr<const PreparedPool>> library_generation_pool(const DatabaseManager* database,
                                                                    std::string_view mode, bool include_melodic,
                                                                    bool include_loops, std::string_view kit_type,
                                                                    float max_duration) {
    if (!database) return prepare_pool({});
    const PoolKey key{database->db_path().string(), std::string(mode), include_melodic, include_loops,
                      std::string(kit_type), max_duration, false};
    PoolCache& cache = pool_cache();
    // Held throughout: two requests that both find the pool out of date build it once.
    std::lock_guard lock(cache.mutex);
    note_use(cache);
    const auto version = database->sounds_version();
    // A library that cannot be read (busy past the wait, say) is not an empty one.
    if (!version.ok()) return fail(version.error());
    if (version.value()) {
        drop_other_versions(cache, key.library, *version.value());
        if (auto kept = find_kept(cache, key, *version.value());
            kept && library_files_unchanged(*database, *version.value())) {
            return kept;
        }
    }
    // Only the pool is kept, not the library's list beside it: a library of 50,000 sounds is
    // tens of megabytes, and it is read again only after the library or its files change.
    auto read = database->get_all_sounds_versioned();
    if (!read.ok()) return fail(read.error());
    const std::optional<std::uint64_t> read_version = read.value().version;
    std::vector<SampleInfo> on_disk = keep_files_on_disk(*database, read_version, std::move(read.value().sounds));
    auto pool = prepare_pool(
        filter_pool_by_curation(std::move(on_disk), mode, include_melodic, include_loops, kit_type, max_duration));
    keep(cache, key, read_version, pool);
    return std::shared_ptr<const PreparedPool>(std::move(pool));
}

Result<std::shared_ptr<const PreparedPool>> listed_library_pool(const DatabaseManager& database, std::string_view mode,
                                                                bool include_melodic, bool include_loops,
                                                                std::string_view kit_type, float max_duration) {
    using Fields = DatabaseManager::SoundFields;
    const PoolKey key{database.db_path().string(), std::string(mode), include_melodic, include_loops,
                      std::string(kit_type), max_duration, true};
    PoolCache& cache = pool_cache();
    std::lock_guard lock(cache.mutex);
    note_use(cache);
    const auto version = database.sounds_version();
    // A busy library answers as the plain listing would after its own wait; other failures get
    // the plain listing's own answer below.
    if (!version.ok() && version.error() == library_busy_message) return fail(version.error());
    if (version.ok() && version.value()) {
        drop_other_versions(cache, key.library, *version.value());
        if (auto kept = find_kept(cache, key, *version.value())) return kept;
    }
    auto read = version.ok() ? database.get_all_sounds_versioned(Fields::without_tags_and_folder)
                             : Result<DatabaseManager::VersionedSounds>(fail(version.error()));
    if (!read.ok()) {
        // The plain listing's own answer: its failure text, or the rows it reads after all.
        auto listed = database.get_all_sounds();
        if (!listed.ok()) return fail(listed.error());
        return prepare_pool(filter_pool_by_curation(std::move(listed.value()), mode, include_melodic, include_loops,
                                                    kit_type, max_duration));
    }
    auto pool = prepare_pool(filter_pool_by_curation(std::move(read.value().sounds), mode, include_melodic,
                                                     include_loops, kit_type, max_duration));
    keep(cache, key, read.value().version, pool);
    return pool;
}

void release_kept_pools() {
    PoolCache& cache = pool_cache();
    std::vector<KeptPool> released;
    {
        std::lock_guard lock(cache.mutex);
        released.swap(cache.kept);
    }
    let_go(std::move(released));
}

}  // namespace tessaloom::kit_generation
