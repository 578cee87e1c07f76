#pragma once
// The user's custom pad layout presets and the id of the active preset, in memory only (the page
// keeps its own copies). Built-ins are never stored here: every operation that needs them takes
// a fresh list from `pad_presets::get_builtin_presets`, and lookups search them first, so a
// custom preset that shares a built-in's id is listed but never found by id.
//
// Threads: one manager lives in AppState and is called from any engine worker at the same time.
//   - `custom_mutex_` guards `custom_presets_`;
//   - `active_mutex_` guards `active_id_`.
// Each lock is held only to copy, compare, remove or append, never across a wait. Only
// `delete_custom` holds both, taking `active_mutex_` inside `custom_mutex_`; nothing takes
// `custom_mutex_` while holding `active_mutex_`. Every preset handed out is an independent copy.
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "pad_presets/pad_preset_records.h"

namespace tessaloom {

inline constexpr const char* default_active_preset_id = "mpc-standard";

class PadPresetManager {
public:
    // No custom presets; "mpc-standard" active.
    PadPresetManager() = default;
    PadPresetManager(const PadPresetManager&) = delete;
    PadPresetManager& operator=(const PadPresetManager&) = delete;

    // The seven built-ins in their order, then the custom presets in the order last saved.
    std::vector<PadTopographyPreset> list_all() const;
    // The first preset of `list_all` with exactly this id.
    std::optional<PadTopographyPreset> get_by_id(const std::string& id) const;
    // The preset in force: the one the active id names, else the first built-in (the active id
    // can come to name nothing when its preset is deleted between a lookup and the store).
    PadTopographyPreset get_active() const;
    // Makes the named preset active and returns it; "Preset '{id}' not found" otherwise.
    Result<PadTopographyPreset> set_active(const std::string& id);
    // Stores the preset (replacing any custom preset of its id, at the end of the list) with
    // `is_builtin` false and returns it as stored. Refuses a preset without exactly 16 slots, or
    // with a slot whose `pad_index` is not 0-15, which kit generation could not place. Never
    // changes the active id.
    Result<PadTopographyPreset> save_custom(PadTopographyPreset preset);
    // Removes the custom preset of this id. When the active id named it and no preset of that id
    // remains (a built-in may share it), "mpc-standard" becomes active again. Refuses a built-in's
    // id ("Builtin presets cannot be deleted.") and an unknown one ("Preset '{id}' not found").
    Result<std::monostate> delete_custom(const std::string& id);

private:
    mutable std::mutex custom_mutex_;
    std::vector<PadTopographyPreset> custom_presets_;  // guarded by custom_mutex_

    mutable std::mutex active_mutex_;
    std::string active_id_ = default_active_preset_id;  // guarded by active_mutex_
};

}  // namespace tessaloom
