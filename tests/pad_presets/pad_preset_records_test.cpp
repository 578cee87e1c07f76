/*
 * Pins how pad presets are written to and read from JSON, and how a slot without a listed mute
 * group gets one. Two helpers build JSON text around a small fragment, so each case shows just the
 * part it is about. Encoding is compared as exact text, which fixes the field order as well as the
 * values. Decoding is checked through ok(), the decoded fields and, for refusals, a table of
 * bodies.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "pad_presets/pad_preset_records.h"

namespace tessaloom {
namespace {

// The extra text lands right before the closing brace, so it must be empty or start with a comma.
// The slot already has a gm_note, so a case that needs another note has to write its slot out in
// full.
std::string slot_json(const std::string& extra) {
    return R"({"pad_index":0,"pad_name":"Pad 1","role":"Kick","category":"Kick","gm_note":36)" + extra + "}";
}

// Takes the inside of the slots array: several slots are joined with commas by the caller, and an
// empty string gives an empty array.
std::string preset_json(const std::string& slots) {
    return R"({"id":"x","name":"X","platform":"mpc","description":"d","is_builtin":false,"slots":[)" + slots + "]}";
}

// Unset optionals must appear as null and not be left out. The layer half also fixes the defaults
// of a fresh layer: velocities 0 to 127, and active.
TEST(PadPresetRecords, EmptyOptionalsAreWrittenAsNullInFieldOrder) {
    PadSlotDefinition slot;
    slot.pad_name = "Pad 1";
    slot.role = "Main Kick";
    slot.category = "Kick";
    slot.gm_note = 36;
    EXPECT_EQ(records::encode(slot).dump(),
              R"({"pad_index":0,"pad_name":"Pad 1","role":"Main Kick","category":"Kick","keyword_hint":null,)"
              R"("gm_note":36,"play_mode":null,"layers":null,"mute_group":null})");

    PadLayerDefinition layer;
    layer.role = "Ghost";
    layer.category = "Snare";
    EXPECT_EQ(records::encode(layer).dump(),
              R"({"layer_index":0,"role":"Ghost","category":"Snare","keyword_hint":null,"vel_start":0,)"
              R"("vel_end":127,"active":true})");
}

TEST(PadPresetRecords, ReadingAppliesDefaultsAndKeepsWhatItIsGiven) {
    // Leaves out the velocities and the active flag so that the reader has to supply them. The
    // index of 2 on the only layer is accepted as it is.
    const std::string layer = R"({"layer_index":2,"role":"Ghost","category":"Snare"})";
    auto decoded = records::decode_json_text<PadTopographyPreset>(
        preset_json(slot_json(R"(,"layers":[)" + layer + R"(],"mute_group":null,"unknown":[1,2])")));
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const auto& slot = decoded.value->slots.at(0);
    ASSERT_TRUE(slot.layers.has_value());
    EXPECT_EQ(slot.layers->at(0).vel_start, 0);
    EXPECT_EQ(slot.layers->at(0).vel_end, 127);
    EXPECT_TRUE(slot.layers->at(0).active);
    EXPECT_FALSE(slot.mute_group.has_value());
    EXPECT_FALSE(slot.keyword_hint.has_value());

    // A reversed or oversized velocity range is stored as given; only the width is checked.
    auto reversed = records::decode_json_text<PadLayerDefinition>(
        R"({"layer_index":0,"role":"r","category":"c","vel_start":200,"vel_end":3})");
    ASSERT_TRUE(reversed.ok());
    // 200 lies above the default upper end of 127 and above the given vel_end of 3, yet it comes
    // back unchanged.
    EXPECT_EQ(reversed.value->vel_start, 200);

    // The slot count and the pad indexes are the save operation's business, not the reader's.
    auto fifteen = records::decode_json_text<PadTopographyPreset>(
        preset_json(slot_json("") + "," + slot_json("")));
    EXPECT_TRUE(fifteen.ok());
}

// The limit for notes and groups is what fits in eight bits: 200 passes although MIDI notes end at
// 127, while 256, 300 and -1 fail, as does the fraction 36.5. Optional fields may be null, but
// vel_end and active may not, even though leaving them out is fine. A repeated key, a missing
// is_builtin or a string in its place also refuses the whole preset.
TEST(PadPresetRecords, RefusesBadValues) {
    struct Case {
        std::string body;
        bool accepted;
    };
    const Case cases[] = {
        {preset_json(slot_json(R"(,"gm_note_x":1)")), true},
        {preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c","gm_note":200})"), true},
        {preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c","gm_note":300})"), false},
        {preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c","gm_note":-1})"), false},
        {preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c","gm_note":36.5})"), false},
        {preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c"})"), false},
        {preset_json(slot_json(R"(,"mute_group":256)")), false},
        {preset_json(slot_json(R"(,"layers":[{"layer_index":0,"role":"r","category":"c","vel_end":null}])")), false},
        {preset_json(slot_json(R"(,"layers":[{"layer_index":0,"role":"r","category":"c","active":null}])")), false},
        {R"({"id":"x","id":"y","name":"X","platform":"mpc","description":"d","is_builtin":false,"slots":[]})", false},
        {R"({"id":"x","name":"X","platform":"mpc","description":"d","slots":[]})", false},
        {R"({"id":"x","name":"X","platform":"mpc","description":"d","is_builtin":"no","slots":[]})", false},
    };
    for (const auto& c : cases) {
        auto decoded = records::decode_json_text<PadTopographyPreset>(c.body);
        EXPECT_EQ(decoded.ok(), c.accepted) << c.body << " -> " << decoded.message;
    }
    auto high_note = records::decode_json_text<PadTopographyPreset>(
        preset_json(R"({"pad_index":0,"pad_name":"P","role":"r","category":"c","gm_note":200})"));
    ASSERT_TRUE(high_note.ok());
    // Checks that a note above 127 survives the round trip without being clamped or turned
    // negative.
    EXPECT_EQ(records::encode(*high_note.value)["slots"][0]["gm_note"], 200);
}

// A listed group wins; otherwise the category and then words in the role decide, ignoring case,
// and 0 is the answer when nothing matches. "Low Tom / Sub Perc" gives 2 through "sub", while
// "Shaker / Tambourine" matches nothing and gives 0.
TEST(PadPresetRecords, EffectiveMuteGroup) {
    struct Case {
        std::string category;
        std::string role;
        std::optional<std::uint8_t> listed;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"Percussion", "Shaker / Tambourine", std::nullopt, 0},
        {"Percussion", "Low Tom / Sub Perc", std::nullopt, 2},
        {"hIhAt", "Anything", std::nullopt, 1},
        {"LOOP", "Anything", std::nullopt, 3},
        {"Vocal", "Vocal Chant / Hey!", std::nullopt, 3},
        {"Percussion", "Vocal Chant / Hey!", std::nullopt, 3},
        {"Percussion", "Sub Hat", std::nullopt, 1},       // order decides: hat before sub
        {"Bass", "Chopped Bass", std::nullopt, 2},        // bass before chop
        {"Percussion", "Chatter", std::nullopt, 1},       // "hat" inside a longer word
        {"Hihat", "Closed Hat", std::uint8_t{0}, 0},      // a listed 0 stays
        {"Kick", "Kick", std::uint8_t{5}, 5},
        {"Hihats", "Perc", std::nullopt, 0},              // categories compare whole
        {"Percussion", "ÜBER-SUB", std::nullopt, 2},      // full Unicode lower-casing
    };
    for (const auto& c : cases) {
        PadSlotDefinition slot;
        slot.category = c.category;
        slot.role = c.role;
        slot.mute_group = c.listed;
        EXPECT_EQ(slot.effective_mute_group(), c.expected) << c.category << " / " << c.role;
        // Working out the group must not store it, so a slot that had none still encodes as null
        // afterwards.
        EXPECT_EQ(slot.mute_group, c.listed);
    }
}

}  // namespace
}  // namespace tessaloom
