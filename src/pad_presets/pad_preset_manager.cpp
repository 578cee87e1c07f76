/*
 * Answers lookups from a list built on the spot, built-ins first and custom presets after them, so
 * the first match for an id wins. Activating a preset stores only its id; the preset itself is
 * looked up again whenever the active one is asked for, and so reflects the list at that moment.
 * Saving and deleting work on the custom list, and deleting can also put the active id back to the
 * default.
 */
#include "pad_presets/pad_preset_manager.h"

#include <algorithm>

#include "pad_presets/builtin_presets.h"

namespace tessaloom {

namespace {

constexpr std::size_t pads_per_preset = 16;

std::string not_found(const std::string& id) { return "Preset '" + id + "' not found"; }

// The result points into `presets`, so that vector must outlive it; never pass a temporary list.
const PadTopographyPreset* find_by_id(const std::vector<PadTopographyPreset>& presets, const std::string& id) {
    auto it = std::find_if(presets.begin(), presets.end(), [&](const PadTopographyPreset& p) { return p.id == id; });
    return it == presets.end() ? nullptr : &*it;
}

}  // namespace

std::vector<PadTopographyPreset> PadPresetManager::list_all() const {
    std::vector<PadTopographyPreset> all = pad_presets::get_builtin_presets();
    std::lock_guard lock(custom_mutex_);
    all.insert(all.end(), custom_presets_.begin(), custom_presets_.end());
    return all;
}

std::optional<PadTopographyPreset> PadPresetManager::get_by_id(const std::string& id) const {
    const auto all = list_all();
    if (const auto* found = find_by_id(all, id)) return *found;
    return std::nullopt;
}

PadTopographyPreset PadPresetManager::get_active() const {
    std::string id;
    {
        // Released before listing: listing takes the custom lock, which must never be taken
        // while this one is held.
        std::lock_guard lock(active_mutex_);
        id = active_id_;
    }
    auto all = list_all();
    if (const auto* found = find_by_id(all, id)) return *found;
    // Needs a list with at least one built-in, since `front` on an empty vector is undefined.
    return std::move(all.front());
}

Result<PadTopographyPreset> PadPresetManager::set_active(const std::string& id) {
    auto found = get_by_id(id);
    if (!found) return fail(not_found(id));
    // The lookup has already released the custom lock here, so the two locks are never nested in
    // the wrong order.
    std::lock_guard lock(active_mutex_);
    active_id_ = id;
    return std::move(*found);
}

Result<PadTopographyPreset> PadPresetManager::save_custom(PadTopographyPreset preset) {
    if (preset.slots.size() != pads_per_preset) {
        return fail("A Pad Topography Preset must define exactly 16 pad slots.");
    }
    for (const auto& slot : preset.slots) {
        if (slot.pad_index >= pads_per_preset) return fail("Pad index must be 0-15");
    }
    preset.is_builtin = false;
    std::lock_guard lock(custom_mutex_);
    // Removing before appending keeps custom ids unique and moves a re-saved preset to the end:
    // with a, b stored, saving a leaves b, a.
    std::erase_if(custom_presets_, [&](const PadTopographyPreset& p) { return p.id == preset.id; });
    custom_presets_.push_back(preset);
    return preset;
}

Result<std::monostate> PadPresetManager::delete_custom(const std::string& id) {
    const auto builtins = pad_presets::get_builtin_presets();
    const bool builtin_has_id = find_by_id(builtins, id) != nullptr;
    {
        std::lock_guard custom_lock(custom_mutex_);
        const auto removed =
            std::erase_if(custom_presets_, [&](const PadTopographyPreset& p) { return p.id == id; });
        if (removed > 0) {
            // Saving keeps custom ids unique, so after the removal only a built-in can still carry
            // this id; then the active id still names a preset and stays.
            std::lock_guard active_lock(active_mutex_);
            if (active_id_ == id && !builtin_has_id) active_id_ = default_active_preset_id;
            return std::monostate{};
        }
    }
    // Reached only when no custom preset was removed. One that shares a built-in's id is deleted
    // above, and a second call for that id ends here.
    if (builtin_has_id) return fail("Builtin presets cannot be deleted.");
    return fail(not_found(id));
}

}  // namespace tessaloom
