// Curation before export: each pass, its counters and its action texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit_generation/kit_curation.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// Feeds small hand-made kits and pools to curate_kit_before_export and checks the resulting pads,
// layers, counters and action texts. The sounds made here are neutral, with no pitch and an
// unknown note, so a test sets just the property its pass reacts to. The curate helper works on
// copies and returns them with the report, which lets a test compare before and after. The pools
// hold near misses beside the right answer, so both the choice and the reasons for rejecting the
// others are pinned down.
SampleInfo sound(const std::string& name, const std::string& category, float duration = 0.3f,
                 const std::string& note = "Unknown", std::int32_t rating = 0) {
    SampleInfo s = test::make_sample("/lib/" + name, category);
    s.duration = duration;
    s.note = note;
    // Without a pitch the sound cannot count as a low-frequency collision by accident; pitched()
    // sets one where a test needs it.
    s.pitch_hz.reset();
    s.rating = rating;
    return s;
}

// Makes one slot for each category given, in pad order. A list of one is enough to look at a
// single pad.
PadTopographyPreset preset_of(const std::vector<std::string>& categories) {
    PadTopographyPreset preset;
    preset.id = "test";
    for (std::size_t i = 0; i < categories.size(); ++i) {
        PadSlotDefinition slot;
        slot.pad_index = i;
        slot.category = categories[i];
        preset.slots.push_back(slot);
    }
    return preset;
}

// File names are enough for comparing the pads in order, and give readable failures.
std::vector<std::string> names(const std::vector<SampleInfo>& samples) {
    std::vector<std::string> out;
    for (const SampleInfo& s : samples) out.push_back(s.filename);
    return out;
}

struct Curated {
    std::vector<SampleInfo> pads;
    std::vector<SampleInfo> layers;
    CurationReport report;
};

// Pads and layers are taken by value because curation edits them in place; the caller's lists stay
// as they were.
Curated curate(std::vector<SampleInfo> pads, const std::vector<SampleInfo>& pool, const PadTopographyPreset* preset = nullptr,
               const std::string& mode = "short_one_shots", float max = 2.0f, std::vector<SampleInfo> layers = {}) {
    RandomEngine random(5);
    Curated result;
    // Must come before the moves below, which hand over the lists as curation left them.
    result.report = curate_kit_before_export(pads, layers, pool, preset, mode, max, random);
    result.pads = std::move(pads);
    result.layers = std::move(layers);
    return result;
}

TEST(KitCuration, AnEmptyPoolOrPadListChangesNothing) {
    // The two pads hold the same file, so there is something to repair, and an empty pool must
    // still leave it alone.
    const std::vector<SampleInfo> pads = {sound("a.wav", "Kick"), sound("a.wav", "Kick")};
    const Curated empty_pool = curate(pads, {}, nullptr, "extended_samples", 8.0f);
    EXPECT_EQ(empty_pool.pads, pads);
    // Mode and maximum length are filled in even when there is nothing to work with; everything
    // else keeps its default.
    CurationReport expected;
    expected.curation_mode = "extended_samples";
    expected.max_duration_sec = 8.0f;
    EXPECT_EQ(empty_pool.report, expected);
    EXPECT_TRUE(empty_pool.report.curated_by_agent);

    // The opposite case: there are sounds to choose from but no pads.
    EXPECT_EQ(curate({}, pads).report.actions, std::vector<std::string>{});
}

TEST(KitCuration, ADuplicateIsReplacedByTheBestRatedFittingSound) {
    std::vector<SampleInfo> pads;
    for (int i = 0; i < 6; ++i) pads.push_back(sound("p" + std::to_string(i) + ".wav", "Percussion"));
    // Copies the whole sample, so the later pad is the one treated as the duplicate and pad 1
    // keeps its sound.
    pads[4] = pads[0];  // pads 1 and 5 hold the same file
    // The kick has the highest rating, 9, but the wrong category. Among the percussion sounds
    // shaker_b wins with 5 against 3 and 3, from the middle of the list, so neither the first nor
    // the last is right by luck.
    const std::vector<SampleInfo> pool = {sound("kick.wav", "Kick", 0.3f, "Unknown", 9),
                                          sound("shaker_a.wav", "Percussion", 0.3f, "Unknown", 3),
                                          sound("shaker_b.wav", "Percussion", 0.3f, "Unknown", 5),
                                          sound("shaker_c.wav", "Percussion", 0.3f, "Unknown", 3)};
    const Curated c = curate(pads, pool);
    EXPECT_EQ(names(c.pads), (std::vector<std::string>{"p0.wav", "p1.wav", "p2.wav", "p3.wav", "shaker_b.wav", "p5.wav"}));
    // The replacement takes over the pad's index, counted from zero, whereas the action text
    // counts from one and says "Pad 5".
    EXPECT_EQ(c.pads[4].pad_index, 4u);
    EXPECT_EQ(c.report.duplicate_pads_resolved, 1u);
    EXPECT_EQ(c.report.actions, (std::vector<std::string>{"Pad 5: Replaced duplicate 'p0.wav' with 'shaker_b.wav'"}));
}

TEST(KitCuration, RatingTiesGoToTheLaterSound) {
    std::vector<SampleInfo> pads = {sound("p.wav", "Percussion"), sound("p.wav", "Percussion")};
    const std::vector<SampleInfo> pool = {sound("a.wav", "Percussion", 0.3f, "Unknown", 5),
                                          sound("b.wav", "Percussion", 0.3f, "Unknown", 5),
                                          sound("c.wav", "Percussion", 0.3f, "Unknown", 1)};
    // The sounds a and b tie at 5 and the later one wins; c comes later still but has a rating of
    // 1. Turning a "not less" comparison into "greater" would change this result.
    EXPECT_EQ(curate(pads, pool).pads[1].filename, "b.wav");
}

// One pad on one slot. Where no swap is expected, the file and the action are both empty and the
// counter must stay at zero.
struct RoleCase {
    std::string slot;
    std::string pad_category;
    std::string expected_file;  // empty: the pad stays
    std::string action;
};

TEST(KitCuration, RoleClashesFollowTheSlotsPoolKey) {
    // Holds one sound for each role plus "Kick Bass", which contains the names of two roles and
    // must be chosen for neither a kick nor a bass slot.
    const std::vector<SampleInfo> pool = {sound("snare.wav", "Snare"), sound("hat.wav", "Hihat"),
                                          sound("kick.wav", "Kick"), sound("kickbass.wav", "Kick Bass"),
                                          sound("808.wav", "Bass")};
    // The slot is first mapped to a wider pool key, and the action text names that key: a Crash
    // slot is served from Hihat and an 808 slot from Bass. The pad is judged against the key as
    // well, so "Crash" on a Crash slot is replaced while "Cymbal" on an Open Hat slot stays. "Kick
    // Bass" is a clash on a Kick slot although it contains the word.
    const std::vector<RoleCase> cases = {
        {"Snare", "Rim", "snare.wav", "Pad 1: Resolved role clash ('old.wav' -> 'snare.wav' for Snare)"},
        {"Snare", "Perc", "", ""},
        {"Clap", "Snare", "", ""},
        {"Crash", "Crash", "hat.wav", "Pad 1: Resolved role clash ('old.wav' -> 'hat.wav' for Hihat)"},
        {"Open Hat", "Cymbal", "", ""},
        {"Kick", "Kick Bass", "kick.wav", "Pad 1: Resolved role clash ('old.wav' -> 'kick.wav' for Kick)"},
        {"808", "Kick", "808.wav", "Pad 1: Resolved role clash ('old.wav' -> '808.wav' for Bass)"},
        {"Vocal", "Kick", "", ""},
        {"FX", "Kick", "", ""},
    };
    for (const RoleCase& c : cases) {
        // Names the slot and the pad category in any failure inside this round of the loop.
        SCOPED_TRACE(c.slot + " / " + c.pad_category);
        const PadTopographyPreset preset = preset_of({c.slot});
        const Curated curated = curate({sound("old.wav", c.pad_category)}, pool, &preset);
        EXPECT_EQ(curated.pads[0].filename, c.expected_file.empty() ? "old.wav" : c.expected_file);
        EXPECT_EQ(curated.report.role_clashes_resolved, c.expected_file.empty() ? 0u : 1u);
        EXPECT_EQ(curated.report.actions,
                  c.action.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.action});
    }
}

TEST(KitCuration, ARoleClashWithoutAFittingSoundStays) {
    // The pad does clash with its slot, but a hat is no answer to a missing kick. The wrong sound
    // is kept, and neither counted nor reported.
    const PadTopographyPreset preset = preset_of({"Kick"});
    const Curated c = curate({sound("old.wav", "Snare")}, {sound("hat.wav", "Hihat")}, &preset);
    EXPECT_EQ(c.pads[0].filename, "old.wav");
    EXPECT_TRUE(c.report.actions.empty());
    EXPECT_EQ(c.report.role_clashes_resolved, 0u);
}

TEST(KitCuration, ShortModeSwapsLongPadsForShortOneShots) {
    // Three of the four are traps under the 2.0 s maximum: one is too long at 2.5 s, one is short
    // enough but marked as a loop, and one has no measured length and loses to short.wav by its
    // rating of -1 against 0.
    const std::vector<SampleInfo> pool = {sound("long.wav", "Percussion", 2.5f),
                                          [] {
                                              SampleInfo looped = sound("looped.wav", "Percussion", 1.0f);
                                              looped.sample_type = "loop";
                                              return looped;
                                          }(),
                                          sound("short.wav", "Percussion", 1.5f),
                                          sound("unmeasured.wav", "Percussion", 0.0f, "Unknown", -1)};
    struct Case {
        float duration;
        std::string expected;
    };
    // The swap has some tolerance above the maximum of 2.0: pads of 2.1 and 2.15 s stay, and 2.2 s
    // is replaced. Comparing with the bare maximum would break the first two cases.
    for (const Case& c : {Case{2.1f, "old.wav"}, Case{2.15f, "old.wav"}, Case{2.2f, "short.wav"}}) {
        const Curated curated = curate({sound("old.wav", "Percussion", c.duration)}, pool);
        EXPECT_EQ(curated.pads[0].filename, c.expected) << c.duration;
        if (c.expected == "short.wav") {
            // The old length is printed with one decimal and the new one with two.
            EXPECT_EQ(curated.report.actions,
                      (std::vector<std::string>{"Pad 1: Swapped long sample (2.2s) for short one-shot 'short.wav' (1.50s)"}));
            // A long sample counts in no counter.
            EXPECT_EQ(curated.report.role_clashes_resolved + curated.report.duplicate_pads_resolved, 0u);
        }
    }
    // A sound of unknown length may replace a long pad; the best rating still wins among those left.
    const Curated unmeasured = curate({sound("old.wav", "Percussion", 3.0f)}, {pool[3]});
    EXPECT_EQ(unmeasured.pads[0].filename, "unmeasured.wav");
    // No length rule outside the short mode.
    EXPECT_EQ(curate({sound("old.wav", "Percussion", 9.0f)}, pool, nullptr, "extended_samples", 8.0f).pads[0].filename,
              "old.wav");
    // The maximum is 2.0 s, as in the short mode, so the mode decides here and not the number.
    EXPECT_EQ(curate({sound("old.wav", "Percussion", 9.0f)}, pool, nullptr, "loops_and_truncate", 2.0f).pads[0].filename,
              "old.wav");
}

TEST(KitCuration, AReplacementNeverTakesAFileAnotherPadHolds) {
    // A snare on the kick slot and the only kick on the next pad: taking that kick would leave
    // it on two pads.
    const PadTopographyPreset preset = preset_of({"Kick", "Kick"});
    const std::vector<SampleInfo> pads = {sound("snare.wav", "Snare"), sound("kick.wav", "Kick")};
    // The pads also serve as the pool, so a search that ignored the other pads would find
    // kick.wav.
    const Curated c = curate(pads, pads, &preset);
    EXPECT_EQ(names(c.pads), (std::vector<std::string>{"snare.wav", "kick.wav"}));
    EXPECT_TRUE(c.report.actions.empty());
}

SampleInfo pitched(const std::string& name, const std::string& category, float hz, const std::string& note,
                   float duration = 0.3f) {
    SampleInfo s = sound(name, category, duration, note);
    s.pitch_hz = hz;
    return s;
}

TEST(KitCuration, TheBassIsReplacedWhenItCollidesWithTheKick) {
    // The two lie 2 Hz apart on the same note.
    const std::vector<SampleInfo> pads = {pitched("kick.wav", "Kick", 50.0f, "G"), pitched("808_old.wav", "Bass", 52.0f, "G")};
    // At 55 Hz the first is still too near the kick's 50 Hz. The second is far enough away at 33
    // Hz but lasts 3.0 s, over the 2.0 s maximum. The third fits, and the fourth, equally good,
    // shows that the first fitting sound in pool order is taken, unlike the rating ties among
    // duplicates.
    const std::vector<SampleInfo> pool = {pitched("808_close.wav", "Bass", 55.0f, "A"),
                                          pitched("808_long.wav", "Bass", 33.0f, "C", 3.0f),
                                          pitched("808_apart.wav", "808", 33.0f, "C", 1.0f),
                                          pitched("808_later.wav", "Bass", 33.0f, "C", 1.0f)};
    const Curated c = curate(pads, pool);
    EXPECT_EQ(c.pads[1].filename, "808_apart.wav");
    EXPECT_EQ(c.pads[1].pad_index, 1u);
    EXPECT_EQ(c.report.sub_collisions_resolved, 1u);
    // Both pads are named, counted from one, with the bass first because it is the one that
    // changes.
    EXPECT_EQ(c.report.actions,
              (std::vector<std::string>{"Pad 2: Decoupled sub-bass collision with Pad 1 Kick ('808_old.wav' -> '808_apart.wav')"}));

    // Outside the short mode the long 808 qualifies first.
    EXPECT_EQ(curate(pads, pool, nullptr, "extended_samples", 8.0f).pads[1].filename, "808_long.wav");
    // Without a kick the pass does nothing.
    EXPECT_EQ(curate({pads[1]}, pool).pads[0].filename, "808_old.wav");
}

TEST(KitCuration, TonalPadsAreLockedToTheKitKey) {
    // The bass sets the key to C, although the kick before it has A. C# is one semitone from C and
    // F# six, and both clash; D, two away, does not. A pad with an unknown note cannot be judged
    // and stays.
    const std::vector<SampleInfo> pads = {sound("kick.wav", "Kick", 0.3f, "A"), sound("808.wav", "Bass", 0.3f, "C"),
                                          sound("synth_cs.wav", "Synth", 0.3f, "C#"), sound("synth_d.wav", "Synth", 0.3f, "D"),
                                          sound("vox_fs.wav", "Vocal", 0.3f, "F#"), sound("synth_x.wav", "Synth", 0.3f, "Unknown")};
    // Each wrong answer comes before the right one. B is one semitone from C, and Gb is F# under
    // another name, so both would clash again. Eb is three away and F five, which fit. The
    // categories "SYNTH" and "vocal" show that matching ignores case.
    const std::vector<SampleInfo> pool = {sound("synth_b.wav", "Synth", 0.3f, "B"), sound("vox_gb.wav", "Vocal", 0.3f, "Gb"),
                                          sound("synth_eb.wav", "SYNTH", 0.3f, "Eb"), sound("vox_f.wav", "vocal", 0.3f, "F")};
    const Curated c = curate(pads, pool);
    EXPECT_EQ(names(c.pads), (std::vector<std::string>{"kick.wav", "808.wav", "synth_eb.wav", "synth_d.wav", "vox_f.wav",
                                                       "synth_x.wav"}));
    // Two pads changed, so the counter is 2 and the report has one action for each.
    EXPECT_EQ(c.report.harmonic_clashes_resolved, 2u);
    EXPECT_EQ(c.report.actions,
              (std::vector<std::string>{"Pad 3: Resolved harmonic clash (C# vs kit key C) -> 'synth_eb.wav' (Eb)",
                                        "Pad 5: Resolved harmonic clash (F# vs kit key C) -> 'vox_f.wav' (F)"}));

    // Without a bass the kick's note is the key; without either, C.
    const std::vector<SampleInfo> c_synth = {sound("synth_c.wav", "Synth", 0.3f, "C")};
    // With A as the key, A# is one semitone away and clashes, while C is three away and fits.
    EXPECT_EQ(curate({sound("kick.wav", "Kick", 0.3f, "A"), sound("synth.wav", "Synth", 0.3f, "A#")}, c_synth).pads[1].filename,
              "synth_c.wav");
    // With C as the key, the distance is taken the shorter way round the octave: A# is ten
    // semitones up but two down.
    EXPECT_EQ(curate({sound("kick.wav", "Kick", 0.3f, "Unknown"), sound("synth.wav", "Synth", 0.3f, "A#")}, c_synth)
                  .pads[1]
                  .filename,
              "synth.wav");  // A# is two from C: left alone
}

// Builds four layers for each pad, keyed in the overrides by pad * 4 + layer, so key 6 is the
// third layer of the second pad. Layer 0 is the pad's own sound.
std::vector<SampleInfo> layers_for(const std::vector<SampleInfo>& pads, const std::map<std::size_t, SampleInfo>& overrides = {}) {
    std::vector<SampleInfo> layers;
    for (std::size_t p = 0; p < pads.size(); ++p) {
        for (std::size_t q = 0; q < 4; ++q) {
            SampleInfo layer = q == 0 ? pads[p] : pads[p];
            if (q > 0) {
                // Gives the other layers paths of their own, so they do not look like repeats of
                // the pad.
                layer.filepath = pads[p].filepath + ".layer" + std::to_string(q);
                layer.filename = pads[p].filename + ".layer" + std::to_string(q);
            }
            // The place, code and role belong to the zone and not to the sound. The override below
            // leaves them alone, so a test can check that they survive a replacement.
            layer.pad_index = p;
            layer.quadrant_index = q;
            layer.quadrant_code = "C" + std::to_string(q);
            layer.quadrant_role = "R" + std::to_string(q);
            const auto found = overrides.find(p * 4 + q);
            // Copies the properties that the layer rules look at; the rating and the other fields
            // stay those of the pad.
            if (found != overrides.end()) {
                layer.filepath = found->second.filepath;
                layer.filename = found->second.filename;
                layer.category_heuristic = found->second.category_heuristic;
                layer.duration = found->second.duration;
                layer.note = found->second.note;
                layer.pitch_hz = found->second.pitch_hz;
            }
            layers.push_back(layer);
        }
    }
    return layers;
}

TEST(KitCuration, LayersThatDoNotBelongOnTheirPadAreReplaced) {
    std::vector<SampleInfo> pads;
    // Sixteen different files, so there are no duplicate pads for an earlier pass to change.
    for (int p = 0; p < 16; ++p) pads.push_back(sound("perc" + std::to_string(p) + ".wav", "Percussion"));
    pads[0] = pitched("kick.wav", "Kick", 50.0f, "Unknown");
    const std::vector<SampleInfo> layers = layers_for(
        pads, {{1, pitched("kick_70.wav", "Kick", 70.0f, "Unknown", 0.8f)},   // a second sub fundamental
               {2, pitched("kick_53.wav", "Kick", 53.0f, "Unknown", 0.8f)},   // close enough: stays
               {3, pitched("kick_short.wav", "Kick", 70.0f, "Unknown", 0.4f)}, // short enough: stays
               {5, sound("vox.wav", "Vocal")},                                 // a vocal on a percussion pad
               {6, sound("long.wav", "Percussion", 2.5f)}});                   // too long in the short mode
    // One sound fits each of the two pads with faulty layers. The kick has the pad's own 50 Hz.
    const std::vector<SampleInfo> pool = {pitched("kick_b.wav", "Kick", 50.0f, "Unknown", 0.3f), sound("shaker.wav", "Percussion")};
    const Curated c = curate(pads, pool, nullptr, "short_one_shots", 2.0f, layers);
    ASSERT_EQ(c.layers.size(), 64u);
    // At 70 Hz against the pad's 50 and with a length of 0.8 s, this layer breaks the rule. The
    // next two each escape it by one property: 53 Hz is near enough, and 0.4 s is short enough.
    EXPECT_EQ(c.layers[1].filename, "kick_b.wav");
    EXPECT_EQ(c.layers[2].filename, "kick_53.wav");
    EXPECT_EQ(c.layers[3].filename, "kick_short.wav");
    EXPECT_EQ(c.layers[5].filename, "shaker.wav");
    // The one percussion sound in the pool has just gone to layer 5 of the same pad.
    EXPECT_EQ(c.layers[6].filename, "perc1.wav");  // nothing else fits: the pad's own sample
    // Layer 6, for example, must still say pad 1 and quadrant 2, whatever sound it now holds.
    for (std::size_t i : {1u, 5u, 6u}) {
        EXPECT_EQ(c.layers[i].pad_index, i / 4);
        EXPECT_EQ(c.layers[i].quadrant_index, i % 4);
        EXPECT_EQ(c.layers[i].quadrant_code, "C" + std::to_string(i % 4));  // kept from the layer replaced
        EXPECT_EQ(c.layers[i].quadrant_role, "R" + std::to_string(i % 4));
    }
    EXPECT_EQ(c.report.intra_pad_clashes_resolved, 3u);
    // Layers share a single closing action with the total, unlike pads, which are reported one by
    // one. The fallback to the pad's own sample counts as well.
    EXPECT_EQ(c.report.actions.back(), "Resolved 3 intra-pad layer clashes across 64-zone pad quadrants");

    // Fewer than 64 layers: the pass does nothing.
    std::vector<SampleInfo> sixty(layers.begin(), layers.begin() + 60);
    const Curated short_list = curate(pads, pool, nullptr, "short_one_shots", 2.0f, sixty);
    EXPECT_EQ(short_list.layers, sixty);
    EXPECT_EQ(short_list.report.intra_pad_clashes_resolved, 0u);
}

TEST(KitCuration, TheFirstLayerFollowsItsPad) {
    std::vector<SampleInfo> pads;
    for (int p = 0; p < 16; ++p) pads.push_back(sound("perc" + std::to_string(p) + ".wav", "Percussion"));
    // Made before pad 4 becomes a duplicate, so its first layer still holds perc3.wav and agrees
    // with neither the duplicate nor its replacement.
    std::vector<SampleInfo> layers = layers_for(pads);
    pads[3] = pads[2];  // a duplicate, replaced in the first pass
    const Curated c = curate(pads, {sound("shaker.wav", "Percussion")}, nullptr, "short_one_shots", 2.0f, layers);
    EXPECT_EQ(c.pads[3].filename, "shaker.wav");
    // Index 12 is 3 * 4, the first layer of the fourth pad. It must take the replacement, or the
    // pad and its 64-zone version would play different sounds.
    EXPECT_EQ(c.layers[12].filepath, c.pads[3].filepath);
    // The sound is new, but the code is still the one the layer had.
    EXPECT_EQ(c.layers[12].quadrant_code, "C0");
}

TEST(KitCuration, TruncationNotes) {
    CurationReport report;
    // A leftover count shows that the new number is assigned and not added: after a call with 0 it
    // must be 0, not 7.
    report.auto_truncated_count = 7;
    note_truncations(report, 0, 2.0f, " one-shots with cosine fade-out");
    EXPECT_EQ(report.auto_truncated_count, 0u);
    EXPECT_TRUE(report.actions.empty());
    // The limit is printed with two decimals, and the ending is appended as given, so it has to
    // bring its own leading space.
    note_truncations(report, 3, 2.0f, " one-shots with cosine fade-out");
    EXPECT_EQ(report.actions, (std::vector<std::string>{"Auto-truncated 3 samples to <= 2.00s one-shots with cosine fade-out"}));
    // A second call adds another action after the first one, and the word "samples" stays plural
    // even for a count of 1.
    note_truncations(report, 1, 0.25f, " with smooth cosine fade-out");
    EXPECT_EQ(report.actions.back(), "Auto-truncated 1 samples to <= 0.25s with smooth cosine fade-out");
}

}  // namespace
}  // namespace tessaloom::kit_generation
