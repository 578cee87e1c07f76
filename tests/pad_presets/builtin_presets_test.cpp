/*
 * Compares the preset list returned by get_builtin_presets() with a hand-written table, in order,
 * since the tests address presets and pads by position. One test walks all presets and pads and
 * checks the fields against fixed rules, another pins selected texts, notes and encoded records,
 * and the last changes one returned list and asks for a second. Nothing is shared between the
 * tests except the constant table, so each asks for its own list.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "base/json.h"
#include "pad_presets/builtin_presets.h"

namespace tessaloom {
namespace {

// Marks a pad that must have no mute group at all. It cannot be 0, because 0 is a real group value
// that the mpc-808-adjacent row expects on most pads.
constexpr int null_group = -1;

struct Expected {
    const char* id;
    const char* name;
    const char* platform;
    std::array<int, 16> mute_groups;  // as served, after completion
};

// Row order is part of the check: row i is compared with preset i, and column n with pad n. In the
// first row column 3 holds 2, so the fourth pad must carry group 2, while column 0 holds -1 and
// must be empty.
const Expected expected_presets[] = {
    {"mpc-standard", "MPC Standalone Standard", "mpc", {-1, -1, -1, 2, 1, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1}},
    {"mpc-808-adjacent", "MPC Live 3 (808 Next to Kick)", "mpc", {0, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}},
    {"fl-fpc-standard", "FL Studio (FPC Standard)", "flstudio",
     {-1, -1, 1, -1, 2, -1, 1, -1, -1, -1, -1, -1, -1, -1, 3, -1}},
    {"logic-dmd-standard", "Logic Pro (Drum Machine Designer)", "logic",
     {-1, -1, -1, -1, -1, 2, 1, -1, 1, -1, 1, -1, -1, 3, -1, -1}},
    {"live-drum-rack", "Ableton Live (Drum Rack)", "live", {-1, 2, -1, -1, 1, 1, 1, -1, -1, -1, -1, -1, 3, -1, -1, -1}},
    {"trap-808-lead", "Modern Trap & 808 Heavy", "universal",
     {-1, 2, -1, -1, 1, 1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1}},
    {"boombap-classic", "Classic Boom Bap Vinyl", "universal",
     {-1, -1, -1, 2, 1, 1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1}},
};

TEST(BuiltinPresets, SevenPresetsInOrderWithSixteenPadsEach) {
    const auto presets = pad_presets::get_builtin_presets();
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(presets.size(), std::size(expected_presets));
    // The lookup is an exact, case-sensitive match, so a preset with a new category or another
    // spelling fails until it is added here.
    const std::set<std::string> categories = {"Kick",       "Snare",  "Clap",  "Bass",  "Hihat",  "Percussion",
                                              "Cymbal",     "Vocal",  "Synth", "Melodic", "FX"};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& preset = presets[i];
        const auto& expected = expected_presets[i];
        // Adds the preset id to failures inside the loop, which would otherwise show only values.
        SCOPED_TRACE(preset.id);
        EXPECT_EQ(preset.id, expected.id);
        EXPECT_EQ(preset.name, expected.name);
        EXPECT_EQ(preset.platform, expected.platform);
        EXPECT_TRUE(preset.is_builtin);
        EXPECT_FALSE(preset.description.empty());
        ASSERT_EQ(preset.slots.size(), 16u);
        for (std::size_t n = 0; n < 16; ++n) {
            const auto& slot = preset.slots[n];
            // Indexes count from 0 but names count from 1, so index 8 goes with "Pad 9".
            EXPECT_EQ(slot.pad_index, n);
            EXPECT_EQ(slot.pad_name, "Pad " + std::to_string(n + 1));
            ASSERT_TRUE(slot.keyword_hint.has_value());
            EXPECT_FALSE(slot.keyword_hint->empty());
            EXPECT_FALSE(slot.play_mode.has_value());
            EXPECT_FALSE(slot.layers.has_value());
            EXPECT_EQ(categories.count(slot.category), 1u) << slot.category;
            const int group = expected.mute_groups[n];
            // An empty group and a group of 0 are different results, so presence is tested before
            // the value is read.
            if (group == null_group) {
                EXPECT_FALSE(slot.mute_group.has_value()) << slot.role;
            } else {
                ASSERT_TRUE(slot.mute_group.has_value()) << slot.role;
                EXPECT_EQ(*slot.mute_group, group) << slot.role;
            }
        }
    }
}

// Pins literal values that the general walk accepts in any form, such as roles, notes and hints.
// Changing a preset's wording on purpose means changing it here too.
TEST(BuiltinPresets, SpotChecksOfTheTables) {
    const auto presets = pad_presets::get_builtin_presets();
    const auto& standard = presets[0].slots;
    EXPECT_EQ(standard[0].role, "Main Foundation Kick");
    EXPECT_EQ(standard[0].gm_note, 36);
    EXPECT_EQ(standard[3].keyword_hint, "808");
    EXPECT_EQ(standard[3].gm_note, 35);
    EXPECT_EQ(presets[0].description,
              "Canonical 16-pad hardware topography (Pad 1 Kick, Pad 2 Snare, Pad 4 808, Pads 5-6 Hats, Pads 13-16 "
              "Stems/FX).");
    EXPECT_EQ(presets[3].slots[8].role, "Pedal / Half Hat (G#1)");
    EXPECT_EQ(presets[3].slots[8].gm_note, 44);
    EXPECT_EQ(presets[4].slots[14].keyword_hint, "melody");
    EXPECT_EQ(presets[5].slots[0].keyword_hint, "punch");
    EXPECT_EQ(presets[5].slots[11].category, "FX");
    EXPECT_EQ(presets[6].slots[15].role, "Vinyl Crackle / Scratch");
    EXPECT_EQ(presets[6].description,
              "Swung Golden Age 90 BPM pocket. Heavy vinyl kick and crack snare, rimshot, shakers, conga slaps, and "
              "upright bass.");

    // Served form: 0 where the table lists it, null where completion found no group.
    EXPECT_EQ(records::encode(presets[1].slots[8]).dump(),
              R"({"pad_index":8,"pad_name":"Pad 9","role":"Low Tom / Sub Perc","category":"Percussion",)"
              R"("keyword_hint":"tom","gm_note":41,"play_mode":null,"layers":null,"mute_group":0})");
    EXPECT_EQ(records::encode(presets[0].slots[0])["mute_group"], nullptr);
}

// Guards against handing out shared storage: edits to one result must not show up in the next.
TEST(BuiltinPresets, EachCallBuildsAnIndependentList) {
    auto first = pad_presets::get_builtin_presets();
    first.erase(first.begin());
    // After the erase the front element is the former second preset, which is why second[1] is
    // checked for its 16 slots below.
    first.front().slots.clear();
    const auto second = pad_presets::get_builtin_presets();
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[0].id, "mpc-standard");
    EXPECT_EQ(second[1].slots.size(), 16u);
}

}  // namespace
}  // namespace tessaloom
