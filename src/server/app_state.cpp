/*
 * Builds the shared managers and offers small helpers over their handles. The recent-samples
 * helpers tolerate a state without that queue, so a partly filled AppState can still be used with
 * them.
 */
#include "server/app_state.h"

#include "db/database_manager.h"
#include "expansion_builder/builder_state.h"
#include "handoff/handoff_manager.h"
#include "llm_client/llm_client.h"
#include "native_midi/native_midi_manager.h"
#include "pad_presets/pad_preset_manager.h"

namespace tessaloom {

// Const because the handle stays the same; the queue it points to is what changes, and copies of
// the state see that change.
void AppState::record_recent_samples(const std::vector<std::string>& paths) const {
    if (recent_samples) recent_samples->record(paths);
}

std::unordered_set<std::string> AppState::get_recent_samples() const {
    return recent_samples ? recent_samples->snapshot() : std::unordered_set<std::string>{};
}

kit_generation::KitManagers AppState::kit_managers() const {
    // Filled by position, so the order must match the fields of KitManagers.
    return {database, llm, pad_preset_manager, recent_samples};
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
