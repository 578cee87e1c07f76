#pragma once
// The engine's shared state: seven shared handles, built once at start-up on the main thread and
// moved into the engine thread. Copying an AppState copies the handles, never the managers.
//
// Threads: every request handler receives its own copy. The recent-samples queue is guarded by
// its own mutex; the managers take their own locks (see their headers).
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit_generation/kit_managers.h"

namespace tessaloom {

class DatabaseManager;
class LlmClient;
class ExpansionBuilderState;
class HandoffManager;
class PadPresetManager;
class NativeMidiManager;

struct AppState {
    std::shared_ptr<DatabaseManager> database;
    std::shared_ptr<LlmClient> llm;
    std::shared_ptr<ExpansionBuilderState> builder_state;
    std::shared_ptr<HandoffManager> handoff_manager;
    std::shared_ptr<PadPresetManager> pad_preset_manager;
    std::shared_ptr<NativeMidiManager> midi_manager;
    std::shared_ptr<RecentSamples> recent_samples;

    // Appends the paths not yet queued (first occurrence wins, queued paths keep their place),
    // then drops the oldest entries beyond 128.
    void record_recent_samples(const std::vector<std::string>& paths) const;
    std::unordered_set<std::string> get_recent_samples() const;

    // The handles a kit job uses (generation, swaps, curation).
    kit_generation::KitManagers kit_managers() const;
};

// Builds every manager in start-up order. Used by the desktop start-up and by route tests.
AppState make_app_state();

}  // namespace tessaloom
