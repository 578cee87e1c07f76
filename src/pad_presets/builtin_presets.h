#pragma once
// The seven built-in pad layouts, the fixed vocabulary of layouts for a user who never edits one.
#include <vector>

#include "pad_presets/pad_preset_records.h"

namespace tessaloom::pad_presets {

// The built-ins in their fixed order, "mpc-standard" first. Every call builds a new list that
// belongs to the caller. Slots without a listed mute group carry the group that
// `effective_mute_group` finds, or none when it finds 0. No shared state; safe on any thread.
std::vector<PadTopographyPreset> get_builtin_presets();

}  // namespace tessaloom::pad_presets
