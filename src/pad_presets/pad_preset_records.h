#pragma once
// Pad layout presets ("Pad Topography Presets"): what kind of sound belongs on each of a kit's 16
// pads. The engine and the page exchange them as JSON in exactly this form, every field always
// written (an empty optional as null). Plain values: copying a preset copies every slot and layer.
//
// Nothing here checks ranges: velocities, `gm_note` (0-255) and `pad_index` are read as given. The
// preset manager refuses a `pad_index` of 16 or more when a preset is saved, and the pad mapping
// passes such a slot over, so a stored preset can never make kit generation fail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom {

// One layer of a pad (one quadrant of a 64-zone pad, by position in the slot's list).
struct PadLayerDefinition {
    std::uint64_t layer_index = 0;
    std::string role;
    std::string category;
    std::optional<std::string> keyword_hint;
    std::uint8_t vel_start = 0;
    std::uint8_t vel_end = 127;
    bool active = true;

    bool operator==(const PadLayerDefinition&) const = default;

    static auto fields() {
        using Self = PadLayerDefinition;
        return records::record<Self>(
            "PadLayerDefinition", records::field("layer_index", &Self::layer_index),
            records::field("role", &Self::role), records::field("category", &Self::category),
            records::optional_field("keyword_hint", &Self::keyword_hint),
            records::default_field("vel_start", &Self::vel_start, std::uint8_t{0}),
            records::default_field("vel_end", &Self::vel_end, std::uint8_t{127}),
            records::default_field("active", &Self::active, true));
    }
};

// One pad of a preset.
struct PadSlotDefinition {
    std::uint64_t pad_index = 0;  // counted from 0
    std::string pad_name;
    std::string role;
    std::string category;
    std::optional<std::string> keyword_hint;
    std::uint8_t gm_note = 0;
    std::optional<std::string> play_mode;  // kept for the page; the engine gives it no meaning
    std::optional<std::vector<PadLayerDefinition>> layers;
    std::optional<std::uint8_t> mute_group;  // empty and 0 both mean "no group"

    bool operator==(const PadSlotDefinition&) const = default;

    // The mute group in force: the stored value when there is one (0 included); otherwise 1 for
    // hi-hats, 2 for bass, 808 and sub sounds, 3 for loops, vocals, chops and chants, else 0.
    std::uint8_t effective_mute_group() const;

    static auto fields() {
        using Self = PadSlotDefinition;
        return records::record<Self>(
            "PadSlotDefinition", records::field("pad_index", &Self::pad_index),
            records::field("pad_name", &Self::pad_name), records::field("role", &Self::role),
            records::field("category", &Self::category),
            records::optional_field("keyword_hint", &Self::keyword_hint),
            records::field("gm_note", &Self::gm_note), records::optional_field("play_mode", &Self::play_mode),
            records::optional_field("layers", &Self::layers),
            records::optional_field("mute_group", &Self::mute_group));
    }
};

struct PadTopographyPreset {
    std::string id;  // compared whole and case-sensitively
    std::string name;
    std::string platform;  // "mpc", "flstudio", "logic", "live", "universal" for the built-ins
    std::string description;
    bool is_builtin = false;
    std::vector<PadSlotDefinition> slots;  // list order; a stored preset has exactly 16

    bool operator==(const PadTopographyPreset&) const = default;

    static auto fields() {
        using Self = PadTopographyPreset;
        return records::record<Self>(
            "PadTopographyPreset", records::field("id", &Self::id), records::field("name", &Self::name),
            records::field("platform", &Self::platform), records::field("description", &Self::description),
            records::field("is_builtin", &Self::is_builtin), records::field("slots", &Self::slots));
    }
};

}  // namespace tessaloom

namespace tessaloom::records {
extern template Json encode<PadTopographyPreset>(const PadTopographyPreset&);
extern template Json encode<std::vector<PadTopographyPreset>>(const std::vector<PadTopographyPreset>&);
extern template Decoded<PadTopographyPreset> decode_json_text<PadTopographyPreset>(std::string_view);
}  // namespace tessaloom::records
