/*
 * Checks how a drum kit's mix health is judged: tonal agreement with a root note, clashes between
 * the kick and the bass, missing core categories, and the strict verdict drawn from them. The kits
 * are sample descriptions built in memory with made-up paths. The table test calls the kick and
 * bass comparison on its own, while the audit tests pass whole kits and read the same verdict back
 * from the report. Two tests also encode the report as JSON, which pins how its 32-bit floats are
 * printed.
 */
#include <gtest/gtest.h>

#include "audio_engine/kit_quality.h"

namespace tessaloom::audio_engine {
namespace {

SampleInfo sample(std::string category, std::string note = "", std::optional<float> pitch = std::nullopt,
                  std::string filename = "") {
    SampleInfo s;
    // The path and the filename both read category, so they must be set before it is moved into
    // the sample below.
    s.filepath = "/kit/" + (filename.empty() ? category + ".wav" : filename);
    s.filename = filename.empty() ? category + ".wav" : filename;
    s.category_heuristic = std::move(category);
    s.note = std::move(note);
    s.pitch_hz = pitch;
    return s;
}

TEST(KitAudit, EmptyKit) {
    const KitQualityReport r = audit_kit_tonal_and_spectral_health({});
    EXPECT_EQ(r.tonal_root_note, "C");
    EXPECT_EQ(r.tonal_total, 0u);
    // With nothing tonal to count, the ratio is 1 instead of the result of dividing by zero.
    EXPECT_EQ(r.tonal_compatibility_ratio, 1.0f);
    EXPECT_TRUE(r.tonal_clashes.empty());
    EXPECT_TRUE(r.category_counts.empty());
    EXPECT_EQ(r.missing_core_categories, (std::vector<std::string>{"Kick", "Snare", "Hihat"}));
    EXPECT_EQ(r.spectral_masking_score, 0.9f);
    EXPECT_TRUE(r.kick_808_decoupled);
    EXPECT_EQ(r.collision_guard_notes, "Single low-end anchor present (clean mix headroom)");
    // The low end passes and the ratio is perfect, yet the three missing core categories are
    // enough to fail the strict verdict.
    EXPECT_FALSE(r.passes_strict_mode);
    const Json json = records::encode(r);
    // The 32-bit 0.9 is widened to double before printing, so its exact stored value shows up
    // instead of a short 0.9.
    EXPECT_EQ(json.at("spectral_masking_score").dump(), "0.8999999761581421");
}

TEST(CollisionGuard, Table) {
    struct Case {
        const char* name;
        std::string kick_note;
        std::optional<float> kick_hz;
        std::string bass_note;
        std::optional<float> bass_hz;
        float score;
        bool decoupled;
        std::string message;
    };
    // The rows vary two things separately: the distance in Hz and the interval between the notes.
    // C to B costs as much as C to C#, because intervals wrap at the octave: in the ordinary band
    // C to B gives 0.56, against 0.76 when no pitch class is known. The wording follows the
    // distance and the flag follows the score, with 0.65 still counting as decoupled.
    const Case cases[] = {
        {"default pitches collide", "C", std::nullopt, "F", std::nullopt, 0.56f, false,
         "Collision Warning: Kick (55Hz / C) and 808 (44Hz / F) clash at same sub frequency."},
        {"wide separation, interval 4", "C2", 65.0f, "E1", 41.0f, 0.91f, true,
         "Decoupled: Kick (65Hz / C2) + 808 (41Hz / E1) \u2022 Harmonic Cohesion: 91%"},
        {"ordinary separation, no pitch class", "?", 60.0f, "x", 45.0f, 0.76f, true,
         "Decoupled: Kick (60Hz / ?) + 808 (45Hz / x) \u2022 Harmonic Cohesion: 76%"},
        {"one semitone, wide: exactly at the threshold", "C", 70.0f, "C#", 40.0f, 0.65f, true,
         "Decoupled: Kick (70Hz / C) + 808 (40Hz / C#) \u2022 Harmonic Cohesion: 65%"},
        {"one semitone, ordinary", "C", 70.0f, "B", 50.0f, 0.56f, false,
         "Decoupled: Kick (70Hz / C) + 808 (50Hz / B) \u2022 Harmonic Cohesion: 56%"},
        {"empty notes still shown", "", 50.0f, "", 45.0f, 0.46f, false,
         "Collision Warning: Kick (50Hz / ) and 808 (45Hz / ) clash at same sub frequency."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionGuard g =
            compute_kick_808_collision_guard(sample("Kick", c.kick_note, c.kick_hz), sample("808", c.bass_note, c.bass_hz));
        // The scores are compared with a few units of float tolerance, while the flag and the text
        // must match exactly.
        EXPECT_FLOAT_EQ(g.score, c.score);
        EXPECT_EQ(g.decoupled, c.decoupled);
        EXPECT_EQ(g.message, c.message);
    }
}

TEST(KitAudit, TonalClashAndRootFromTheBass) {
    const std::vector<SampleInfo> kit = {
        sample("Kick", "A1", 55.0f), sample("Snare"), sample("Hihat"),
        sample("Bass", "F1", 43.65f), sample("Synth", "C3"), sample("Vocal", "F#2", std::nullopt, "Hook Vox.wav"),
    };
    const KitQualityReport r = audit_kit_tonal_and_spectral_health(kit);
    EXPECT_EQ(r.tonal_root_note, "F1");
    // Bass, Synth and Vocal count; the Kick does not, although it has a note. Octaves are ignored,
    // so F#2 against F1 is one semitone and clashes, while C3 is five away and fits. That leaves 2
    // of 3.
    EXPECT_EQ(r.tonal_total, 3u);
    EXPECT_EQ(r.tonal_clashes, (std::vector<std::string>{"Hook Vox.wav (F#2) conflicts with Root F1"}));
    EXPECT_FLOAT_EQ(r.tonal_compatibility_ratio, 2.0f / 3.0f);
    EXPECT_EQ(records::encode(r).at("tonal_compatibility_ratio").dump(), "0.6666666865348816");
    EXPECT_TRUE(r.missing_core_categories.empty());
    // All core categories are there, but 55 Hz and 43.65 Hz lie only 11.35 Hz apart, so the low
    // end collides.
    EXPECT_FALSE(r.passes_strict_mode);
    EXPECT_EQ(r.category_counts.at("Bass"), 1u);
}

TEST(KitAudit, EmptyRootNoteMakesEverythingCompatible) {
    const KitQualityReport r =
        audit_kit_tonal_and_spectral_health({sample("808", ""), sample("Synth", "C#3"), sample("Pad", "F#1")});
    // The 808's empty note is kept as the root and is not replaced by the C of an empty kit. The
    // 808 itself still counts among the three tonal samples.
    EXPECT_EQ(r.tonal_root_note, "");
    EXPECT_EQ(r.tonal_total, 3u);
    EXPECT_EQ(r.tonal_compatibility_ratio, 1.0f);
}

TEST(KitAudit, CategoryMatchingRules) {
    // "kick" in lower case is taken as the kick but is no core "Kick"; Percussion with a note is
    // not tonal; Pad and Lead are; the first of two 808s is the anchor and both are tonal.
    const std::vector<SampleInfo> kit = {
        sample("kick", "C", 65.0f), sample("Snare"), sample("Hihat"), sample("Percussion", "C#"),
        sample("808", "E1", 41.0f), sample("808", "F1", 43.65f), sample("Pad", "E2"), sample("Lead", "G#2"),
    };
    const KitQualityReport r = audit_kit_tonal_and_spectral_health(kit);
    EXPECT_EQ(r.missing_core_categories, (std::vector<std::string>{"Kick"}));
    EXPECT_EQ(r.tonal_root_note, "E1");
    EXPECT_EQ(r.tonal_total, 4u);
    // Against E1, the second 808 is one semitone up and clashes; E2 is the same pitch class and
    // G#2 is four semitones away, so 3 of 4 fit.
    EXPECT_EQ(r.tonal_clashes, (std::vector<std::string>{"808.wav (F1) conflicts with Root E1"}));
    EXPECT_FLOAT_EQ(r.tonal_compatibility_ratio, 0.75f);
    EXPECT_TRUE(r.kick_808_decoupled);
    EXPECT_EQ(r.collision_guard_notes, "Decoupled: Kick (65Hz / C) + 808 (41Hz / E1) \u2022 Harmonic Cohesion: 91%");
    EXPECT_FALSE(r.passes_strict_mode);  // "Kick" is missing
}

TEST(KitAudit, StrictModeNeedsAllThree) {
    // The Bass has to stay last: the steps below change it as kit[3] and then remove it with
    // pop_back.
    std::vector<SampleInfo> kit = {sample("Kick", "C2", 65.0f), sample("Snare"), sample("Hihat"),
                                   sample("Bass", "E1", 41.0f)};
    EXPECT_TRUE(audit_kit_tonal_and_spectral_health(kit).passes_strict_mode);
    kit[3].pitch_hz = 60.0f;  // now within 12 Hz of the kick, both below 80: collision
    const KitQualityReport collided = audit_kit_tonal_and_spectral_health(kit);
    EXPECT_FALSE(collided.kick_808_decoupled);
    EXPECT_FALSE(collided.passes_strict_mode);
    // Without an 808 the single-anchor verdict holds.
    kit.pop_back();
    const KitQualityReport single = audit_kit_tonal_and_spectral_health(kit);
    EXPECT_EQ(single.collision_guard_notes, "Single low-end anchor present (clean mix headroom)");
    EXPECT_TRUE(single.passes_strict_mode);
    // With no bass left in the kit, the root comes from the kick's note.
    EXPECT_EQ(single.tonal_root_note, "C2");
}

}  // namespace
}  // namespace tessaloom::audio_engine
