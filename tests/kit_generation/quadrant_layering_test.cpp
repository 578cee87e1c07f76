/*
 * Exercises the picker that adds extra layers to a drum pad, and the builder that spreads sixteen
 * pads over four quadrants each. Hand-made samples go into a pool, an index of pool positions is
 * built over it, and a seeded engine drives the choice, so the results repeat. Because the choice
 * is random among the best few, most picker expectations are sets of files gathered over many
 * seeds. A picker that finds nothing acceptable hands back the pad's own sample, and the tests
 * read that as a refusal. The later tests run the whole builder, with no preset, with a built-in
 * one and with altered copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit_generation/quadrant_layering.h"
#include "pad_presets/builtin_presets.h"

namespace tessaloom {
namespace {

// The path is derived from the file name, and paths are what the used set holds, so two samples
// given the same name count as one file. Note, pitch, brightness and peak level stay at their
// defaults until a test sets them.
SampleInfo sound(const std::string& filename, const std::string& category, float duration = 0.3f) {
    SampleInfo s;
    s.filepath = "/lib/" + filename;
    s.filename = filename;
    s.category_heuristic = category;
    s.duration = duration;
    return s;
}

// Takes the sample by value and returns the changed copy, so the argument keeps its old note and
// these helpers can be nested.
SampleInfo with_note(SampleInfo s, const std::string& note) {
    s.note = note;
    return s;
}

SampleInfo with_pitch(SampleInfo s, float hz) {
    s.pitch_hz = hz;
    return s;
}

SampleInfo with_brightness(SampleInfo s, float brightness) {
    s.brightness = brightness;
    return s;
}

// Calls the picker once with a fresh index over `pool`.
SampleInfo pick(const std::string& key, std::uint64_t quadrant, const std::vector<SampleInfo>& pool,
                const SampleInfo& reference, std::uint64_t seed = 1,
                const std::optional<std::string>& override_category = std::nullopt,
                const std::optional<std::string>& hint = std::nullopt, std::unordered_set<std::string> used = {}) {
    // The pad's own file is always marked as used. If it still comes back, the picker found no
    // other candidate, and that is how the tests below recognise a refusal.
    used.insert(reference.filepath);
    // The index stores positions, not samples, so it has to be built from the same vector that is
    // passed to the picker in the next call.
    const PoolIndex index = build_pool_index(pool);
    std::mt19937_64 rng(seed);
    return select_layer_or_quadrant_candidate(key, quadrant, override_category, hint, index, pool, used, reference,
                                              rng);
}

// The files a picker call can return over many seeds.
std::set<std::string> pickable(const std::string& key, std::uint64_t quadrant, const std::vector<SampleInfo>& pool,
                               const SampleInfo& reference,
                               const std::optional<std::string>& override_category = std::nullopt,
                               const std::optional<std::string>& hint = std::nullopt) {
    // Holds the distinct file names that came up for seeds 0 to 119. The seeds are fixed, so a run
    // can be repeated, and 120 draws are plenty to bring up each of the three best candidates.
    std::set<std::string> seen;
    for (std::uint64_t seed = 0; seed < 120; ++seed) {
        seen.insert(pick(key, quadrant, pool, reference, seed, override_category, hint).filename);
    }
    return seen;
}

// A pool key is a category with an optional sub-type. Claps are filed under Snare and cymbals
// under Hihat, so the sub-type is what tells them apart from plain snares and hats.
TEST(PoolKeys, CategoryToPoolKey) {
    struct Case {
        std::string category;
        PoolKey key;
    };
    // "Kick Bass" names two categories and kick wins. A hat without "open" becomes closed. A
    // category with no rule of its own, such as "Guitar" or the empty string, ends in Percussion
    // without a sub-type.
    const Case cases[] = {
        {"Kick", {"Kick", std::nullopt}},
        {"Kick Bass", {"Kick", std::nullopt}},
        {"808", {"Bass", std::nullopt}},
        {"Sub", {"Bass", std::nullopt}},
        {"Clap", {"Snare", "clap"}},
        {"Rimshot", {"Snare", std::nullopt}},
        {"Open Hat", {"Hihat", "open"}},
        {"Hihat", {"Hihat", "closed"}},
        {"Tambourine", {"Percussion", "shaker"}},
        {"Low Tom", {"Percussion", "tom"}},
        {"Cymbal", {"Hihat", "crash"}},
        {"Ride", {"Hihat", "ride"}},
        {"Vox", {"Vocal", std::nullopt}},
        {"Keys", {"Synth", std::nullopt}},
        {"Melodic", {"Synth", std::nullopt}},
        {"FX", {"Percussion", "fx"}},
        {"Guitar", {"Percussion", std::nullopt}},
        {"", {"Percussion", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(map_category_to_pool_key(c.category), c.key) << c.category;
}

TEST(PoolKeys, CategoryClashOnOnePad) {
    struct Case {
        std::string pad;
        std::string candidate;
        bool clash;
    };
    // The first name is the pad's, the second the candidate's. Related names share a pad, such as
    // Bass with 808 or Snare with Perc, whereas a kick is refused on an 808 pad. "vox" against
    // "Vocal" clashes although both map to the same pool key, while "Loop" against "loop" passes
    // because letter case is ignored.
    const Case cases[] = {
        {"Kick", "Kick Drum", false}, {"Kick", "Snare", true},     {"Bass", "808", false},
        {"808", "Kick", true},        {"Snare", "Perc", false},    {"Snare", "Clap", false},
        {"Snare", "Hihat", true},     {"Hihat", "Cymbal", false},  {"Cymbal", "Percussion", false},
        {"Hihat", "Snare", true},     {"Vocal", "vocal", false},   {"Vocal", "Synth", true},
        {"Synth", "Synth Lead", false}, {"vox", "Vocal", true},    {"FX", "Loop", true},
        {"Percussion", "Snare", false}, {"Percussion", "Kick", true}, {"Loop", "loop", false},
        {"KICK", "kick", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(are_categories_clashing_on_same_pad(c.pad, c.candidate), c.clash) << c.pad << " / " << c.candidate;
    }
}

TEST(LayerPicker, KeyFit) {
    const auto pad = with_note(sound("snare_pad.wav", "Snare"), "C");
    struct Case {
        std::string note;
        bool accepted;
    };
    // Measured from C, the refused C#, D and F# lie 1, 2 and 6 semitones away, while F, A and Eb
    // lie 5, 3 and 3 away and pass. "Unknown" and the empty note are not checked, but "H" counts
    // as a given note that does not fit, so it is refused.
    const Case cases[] = {{"C#", false}, {"D", false},      {"F#", false}, {"F", true}, {"A", true},
                          {"Eb", true},  {"Unknown", true}, {"", true},    {"H", false}};
    for (const auto& c : cases) {
        const auto candidate = with_note(sound("snare_other.wav", "Snare"), c.note);
        // The pool holds a single candidate, so there are two outcomes: its path when it is
        // accepted, or the pad's path when it is refused.
        const auto chosen = pick("Snare", 1, {candidate}, pad);
        EXPECT_EQ(chosen.filepath == candidate.filepath, c.accepted) << c.note;
    }
    // A pad without a known note checks nothing.
    const auto unknown_pad = with_note(sound("snare_pad.wav", "Snare"), "Unknown");
    EXPECT_EQ(pick("Snare", 1, {with_note(sound("s.wav", "Snare"), "H")}, unknown_pad).filename, "s.wav");
}

TEST(LayerPicker, LowEndOfKickAndBassPads) {
    const auto pad = with_pitch(sound("kick_pad.wav", "Kick"), 50.0f);
    struct Case {
        float hz;
        float duration;
        bool accepted;
    };
    // Against the 50 Hz pad, 60 Hz is too far away while 53 Hz is close enough. The same 60 Hz
    // passes at 0.4 s, so the check concerns only longer sounds. At 15 Hz the candidate passes
    // although it is 35 Hz away, so a pitch that low is not compared.
    const Case cases[] = {{60.0f, 0.6f, false}, {53.0f, 0.6f, true}, {60.0f, 0.4f, true}, {15.0f, 0.6f, true}};
    for (const auto& c : cases) {
        const auto candidate = with_pitch(sound("kick_other.wav", "Kick", c.duration), c.hz);
        EXPECT_EQ(pick("Kick", 1, {candidate}, pad).filepath == candidate.filepath, c.accepted)
            << c.hz << " Hz, " << c.duration << " s";
    }
    // A pad without a pitch, or a key other than kick and bass, checks nothing.
    const auto far = with_pitch(sound("kick_other.wav", "Kick", 0.6f), 90.0f);
    EXPECT_EQ(pick("Kick", 1, {far}, sound("kick_pad.wav", "Kick")).filename, "kick_other.wav");
    // Writing the key in lower case does not switch the check off: 90 Hz against 50 Hz is still
    // refused and the pad's file comes back.
    EXPECT_EQ(pick("kick", 1, {far}, pad).filename, "kick_pad.wav");
    const auto snare_pad = with_pitch(sound("snare_pad.wav", "Snare"), 50.0f);
    const auto snare = with_pitch(sound("snare_2.wav", "Snare", 0.6f), 90.0f);
    EXPECT_EQ(pick("Snare", 1, {snare}, snare_pad).filename, "snare_2.wav");
}

TEST(LayerPicker, LoopsAreNeverLayers) {
    const auto pad = sound("perc_pad.wav", "Percussion");
    SampleInfo typed = sound("conga.wav", "Percussion");
    typed.sample_type = "loop";
    // Three signs of a loop, one per candidate: the sample type, the word in the file name and the
    // category, the last two in upper case. The override lifts the clash test, so the refusal of
    // the "LOOP" category cannot be put down to a clash with Percussion.
    for (const auto& candidate : {typed, sound("conga_LOOP.wav", "Percussion"), sound("conga.wav", "LOOP")}) {
        EXPECT_EQ(pick("Percussion", 1, {candidate}, pad, 1, std::string("Conga")).filename, "perc_pad.wav")
            << candidate.filename;
    }
    // The general loop test's "stem" does not apply here.
    EXPECT_EQ(pick("Percussion", 1, {sound("conga_stem.wav", "Percussion")}, pad).filename, "conga_stem.wav");
}

TEST(LayerPicker, ArticulationChoiceAmongTheThreeBest) {
    const auto pad = sound("snare_pad.wav", "Snare");
    // The order of this list matters. Equal scores are settled by position, so snare_plain_a and
    // snare_ghost_soft, at positions 0 and 1, fill the places beside a quadrant's best match.
    // Moving entries changes the expected sets.
    const std::vector<SampleInfo> pool = {
        sound("snare_plain_a.wav", "Snare"),       sound("snare_ghost_soft.wav", "Snare"),
        sound("snare_plain_b.wav", "Snare"),       sound("snare_rim_crack.wav", "Snare"),
        sound("snare_open_bright.wav", "Snare"),   sound("snare_plain_c.wav", "Snare"),
        sound("snare_long_tail.wav", "Snare", 2.5f),
    };
    // Each quadrant's best match scores 1000 more than the rest; ties keep pool order.
    EXPECT_EQ(pickable("Snare", 1, pool, pad),
              (std::set<std::string>{"snare_open_bright.wav", "snare_plain_a.wav", "snare_ghost_soft.wav"}));
    // Here the ghost sound is itself the best match, so the two tied places go to the next in pool
    // order, snare_plain_a and snare_plain_b.
    EXPECT_EQ(pickable("Snare", 2, pool, pad),
              (std::set<std::string>{"snare_ghost_soft.wav", "snare_plain_a.wav", "snare_plain_b.wav"}));
    EXPECT_EQ(pickable("Snare", 3, pool, pad),
              (std::set<std::string>{"snare_rim_crack.wav", "snare_plain_a.wav", "snare_ghost_soft.wav"}));
    // Quadrant 0 and numbers beyond 3 score no articulation.
    EXPECT_EQ(pickable("Snare", 0, pool, pad),
              (std::set<std::string>{"snare_plain_a.wav", "snare_ghost_soft.wav", "snare_plain_b.wav"}));
    EXPECT_EQ(pickable("Snare", 5, pool, pad), pickable("Snare", 0, pool, pad));
    // A keyword hint (any letter case) outweighs a long sample's penalty; with a fixed seed the
    // draw is repeatable.
    EXPECT_EQ(pickable("Snare", 2, pool, pad, std::nullopt, std::string("TAIL")),
              (std::set<std::string>{"snare_long_tail.wav", "snare_ghost_soft.wav", "snare_plain_a.wav"}));
    EXPECT_EQ(pick("Snare", 2, pool, pad, 42).filename, pick("Snare", 2, pool, pad, 42).filename);
}

TEST(LayerPicker, BrightnessAndLoudnessLeanings) {
    const auto pad = sound("hat_pad.wav", "Hihat");
    std::vector<SampleInfo> pool;
    // The three plain hats come first, so ties alone would fill the three places with them. The
    // bright hat at position 3 gets in only if its score is higher.
    for (int i = 0; i < 3; ++i) pool.push_back(with_brightness(sound("hat_" + std::to_string(i) + ".wav", "Hihat"), 1000));
    pool.push_back(with_brightness(sound("hat_bright.wav", "Hihat"), 3000));
    // Open layers prefer the bright one; muted layers never take it (it scores 200 below the rest).
    EXPECT_EQ(pickable("Hihat", 1, pool, pad).count("hat_bright.wav"), 1u);
    // Still three files: the bright hat takes a place and pushes one of the equally scored plain
    // hats out.
    EXPECT_EQ(pickable("Hihat", 1, pool, pad).size(), 3u);
    EXPECT_EQ(pickable("Hihat", 2, pool, pad), (std::set<std::string>{"hat_0.wav", "hat_1.wav", "hat_2.wav"}));

    // A score that is not a number sorts after every number instead of breaking the sort.
    pool.back().brightness = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(pickable("Hihat", 1, pool, pad), (std::set<std::string>{"hat_0.wav", "hat_1.wav", "hat_2.wav"}));

    std::vector<SampleInfo> loud = pool;
    // Replaces the NaN left in the copied entry and gives it the brightness of the others. Peak
    // level is then the one measured value that differs, 0 dB against -6 dB, and it has to lift
    // the last entry over three earlier ones.
    loud[3].brightness = 1000;
    loud[3].peak_db = 0.0f;
    for (int i = 0; i < 3; ++i) loud[i].peak_db = -6.0f;
    EXPECT_EQ(pickable("Hihat", 3, loud, pad).count("hat_bright.wav"), 1u);
}

TEST(LayerPicker, SearchStagesAndFallbacks) {
    // A kick pad in a library without another kick: nothing else passes the clash test.
    const auto kick = sound("kick_pad.wav", "Kick");
    EXPECT_EQ(pick("Kick", 1, {sound("snare.wav", "Snare"), sound("hat.wav", "Hihat")}, kick).filepath,
              kick.filepath);

    // A snare pad whose snare entry has nothing acceptable draws from the claps first (found by
    // name or percussion type although not filed as "Clap"), then from the whole pool.
    const auto snare = sound("snare_pad.wav", "Snare");
    // Neither its name nor its category mentions a clap, so it can be found only through the
    // percussion type. The third pool entry covers the other route, the file name.
    SampleInfo typed_clap = sound("hand_slap.wav", "Percussion");
    typed_clap.perc_type = "Clap";
    const std::vector<SampleInfo> pool = {sound("snare_loop.wav", "Snare"), sound("shaker.wav", "Percussion"),
                                          sound("handclap_wide.wav", "Percussion"), typed_clap};
    // The loop is the only entry filed as Snare and it is refused, so the clap stage runs. The
    // shaker would be allowed on a snare pad, but it stays out because the search stops at the
    // first stage that yields something.
    EXPECT_EQ(pickable("Snare", 1, pool, snare), (std::set<std::string>{"handclap_wide.wav", "hand_slap.wav"}));
    // Without the two claps, the last stage takes the shaker: Percussion does not clash with
    // Snare, and the loop is still refused.
    EXPECT_EQ(pick("Snare", 1, {pool[0], pool[1]}, snare).filename, "shaker.wav");

    // A hat pad falls back to cymbals the same way.
    const auto hat = sound("hat_pad.wav", "Hihat");
    const std::vector<SampleInfo> cymbals = {sound("hat_loop.wav", "Hihat"), sound("cowbell.wav", "Percussion"),
                                             sound("cymbal_swell.wav", "Percussion")};
    // The cowbell would pass the clash test on a hat pad too. Its absence shows that the cymbal
    // stage comes before the search of the whole pool.
    EXPECT_EQ(pickable("Hihat", 1, cymbals, hat), (std::set<std::string>{"cymbal_swell.wav"}));

    // With an override, the key comes from the override and the clash test is lifted.
    const std::vector<SampleInfo> mixed = {sound("snare_a.wav", "Snare"), sound("clap_b.wav", "Snare"),
                                           sound("kick_c.wav", "Kick")};
    // "Clap" leads to the Snare entry, so both snares can be drawn on a kick pad, where they would
    // otherwise clash. The kick is left out although the key passed in is "Kick".
    EXPECT_EQ(pickable("Kick", 0, mixed, kick, std::string("Clap")),
              (std::set<std::string>{"snare_a.wav", "clap_b.wav"}));

    const PoolIndex index = build_pool_index(pool);
    // One sample can sit in several lists. Positions 2 and 3 are entered as claps, by name and by
    // percussion type, and they stay under the Percussion category they are filed with.
    EXPECT_EQ(index.at("Clap"), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(index.at("Percussion"), (std::vector<std::size_t>{1, 2, 3}));
}

TEST(QuadrantLayering, WithoutPresetEachPadKeepsItsSampleInQuadrantZero) {
    std::vector<SampleInfo> pads;
    std::vector<SampleInfo> pool;
    const char* categories[] = {"Kick", "Snare", "Hihat", "Percussion"};
    // Four pads share each category, and each pad brings its own file plus four more. That gives
    // 20 files per category for 16 places, enough to fill the kit without repeating one.
    for (int p = 0; p < 16; ++p) {
        SampleInfo pad = sound("pad_" + std::to_string(p) + "_" + categories[p % 4] + ".wav", categories[p % 4]);
        pad.pad_index = p;
        pads.push_back(pad);
        pool.push_back(pad);
        for (int k = 0; k < 4; ++k) {
            pool.push_back(sound("layer_" + std::to_string(p) + "_" + std::to_string(k) + ".wav", categories[p % 4]));
        }
    }
    std::mt19937_64 rng(11);
    const auto layers = build_mpce_64_selection_with_preset(pads, pool, nullptr, rng);
    ASSERT_EQ(layers.size(), 64u);
    const char* codes[] = {"LL", "LR", "UL", "UR"};
    const char* roles[] = {"Body / Fundamental", "Open / Sizzle", "Muted / Ghost", "Accent / Rim"};
    std::set<std::string> files;
    for (std::size_t i = 0; i < 64; ++i) {
        // Layers come pad by pad, four quadrants at a time. Entry 13 is pad 3, quadrant 1, with
        // the code "LR".
        const std::size_t p = i / 4;
        const std::size_t q = i % 4;
        EXPECT_EQ(layers[i].pad_index, p);
        EXPECT_EQ(layers[i].quadrant_index, q);
        EXPECT_EQ(layers[i].quadrant_code, codes[q]);
        EXPECT_EQ(layers[i].quadrant_role, roles[q]);
        EXPECT_FALSE(are_categories_clashing_on_same_pad(pads[p].category_heuristic, layers[i].category_heuristic));
        if (q == 0) {
            EXPECT_EQ(layers[i].filepath, pads[p].filepath);
        }
        // Quadrant 0 is fixed to each pad's own file, so 64 distinct paths are possible only if no
        // other layer takes a file belonging to any pad, including pads that come later in the
        // list.
        files.insert(layers[i].filepath);
    }
    EXPECT_EQ(files.size(), 64u) << "no file is used twice while the pool has enough";

    // A built-in preset defines no layers, so it lays out the same kit for the same draws.
    std::mt19937_64 same(11);
    // Needs its own engine seeded with 11, since the first call has already advanced the other
    // one. The two results are then compared whole, entry by entry.
    const auto with_builtin =
        build_mpce_64_selection_with_preset(pads, pool, &pad_presets::get_builtin_presets()[0], same);
    EXPECT_EQ(with_builtin, layers);
}

// Builds one entry of a preset slot's layer list. The place in that list decides the quadrant, and
// an empty hint means that no keyword is asked for.
PadLayerDefinition layer(const std::string& role, const std::string& category, std::optional<std::string> hint) {
    PadLayerDefinition l;
    l.role = role;
    l.category = category;
    l.keyword_hint = std::move(hint);
    return l;
}

TEST(QuadrantLayering, PresetLayerAskingForAClapOnAKickPad) {
    const auto kick = sound("kick_pad.wav", "Kick");
    std::vector<SampleInfo> pool = {kick};
    for (int i = 1; i <= 4; ++i) pool.push_back(sound("kick_" + std::to_string(i) + ".wav", "Kick"));
    for (int i = 1; i <= 3; ++i) pool.push_back(sound("snare_" + std::to_string(i) + ".wav", "Snare"));
    pool.push_back(sound("clap_big.wav", "Snare"));

    // Slots are read by list position: slot 0 belongs to the first pad.
    PadTopographyPreset preset = pad_presets::get_builtin_presets()[0];
    // The single entry describes quadrant 0 only. Its category differs from the pad's, so even the
    // first quadrant is drawn from the pool instead of keeping the kick. The preset is a copy, so
    // the built-in one stays unchanged.
    preset.slots[0].layers = std::vector<PadLayerDefinition>{layer("Clap Body", "Clap", std::nullopt)};
    std::set<std::string> bodies;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        std::mt19937_64 rng(seed);
        const auto layers = build_mpce_64_selection_with_preset({kick}, pool, &preset, rng);
        ASSERT_EQ(layers.size(), 4u);
        bodies.insert(layers[0].filename);
        EXPECT_EQ(layers[0].quadrant_role, "Clap Body");
        EXPECT_EQ(layers[0].quadrant_code, "LL");
        EXPECT_EQ(layers[1].quadrant_role, "Open / Sizzle");  // no layer listed there: the default
        // The pad's kick is in the pool and would suit quadrants 1 to 3, yet it must not reappear
        // there even though quadrant 0 did not use it.
        for (const auto& l : layers) EXPECT_NE(l.filepath, kick.filepath);
    }
    // From the snare entry, the clap-named sound first among the three best.
    EXPECT_EQ(bodies, (std::set<std::string>{"clap_big.wav", "snare_1.wav", "snare_2.wav"}));

    // A layer whose category names the pad's own category (any letter case) keeps the pad's sample.
    preset.slots[0].layers = std::vector<PadLayerDefinition>{layer("Kick Body", "kick", std::nullopt)};
    std::mt19937_64 rng(2);
    const auto own = build_mpce_64_selection_with_preset({kick}, pool, &preset, rng);
    EXPECT_EQ(own[0].filepath, kick.filepath);
    EXPECT_EQ(own[0].quadrant_role, "Kick Body");
}

TEST(QuadrantLayering, PresetLayerWithAnyCategoryAndAKeyword) {
    const auto snare = sound("snare_pad.wav", "Snare");
    std::vector<SampleInfo> pool = {snare};
    for (int i = 1; i <= 4; ++i) pool.push_back(sound("snare_" + std::to_string(i) + ".wav", "Snare"));
    pool.push_back(sound("snare_choke.wav", "Snare"));
    PadTopographyPreset preset = pad_presets::get_builtin_presets()[0];
    // "ANY" and the empty category both leave the category open, and the keyword makes the
    // difference. Without one, the pad keeps its own sample; with one, quadrant 1 draws a new
    // sound.
    preset.slots[0].layers = std::vector<PadLayerDefinition>{layer("Own", "ANY", std::nullopt),
                                                             layer("Choke", "", std::string("choke"))};
    std::set<std::string> chokes;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        std::mt19937_64 rng(seed);
        const auto layers = build_mpce_64_selection_with_preset({snare}, pool, &preset, rng);
        EXPECT_EQ(layers[0].filepath, snare.filepath);
        EXPECT_EQ(layers[0].quadrant_role, "Own");
        EXPECT_EQ(layers[1].quadrant_role, "Choke");
        EXPECT_EQ(layers[1].quadrant_code, "LR");
        chokes.insert(layers[1].filename);
    }
    // snare_choke is the last pool entry, behind four equal snares, so pool order alone would
    // leave it out. The keyword brings it into the three best, and the first two unused snares
    // fill the rest.
    EXPECT_EQ(chokes, (std::set<std::string>{"snare_choke.wav", "snare_1.wav", "snare_2.wav"}));
}

TEST(QuadrantLayering, QuadrantNames) {
    EXPECT_EQ(quadrant_code(0), "LL");
    EXPECT_EQ(quadrant_code(3), "UR");
    EXPECT_EQ(default_quadrant_role(2), "Muted / Ghost");
    // There are four quadrants, numbered 0 to 3. A number past the end gives an empty optional, so
    // callers must test the result before using it.
    EXPECT_FALSE(quadrant_code(4).has_value());
    EXPECT_FALSE(default_quadrant_role(5).has_value());
}

}  // namespace
}  // namespace tessaloom
