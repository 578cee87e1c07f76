#include "server/app_state.h"

#include <algorithm>

#include "db/database_manager.h"
#include "expansion_builder/builder_state.h"
#include "handoff/handoff_manager.h"
#include "llm_client/llm_client.h"
#include "native_midi/native_midi_manager.h"
#include "pad_presets/pad_preset_manager.h"

namespace tessaloom {

void AppState::record_recent_samples(const std::vector<std::string>& paths) const {
    if (!recent_samples) return;
    std::lock_guard lock(recent_samples->mutex);
    auto& queue = recent_samples->paths;
    for (const auto& path : paths) {
        if (std::find(queue.begin(), queue.end(), path) == queue.end()) queue.push_back(path);
    }
    while (queue.size() > RecentSamples::capacity) queue.pop_front();
}

std::unordered_set<std::string> AppState::get_recent_samples() const {
    if (!recent_samples) return {};
    std::lock_guard lock(recent_samples->mutex);
    return {recent_samples->paths.begin(), recent_samples->paths.end()};
}

AppState make_app_state() {
    AppState state;
    state.database = std::make_shared<DatabaseManager>(DatabaseManager::create_default());
    state.llm = std::make_shared<LlmClient>();
    state.builder_state = std::make_shared<ExpansionBuilderState>();
    state.handoff_manager = std::make_shared<HandoffManager>();
    state.pad_preset_manager = std::make_shared<PadPresetManager>();
    state.midi_manager = std::make_shared<NativeMidiManager>();
    state.recent_samples = std::make_shared<RecentSamples>();
    return state;
}

}  // namespace tessaloom
