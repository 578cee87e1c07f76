/*
 * Derives a pad's mute group from its category and role when none is stored, and holds the single
 * instantiation of the preset JSON codec that the header declares extern.
 */
#include "pad_presets/pad_preset_records.h"

#include "base/unicode_text.h"

namespace tessaloom {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

std::uint8_t PadSlotDefinition::effective_mute_group() const {
    if (mute_group) return *mute_group;
    const std::string lower_category = unicode::to_lower(category);
    const std::string lower_role = unicode::to_lower(role);
    // Role words count anywhere, also inside longer words ("Chatter" holds "hat").
    if (lower_category == "hihat" || contains(lower_role, "hat")) return 1;
    // The order of the tests decides when several match: a role "Sub Hat" has already returned 1
    // above. Categories must match whole, so "Bassline" alone does not count as bass.
    if (lower_category == "bass" || contains(lower_role, "808") || contains(lower_role, "sub")) return 2;
    if (lower_category == "loop" || lower_category == "vocal" || contains(lower_role, "chop") ||
        contains(lower_role, "chant")) {
        return 3;
    }
    return 0;
}

}  // namespace tessaloom

namespace tessaloom::records {
template Json encode<PadTopographyPreset>(const PadTopographyPreset&);
template Json encode<std::vector<PadTopographyPreset>>(const std::vector<PadTopographyPreset>&);
template Decoded<PadTopographyPreset> decode_json_text<PadTopographyPreset>(std::string_view);
}  // namespace tessaloom::records
