/*
 * Pins the preset table behind `get_preset_by_vibe`: the list and order of names, the fallback for
 * unknown text, and a few values. Most tests walk `vibe_names()`, so a name added there is checked
 * against its preset without further edits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_enhancer/enhancer_params.h"

namespace tessaloom::enhancer {
namespace {

TEST(VibePresets, EightNamesInListOrder) {
    const std::vector<std::string_view> expected{"Modern Trap", "Lo-fi", "Warm R&B",
                                                 "Gritty Hip-Hop", "Afrobeat", "Dark",
                                                 "Pop", "Club"};
    EXPECT_EQ(std::vector<std::string_view>(vibe_names().begin(), vibe_names().end()), expected);
}

TEST(VibePresets, EachNameGivesItsOwnPresetWithItsCanonicalName) {
    for (std::string_view vibe : vibe_names()) {
        EXPECT_EQ(get_preset_by_vibe(vibe).vibe_name, vibe);
    }
}

TEST(VibePresets, OtherTextsFallBackToModernTrap) {
    const EnhancerParams trap = get_preset_by_vibe("Modern Trap");
    // Near misses in case, spacing or wording must not match. "Club " with a trailing space gives
    // the whole Modern Trap preset, not just its name.
    for (std::string_view text : {"club", "Club ", " Club", "Trap", "", "LO-FI", "Lo-Fi"}) {
        const EnhancerParams preset = get_preset_by_vibe(text);
        EXPECT_EQ(preset.vibe_name, "Modern Trap") << text;
        EXPECT_EQ(preset, trap) << text;
    }
}

TEST(VibePresets, OnlyLoFiWobblesOnlyClubGuardsTheSubAndOnlyDarkRaisesSustain) {
    for (std::string_view vibe : vibe_names()) {
        const EnhancerParams preset = get_preset_by_vibe(vibe);
        // The limit is 0.05 rather than zero, so other presets may carry a small wobble and still
        // pass; Lo-fi has 0.2.
        EXPECT_EQ(preset.wow_flutter > 0.05f, vibe == "Lo-fi") << vibe;
        EXPECT_EQ(preset.strict_mono_sub, vibe == "Club") << vibe;
        EXPECT_EQ(preset.transient_sustain_db > 0.0f, vibe == "Dark") << vibe;
    }
}

TEST(VibePresets, SpotValuesFromTheTable) {
    const EnhancerParams lofi = get_preset_by_vibe("Lo-fi");
    // Exact comparison works because table and literal are both `float`, so a value such as 0.2f
    // rounds the same way on both sides.
    EXPECT_EQ(lofi.lowpass_freq, 8500.0f);
    EXPECT_EQ(lofi.clipper_threshold, -0.8f);
    EXPECT_EQ(lofi.wow_flutter, 0.2f);
    EXPECT_EQ(lofi.harshness_freq, 3200.0f);
    const EnhancerParams club = get_preset_by_vibe("Club");
    EXPECT_EQ(club.eq_200hz, -2.5f);
    EXPECT_EQ(club.comp_attack_ms, 6.0f);
    EXPECT_EQ(club.presence_boost_db, 2.5f);
    EXPECT_EQ(club.mud_q, 1.4f);
    const EnhancerParams dark = get_preset_by_vibe("Dark");
    EXPECT_EQ(dark.presence_boost_hz, 3500.0f);
    EXPECT_EQ(dark.comp_release_ms, 160.0f);
}

}  // namespace
}  // namespace tessaloom::enhancer
