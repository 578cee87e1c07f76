#pragma once
// The managers a kit job uses (generation, the pad and quadrant swaps, the agent's curation),
// as shared handles: the engine copies them out of its state for each request
// (AppState::kit_managers), tests fill in the ones a step needs. A missing handle means no
// library, no language model, no presets or no recent-samples queue.
//
// Threads: copying the struct copies the handles, never the managers; the recent-samples queue
// is guarded by its own mutex, the managers take their own locks (see their headers).
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessaloom {

class DatabaseManager;
class LlmClient;
class PadPresetManager;

// The sounds the engine placed in kits lately, kept in memory so the next kits avoid them.
struct RecentSamples {
    static constexpr std::size_t capacity = 128;
    std::mutex mutex;
    std::deque<std::string> paths;  // oldest at the front

    // Appends the paths not yet queued (first occurrence wins, queued paths keep their place),
    // then drops the oldest entries beyond `capacity`.
    void record(const std::vector<std::string>& new_paths);
    std::unordered_set<std::string> snapshot();
};

}  // namespace tessaloom

namespace tessaloom::kit_generation {

struct KitManagers {
    std::shared_ptr<DatabaseManager> database;
    std::shared_ptr<LlmClient> llm;
    std::shared_ptr<PadPresetManager> pad_preset_manager;
    std::shared_ptr<RecentSamples> recent_samples;

    // RecentSamples::record and snapshot; without a queue nothing is recorded and nothing is recent.
    void record_recent_samples(const std::vector<std::string>& paths) const;
    std::unordered_set<std::string> get_recent_samples() const;
};

}  // namespace tessaloom::kit_generation
