#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "kit_generation/topography_mapping.h"
#include "pad_presets/builtin_presets.h"

namespace tessaloom {
namespace {

using kit_generation::apply_topography_preset;
using kit_generation::sample_fits_slot;

SampleInfo sound(const std::string& filename, const std::string& category, float duration = 0.3f) {
    SampleInfo s;
    s.filepath = "/lib/" + filename;
    s.filename = filename;
    s.category_heuristic = category;
    s.duration = duration;
    return s;
}

SampleInfo with_perc_type(SampleInfo s, const std::string& perc_type) {
    s.perc_type = perc_type;
    return s;
}

SampleInfo as_loop(SampleInfo s) {
    s.sample_type = "loop";
    return s;
}

PadSlotDefinition slot(const std::string& category, std::optional<std::string> hint = std::nullopt,
                       std::uint64_t pad = 0) {
    PadSlotDefinition d;
    d.pad_index = pad;
    d.pad_name = "Pad " + std::to_string(pad + 1);
    d.category = category;
    d.keyword_hint = std::move(hint);
    return d;
}

// Sixteen slots of one category unless given otherwise.
PadTopographyPreset preset_of(std::vector<PadSlotDefinition> slots) {
    PadTopographyPreset p;
    p.id = "test";
    p.slots = std::move(slots);
    return p;
}

std::vector<std::string> paths(const std::vector<SampleInfo>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.filepath);
    return out;
}

TEST(SlotFit, CategoryAndKeywordRules) {
    struct Case {
        SampleInfo sample;
        PadSlotDefinition slot;
        bool fits;
    };
    const Case cases[] = {
        {sound("bd_01.wav", "Perc"), slot("Kick"), true},
        {sound("thump.wav", "Kick Bass"), slot("Kick"), false},
        {sound("kick_808.wav", "Kick"), slot("Kick"), false},
        {sound("kick_snare_layer.wav", "Kick"), slot("Kick"), false},
        {sound("kick_loop.wav", "Kick"), slot("Kick"), false},
        {as_loop(sound("kick.wav", "Kick")), slot("kick"), false},
        {sound("kick_stem.wav", "Kick"), slot("KICK"), false},
        {sound("808_C.wav", "Bass"), slot("Bass"), true},
        {as_loop(sound("808_C.wav", "Bass")), slot("Bass"), true},
        {sound("sub_kick.wav", "Kick"), slot("Bass"), false},
        {sound("snare_01.wav", "Snare"), slot("Snare"), true},
        {sound("sd_crack.wav", "Perc"), slot("Snare"), true},
        {sound("snare_loop.wav", "Snare"), slot("Snare"), false},
        {sound("cp_01.wav", "Snare"), slot("Clap"), true},
        {sound("finger_snap.wav", "Percussion"), slot("Clap"), true},
        {sound("snare_01.wav", "Snare"), slot("Clap"), false},
        {as_loop(sound("clap.wav", "Snare")), slot("Clap"), false},
        {sound("tops_loop.wav", "Loop"), slot("Percussion"), false},
        {sound("percussion_tops_loop.wav", "Loop"), slot("Vocal"), false},
        {sound("vox_loop.wav", "Loop"), slot("Vocal"), true},
        {sound("chord_loop.wav", "Loop"), slot("Melodic"), true},
        {sound("keys_stem.wav", "Loop"), slot("Synth"), true},
        {sound("riser_loop.wav", "Loop"), slot("FX"), true},
        {sound("anything_loop.wav", "Loop"), slot("any"), true},
        {sound("tom_loop.wav", "Loop"), slot("Tom"), true},
        {sound("conga_hit.wav", "Percussion"), slot("Conga"), true},
        {sound("bongo.wav", "Percussion"), slot("Conga"), false},
        {sound("anything.wav", "Percussion"), slot(""), true},
        // Hi-hat length hints.
        {sound("hat_a.wav", "Hihat", 0.5f), slot("Hihat", "closed"), false},
        {sound("open_hat.wav", "Hihat", 0.3f), slot("Hihat", "closed"), false},
        {sound("hat_b.wav", "Hihat", 0.3f), slot("Hihat", "closed"), true},
        {sound("hat_b.wav", "Hihat", 0.45f), slot("Hihat", "CLOSED"), true},
        {sound("hat_c.wav", "Hihat", 0.26f), slot("Hihat", "open"), true},
        {sound("hat_d.wav", "Hihat", 0.2f), slot("Hihat", "open"), false},
        {sound("open_hh_.wav", "Perc", 0.2f), slot("Hihat", "open"), true},
        {sound("sub.wav", "Bass"), slot("Bass", "808"), true},
        {sound("hat_e.wav", "Hihat", 5.0f), slot("Hihat", ""), true},
        // The library files claps under "Snare" and cymbals under "Hihat": recognised by their
        // percussion type or file name.
        {with_perc_type(sound("hand_slap.wav", "Snare"), "Clap"), slot("Clap"), true},
        {sound("big_cymbal_swell.wav", "Hihat", 3.0f), slot("Cymbal"), true},
        {with_perc_type(sound("swell.wav", "Hihat", 3.0f), "Cymbal"), slot("Cymbal"), true},
        {sound("crash_01.wav", "Hihat", 3.0f), slot("Cymbal"), true},
        {sound("closed_hat.wav", "Hihat"), slot("Cymbal"), false},
        {sound("cymbal_loop.wav", "Hihat"), slot("Cymbal"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sample_fits_slot(c.sample, c.slot), c.fits)
            << c.sample.filename << " (" << c.sample.category_heuristic << ") in " << c.slot.category << "/"
            << c.slot.keyword_hint.value_or("-");
    }
}

// A sound made for a slot, filed the way library inspection files it.
SampleInfo sound_for_slot(const PadSlotDefinition& s, std::size_t n) {
    const std::string category = s.category;
    std::string library_category = category;
    if (category == "Clap") library_category = "Snare";
    if (category == "Cymbal") library_category = "Hihat";
    if (category == "Melodic") library_category = "Synth";
    if (category == "FX") library_category = "Percussion";
    const std::string hint = s.keyword_hint.value_or("");
    float duration = 0.3f;
    if (hint == "open") duration = 0.9f;
    if (category == "Cymbal" || category == "FX" || category == "Melodic") duration = 2.5f;
    SampleInfo made = sound(unicode::to_lower(category) + "_" + hint + "_" + std::to_string(n) + ".wav",
                            library_category, duration);
    if (category == "Clap") made.perc_type = "Clap";
    return made;
}

// A library with a few sounds of every kind, none of them made for a particular layout.
std::vector<SampleInfo> general_library() {
    return {
        sound("kick_punchy.wav", "Kick"),          sound("kick_round.wav", "Kick"),
        sound("snare_crack.wav", "Snare"),         sound("rimshot_dry.wav", "Snare"),
        sound("clap_wide.wav", "Snare"),           with_perc_type(sound("handclap_2.wav", "Snare"), "Clap"),
        sound("808_long_F.wav", "Bass", 1.8f),     sound("sub_boom.wav", "Bass", 1.2f),
        sound("hat_closed_tight.wav", "Hihat", 0.1f), sound("hat_open_wash.wav", "Hihat", 0.9f),
        sound("crash_cymbal.wav", "Hihat", 3.0f),  sound("ride_bell.wav", "Hihat", 2.4f),
        sound("shaker_16th.wav", "Percussion"),    sound("conga_low.wav", "Percussion"),
        sound("tom_floor.wav", "Percussion"),      sound("cowbell.wav", "Percussion"),
        sound("vocal_hey.wav", "Vocal"),           sound("synth_stab_minor.wav", "Synth"),
        sound("chord_rhodes.wav", "Synth", 2.2f),  sound("fx_sweep_up.wav", "Percussion", 3.0f),
        sound("drum_loop_90.wav", "Loop", 8.0f),
    };
}

TEST(ApplyTopographyPreset, EveryBuiltinLayoutPlacesSoundsMadeForItOnTheirPads) {
    for (const auto& preset : pad_presets::get_builtin_presets()) {
        SCOPED_TRACE(preset.id);
        std::vector<SampleInfo> made;
        for (std::size_t n = 0; n < preset.slots.size(); ++n) made.push_back(sound_for_slot(preset.slots[n], n));
        std::vector<SampleInfo> pool = general_library();
        pool.insert(pool.end(), made.begin(), made.end());
        std::mt19937_64 rng(7);
        const auto pads = apply_topography_preset(made, pool, preset, rng);
        ASSERT_EQ(pads.size(), 16u);
        for (std::size_t p = 0; p < pads.size(); ++p) {
            EXPECT_EQ(pads[p].pad_index, p);
            EXPECT_EQ(pads[p].filepath, made[p].filepath) << preset.slots[p].role;
        }
    }
}

TEST(ApplyTopographyPreset, EveryBuiltinLayoutFillsEachPadWithAFittingDistinctSound) {
    for (const auto& preset : pad_presets::get_builtin_presets()) {
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(preset.id + " seed " + std::to_string(seed));
            std::vector<SampleInfo> pool = general_library();
            for (std::size_t n = 0; n < preset.slots.size(); ++n) pool.push_back(sound_for_slot(preset.slots[n], n));
            // Chosen: the general sounds in reverse order, the loop among them.
            const auto general = general_library();
            std::vector<SampleInfo> chosen(general.rbegin(), general.rbegin() + 16);
            std::mt19937_64 rng(seed);
            const auto pads = apply_topography_preset(chosen, pool, preset, rng);
            ASSERT_EQ(pads.size(), 16u);
            std::set<std::string> distinct;
            for (std::size_t p = 0; p < pads.size(); ++p) {
                EXPECT_EQ(pads[p].pad_index, p);
                EXPECT_TRUE(sample_fits_slot(pads[p], preset.slots[p]))
                    << pads[p].filename << " on " << preset.slots[p].role;
                distinct.insert(pads[p].filepath);
            }
            EXPECT_EQ(distinct.size(), 16u);
        }
    }
}

TEST(ApplyTopographyPreset, MatchingIsFirstFitInSlotOrder) {
    // The hat fits both slots; it goes to the first one listed even though the second then needs
    // the pool.
    const auto preset = preset_of({slot("Hihat", std::nullopt, 5), slot("Hihat", "closed", 2)});
    const auto hat = sound("hat.wav", "Hihat", 0.1f);
    const std::vector<SampleInfo> pool = {sound("pool_hat.wav", "Hihat", 0.1f)};
    std::mt19937_64 rng(1);
    const auto pads = apply_topography_preset({hat}, pool, preset, rng);
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0].filepath, "/lib/pool_hat.wav");
    EXPECT_EQ(pads[0].pad_index, 2u);
    EXPECT_EQ(pads[1].filepath, hat.filepath);
    EXPECT_EQ(pads[1].pad_index, 5u);
}

TEST(ApplyTopographyPreset, PoolFillPrefersShortSamples) {
    struct Case {
        std::vector<float> durations;  // of the fitting pool samples, in pool order
        std::set<std::size_t> drawable;
    };
    const Case cases[] = {
        {{3.0f, 2.5f, 0.4f, 4.0f, 2.0f, 5.0f, 2.1f}, {2, 4}},
        {{3.0f, 2.5f, 4.0f, 5.0f, 2.1f}, {0, 1, 2, 3}},
        {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        std::vector<SampleInfo> pool;
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            pool.push_back(sound("tom_" + std::to_string(i) + ".wav", "Percussion", c.durations[i]));
        }
        // Only pad 0 has a slot; the chosen sample fits nothing, so pad 0 comes from the pool.
        const auto preset = preset_of({slot("Tom")});
        std::set<std::size_t> drawn;
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            std::mt19937_64 rng(seed);
            const auto pads = apply_topography_preset({sound("vocal.wav", "Vocal")}, pool, preset, rng);
            ASSERT_FALSE(pads.empty());
            const std::string& path = pads[0].filepath;
            drawn.insert(static_cast<std::size_t>(std::stoul(path.substr(path.find('_') + 1))));
        }
        EXPECT_EQ(drawn, c.drawable);
    }
}

TEST(ApplyTopographyPreset, LeftoversTakeTheLowestFreePadsLastFirst) {
    const auto preset = preset_of({slot("Kick", std::nullopt, 3)});
    const auto a = sound("vocal_a.wav", "Vocal");
    const auto b = sound("vocal_b.wav", "Vocal");
    const auto kick = sound("kick.wav", "Kick");
    std::mt19937_64 rng(1);
    const auto pads = apply_topography_preset({a, kick, b}, {}, preset, rng);
    ASSERT_EQ(paths(pads), (std::vector<std::string>{b.filepath, a.filepath, kick.filepath}));
    EXPECT_EQ(pads[0].pad_index, 0u);
    EXPECT_EQ(pads[1].pad_index, 1u);
    EXPECT_EQ(pads[2].pad_index, 3u);
}

TEST(ApplyTopographyPreset, UnfitChosenSampleIsLeftOutWhenThePoolFillsEveryPad) {
    std::vector<PadSlotDefinition> slots;
    std::vector<SampleInfo> pool;
    for (std::uint64_t p = 0; p < 16; ++p) {
        slots.push_back(slot("Kick", std::nullopt, p));
        pool.push_back(sound("kick_" + std::to_string(p) + ".wav", "Kick"));
    }
    std::mt19937_64 rng(3);
    const auto pads = apply_topography_preset({sound("vocal.wav", "Vocal")}, pool, preset_of(slots), rng);
    ASSERT_EQ(pads.size(), 16u);
    for (const auto& pad : pads) EXPECT_NE(pad.filepath, "/lib/vocal.wav");
}

TEST(ApplyTopographyPreset, NoPathIsPlacedTwice) {
    const auto preset = preset_of({slot("Kick", std::nullopt, 0), slot("Kick", std::nullopt, 1)});
    const auto kick = sound("kick.wav", "Kick");
    const auto vocal = sound("vocal.wav", "Vocal");
    // The repeated kick is not placed on the second kick pad, the pool copy of it is not drawn,
    // and the repeated non-fitting vocal takes one pad only.
    const std::vector<SampleInfo> pool = {kick, vocal, sound("kick_2.wav", "Kick")};
    std::mt19937_64 rng(5);
    const auto pads = apply_topography_preset({kick, kick, vocal, vocal}, pool, preset, rng);
    ASSERT_EQ(pads.size(), 3u);
    EXPECT_EQ(paths(pads), (std::vector<std::string>{kick.filepath, "/lib/kick_2.wav", vocal.filepath}));
}

TEST(ApplyTopographyPreset, SlotsSharingAPadAndSlotsBeyondSixteen) {
    std::vector<PadSlotDefinition> slots = {slot("Kick", std::nullopt, 0), slot("Snare", std::nullopt, 0)};
    for (std::uint64_t p = 1; p < 15; ++p) slots.push_back(slot("none", std::nullopt, p));
    slots.push_back(slot("Hihat", std::nullopt, 15));  // the 17th slot is never visited
    const auto kick = sound("kick.wav", "Kick");
    const auto snare = sound("snare.wav", "Snare");
    const auto hat = sound("hat.wav", "Hihat");
    std::mt19937_64 rng(1);
    // The snare replaces the kick on pad 0, and the replaced kick is placed nowhere; the hat has
    // no slot and ends on the lowest free pad.
    const auto pads = apply_topography_preset({kick, snare, hat}, {}, preset_of(slots), rng);
    ASSERT_EQ(paths(pads), (std::vector<std::string>{snare.filepath, hat.filepath}));
    EXPECT_EQ(pads[1].pad_index, 1u);
}

TEST(ApplyTopographyPreset, SlotOutsideThePadsIsPassedOver) {
    const auto preset = preset_of({slot("Kick", std::nullopt, 16), slot("Kick", std::nullopt, 99), slot("Snare")});
    const auto kick = sound("kick.wav", "Kick");
    const auto snare = sound("snare.wav", "Snare");
    std::mt19937_64 rng(1);
    const auto pads = apply_topography_preset({kick, snare}, {}, preset, rng);
    ASSERT_EQ(paths(pads), (std::vector<std::string>{snare.filepath, kick.filepath}));
    EXPECT_EQ(pads[1].pad_index, 1u);
}

TEST(ApplyTopographyPreset, EmptyChoiceGivesAnEmptyKit) {
    std::mt19937_64 rng(1);
    EXPECT_TRUE(apply_topography_preset({}, general_library(), pad_presets::get_builtin_presets()[0], rng).empty());
}

}  // namespace
}  // namespace tessaloom
