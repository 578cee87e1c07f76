// The scoring picker: candidate scores, the weighted draw and the sixteen-role plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "kit_generation/scoring_picker.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// A sample that earns nothing beyond the start and usage terms: no length, no rating, no
// keyword, quiet and dull.
SampleInfo neutral(const std::string& name, const std::string& category = "Percussion") {
    // These fields are set outright so that the expected scores do not depend on the values the
    // fixture gives them.
    SampleInfo s = test::make_sample("/lib/" + name, category);
    s.duration = 0.0f;
    s.peak_db = -40.0f;
    s.brightness = 0.0f;
    s.note = "Unknown";
    s.pitch_hz.reset();
    return s;
}

// Empty defaults for the helper below, so that a call names only the term it is testing.
const std::vector<std::string> no_words;
const UsageCounts no_usage;
const PathSet no_paths;

// Reorders the arguments of the scoring call so that the rarely used ones can be left out. A null
// kick means there is no reference kick, and a bass then gets no role term.
float score(const SampleInfo& s, std::string_view role, const std::optional<std::string>& root = std::nullopt,
            const std::vector<std::string>& words = no_words, const UsageCounts& usage = no_usage,
            const PathSet& recent = no_paths, const SampleInfo* kick = nullptr) {
    return score_dsp_candidate(s, role, words, root, kick, usage, recent);
}

TEST(ScoringPicker, RecentUsedOncePercussion) {
    SampleInfo s = neutral("hit.wav");
    s.duration = 0.3f;
    // One earlier use leaves 65 and the length of 0.3 s adds 20, making 85. The result of -35
    // means that a recent path costs this role another 120.
    EXPECT_FLOAT_EQ(score(s, "perc", std::nullopt, no_words, {{s.filepath, 1}}, {s.filepath}), -35.0f);
}

TEST(ScoringPicker, UsageRatingAndLengthTerms) {
    const SampleInfo s = neutral("hit.wav");
    struct Case {
        std::uint64_t uses;
        float expected;
    };
    // An unused sample starts at 95. One use costs 30, two cost 69 and five cost 105, and from
    // there the loss stops growing: 40 uses score the same as 5.
    for (const Case c : {Case{0, 95.0f}, Case{1, 65.0f}, Case{2, 26.0f}, Case{5, -10.0f}, Case{40, -10.0f}}) {
        EXPECT_FLOAT_EQ(score(s, "fx", std::nullopt, no_words, {{s.filepath, c.uses}}), c.expected) << c.uses;
    }

    SampleInfo rated = s;
    rated.rating = 3;
    // Three points of rating add 30, while a rating of -1 takes off 200. A rejected sample thus
    // falls far below an unrated one.
    EXPECT_FLOAT_EQ(score(rated, "fx"), 125.0f);
    rated.rating = -1;
    EXPECT_FLOAT_EQ(score(rated, "fx"), -105.0f);

    struct Length {
        float seconds;
        float term;
    };
    // The bonus of 20 starts just above 0.05 s and still holds at exactly 2.0 s. Beyond that it
    // turns into a loss, -10 at 2.4 s, which is limited to -120, so 10 s and 100 s score alike.
    for (const Length l : {Length{0.05f, 0.0f}, Length{0.06f, 20.0f}, Length{2.0f, 20.0f}, Length{2.4f, -10.0f},
                           Length{10.0f, -120.0f}, Length{100.0f, -120.0f}}) {
        SampleInfo timed = s;
        timed.duration = l.seconds;
        EXPECT_NEAR(score(timed, "fx"), 95.0f + l.term, 1e-4) << l.seconds;
    }

    SampleInfo looped = s;
    // Only the name changes, not the path or the category. The word "Stem" alone costs 90 points,
    // from 95 down to 5.
    looped.filename = "Drum Stem.wav";
    EXPECT_FLOAT_EQ(score(looped, "fx"), 5.0f);
}

TEST(ScoringPicker, RoleTerms) {
    struct Case {
        std::string role;
        float duration;
        float peak_db;
        float brightness;
        std::string name;
        float role_term;
    };
    // The last column is what the role adds on top of the start and length terms. Several rows sit
    // on a limit or just past it: a snare earns 30 at a brightness of 8000 but 15 at 8001, so the
    // upper limit is inclusive. The perc and cymbal rows get no role term even when loud and
    // bright.
    const std::vector<Case> cases = {
        {"kick", 0.12f, -18.0f, 0.0f, "k.wav", 25.0f},
        {"kick", 0.65f, -40.0f, 0.0f, "k.wav", 15.0f},
        {"kick", 0.9f, -40.0f, 0.0f, "k.wav", 0.0f},
        {"kick", 1.3f, -40.0f, 0.0f, "k.wav", -40.0f},
        {"snare", 0.1f, -40.0f, 1200.0f, "s.wav", 30.0f},
        {"snare", 0.5f, -40.0f, 8000.0f, "s.wav", 30.0f},
        {"snare", 0.5f, -40.0f, 8001.0f, "s.wav", 15.0f},
        {"clap", 1.6f, -40.0f, 0.0f, "c.wav", -35.0f},
        {"clap", 1.0f, -40.0f, 0.0f, "c.wav", 0.0f},
        {"hihat_open", 0.25f, -40.0f, 0.0f, "hat.wav", 0.0f},
        {"hihat_open", 0.25f, -40.0f, 3000.0f, "hat_OPEN.wav", 40.0f},
        {"hihat_open", 1.8f, -40.0f, 0.0f, "hat.wav", 25.0f},
        {"hihat_closed", 0.35f, -40.0f, 3500.0f, "hat.wav", 40.0f},
        {"hihat_closed", 0.3f, -40.0f, 0.0f, "open hat.wav", 0.0f},
        {"hihat_closed", 0.4f, -40.0f, 0.0f, "hat.wav", 0.0f},
        {"hihat_closed", 0.5f, -40.0f, 3499.0f, "hat.wav", -35.0f},
        {"perc", 0.5f, 0.0f, 5000.0f, "p.wav", 0.0f},
        {"cymbal", 0.5f, 0.0f, 5000.0f, "p.wav", 0.0f},
        {"bass", 0.5f, 0.0f, 5000.0f, "b.wav", 0.0f},  // no reference kick
    };
    for (const Case& c : cases) {
        SampleInfo s = neutral(c.name);
        s.duration = c.duration;
        s.peak_db = c.peak_db;
        s.brightness = c.brightness;
        // Repeats the length rule for the range this table uses. A row longer than 2.0 s would
        // also need the loss for long samples, which is not modelled here.
        const float length_term = c.duration > 0.05f && c.duration <= 2.0f ? 20.0f : 0.0f;
        EXPECT_FLOAT_EQ(score(s, c.role), 95.0f + length_term + c.role_term) << c.role << " " << c.duration;
    }
}

TEST(ScoringPicker, TonalTermFollowsTheKitRoot) {
    struct Case {
        std::string note;
        float term;
    };
    // Measured from the root C, A and F are 3 and 5 semitones away and gain 40, D is 2 away and
    // gains 20, and C# and F#, at 1 and 6, lose 60. A note that is not known gains 20, the same as
    // D. This is milder than the layer picker, which refuses D on a C pad.
    for (const Case& c : {Case{"A", 40.0f}, Case{"F", 40.0f}, Case{"D", 20.0f}, Case{"C#", -60.0f},
                          Case{"F#", -60.0f}, Case{"Unknown", 20.0f}, Case{"", 20.0f}}) {
        SampleInfo s = neutral("pad.wav", "Synth");
        s.note = c.note;
        EXPECT_FLOAT_EQ(score(s, "tonal_melodic", std::string("C")), 95.0f + c.term) << c.note;
    }
    SampleInfo s = neutral("pad.wav", "Synth");
    s.note = "C#";
    EXPECT_FLOAT_EQ(score(s, "tonal_melodic"), 95.0f);  // no kit root: no term
}

TEST(ScoringPicker, BassTermUsesTheCollisionGuard) {
    SampleInfo kick = neutral("kick.wav", "Kick");
    kick.note = "C";
    kick.pitch_hz = 50.0f;
    SampleInfo clash = neutral("808.wav", "Bass");
    clash.note = "C";
    clash.pitch_hz = 52.0f;  // within 12 Hz below 80 Hz: 0.40 + 0.18, not decoupled
    // A collision costs 50 and the guard's own score is then added thirtyfold: 95 - 50 + 17.4 =
    // 62.4. The tolerance absorbs float rounding.
    EXPECT_NEAR(score(clash, "bass", std::nullopt, no_words, no_usage, no_paths, &kick), 95.0f - 50.0f + 30.0f * 0.58f,
                1e-4);
    SampleInfo apart = clash;
    apart.pitch_hz = 40.0f;
    // The kick is passed by pointer, so the change is seen by the next call. The pair now earns 40
    // instead of losing 50, and 95 + 40 + 29.1 = 164.1.
    kick.pitch_hz = 70.0f;  // kick ≥ 62, bass ≤ 48: 0.40 + 0.57, decoupled
    EXPECT_NEAR(score(apart, "bass", std::nullopt, no_words, no_usage, no_paths, &kick), 95.0f + 40.0f + 30.0f * 0.97f,
                1e-4);
}

TEST(ScoringPicker, VibeKeywordsCountPerWord) {
    EXPECT_EQ(vibe_keywords("Modern Boom Bap"), (std::vector<std::string>{"modern", "boom", "bap"}));
    // The hyphen splits the word, and the two pieces of two letters are then too short to be kept.
    EXPECT_EQ(vibe_keywords("lo-fi boom bap"), (std::vector<std::string>{"boom", "bap"}));
    EXPECT_EQ(vibe_keywords("Boom boom!"), (std::vector<std::string>{"boom", "boom"}));
    // Accented capitals are lowered too, and the underscore separates words. "dé" is kept although
    // it has two letters, because it takes three bytes in UTF-8: the minimum length is counted in
    // bytes.
    EXPECT_EQ(vibe_keywords("Ünïcode_Ñandú dé"), (std::vector<std::string>{"ünïcode", "ñandú", "dé"}));
    EXPECT_TRUE(vibe_keywords("   ").empty());

    SampleInfo s = neutral("BOOM_kick.wav");
    // The same word twice gives two keywords, and both count. The file name earns 18 for each, 36
    // in all, and a matching folder adds 25 for each, which makes 86.
    const auto words = vibe_keywords("boom Boom");
    EXPECT_FLOAT_EQ(score(s, "fx", std::nullopt, words), 95.0f + 36.0f);
    s.folder_path = "/Samples/Boom Bap";
    EXPECT_FLOAT_EQ(score(s, "fx", std::nullopt, words), 95.0f + 86.0f);
}

TEST(ScoringPicker, WeightsOfTheTopFour) {
    const std::vector<ScoredCandidate> top = {{0, 100.0f}, {1, 90.0f}, {2, 80.0f}, {3, 70.0f}};
    // A weight is the distance to the lowest score in the group plus 1, so 100 against 70 gives 31
    // and the lowest still has a weight of 1. That keeps even the last candidate drawable and
    // gives a single candidate the weight 1.
    EXPECT_EQ(stochastic_weights(top), (std::vector<float>{31.0f, 21.0f, 11.0f, 1.0f}));
    EXPECT_EQ(stochastic_weights({{0, 5.0f}}), (std::vector<float>{1.0f}));

    const std::vector<float> weights = {31.0f, 21.0f, 11.0f, 1.0f};
    struct Draw {
        float r;
        std::size_t chosen;
    };
    // The weights add up to 31, 52, 63 and 64 in turn, and the first sum that reaches the draw
    // wins. Exactly 31.0 therefore still means the first candidate, while 31.5 means the second. A
    // draw past the total, such as 70, falls back to the first.
    for (const Draw d : {Draw{0.0f, 0}, Draw{31.0f, 0}, Draw{31.5f, 1}, Draw{52.0f, 1}, Draw{62.5f, 2},
                         Draw{63.5f, 3}, Draw{70.0f, 0}}) {
        EXPECT_EQ(choose_by_weight(weights, d.r), d.chosen) << d.r;
    }
}

TEST(ScoringPicker, ScoresThatAreNotNumbersSortLastAndKeepTheSortValid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ScoredCandidate> candidates;
    for (std::size_t i = 0; i < 40; ++i) {
        // Every third score is NaN and the others take only five values. The many ties are needed
        // to show that equal scores keep their order.
        candidates.push_back({i, i % 3 == 0 ? nan : static_cast<float>(i % 5)});
    }
    sort_by_score_descending(candidates);
    // The size serves as "no NaN seen yet". Once it has been replaced, any later number fails the
    // check in the loop.
    std::size_t first_nan = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (std::isnan(candidates[i].score)) {
            if (first_nan == candidates.size()) first_nan = i;
        } else {
            EXPECT_EQ(first_nan, candidates.size()) << "a number after a NaN at " << i;
        }
        // Pairs that contain a NaN are left out, because a comparison with NaN is false and would
        // fail here for the wrong reason.
        if (i > 0 && !std::isnan(candidates[i].score) && !std::isnan(candidates[i - 1].score)) {
            EXPECT_GE(candidates[i - 1].score, candidates[i].score);
            if (candidates[i - 1].score == candidates[i].score) {
                EXPECT_LT(candidates[i - 1].position, candidates[i].position);  // stable
            }
        }
    }
    // The top four without a full sort are the sort's first four.
    RandomEngine random(13);
    for (int round = 0; round < 50; ++round) {
        std::vector<ScoredCandidate> pool;
        // Gives 0 to 11 candidates, so the rounds can include empty pools and pools with fewer
        // than the four asked for.
        const std::size_t size = random() % 12;
        for (std::size_t i = 0; i < size; ++i) {
            // A draw of 0 becomes NaN and 1 to 6 become the scores 1, 2, 0, 1, 2, 0. With so few
            // values, the shortcut agrees with the full sort only if it also settles ties by
            // position.
            const auto draw = random() % 7;
            pool.push_back({i, draw == 0 ? nan : static_cast<float>(draw % 3)});
        }
        std::vector<ScoredCandidate> sorted = pool;
        sort_by_score_descending(sorted);
        // The limit keeps the resize from growing a short list with made-up entries.
        sorted.resize(std::min<std::size_t>(sorted.size(), 4));
        const auto top = top_by_score(pool, 4);
        ASSERT_EQ(top.size(), sorted.size());
        // Compares positions instead of scores, since a NaN never equals itself and equal scores
        // would hide a wrong order.
        for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].position, sorted[i].position) << round;
    }
    // Weights stay usable when a top score is not a number.
    EXPECT_EQ(stochastic_weights({{0, 10.0f}, {1, nan}}), (std::vector<float>{1.0f, 0.5f}));
}

TEST(ScoringPicker, KitName) {
    RandomEngine random(1);
    const std::vector<SampleInfo> pool = {neutral("a.wav")};
    // One sample is enough because only the name is read. Blanks around the text are cut off while
    // its letter case stays. Text made of blanks alone counts as empty and gives the default name.
    EXPECT_EQ(content_aware_dsp_kit_selection(pool, "  Modern Boom Bap ", "standard", no_usage, no_paths, random).kit_name,
              "Modern Boom Bap (DSP Matched)");
    EXPECT_EQ(content_aware_dsp_kit_selection(pool, " \t ", "standard", no_usage, no_paths, random).kit_name,
              "Studio (DSP Matched)");
    EXPECT_EQ(dsp_kit_name(""), "Studio (DSP Matched)");
}

TEST(ScoringPicker, EmptyBucketsTakeTheFirstUnpickedPosition) {
    RandomEngine random(7);
    // Nothing is a kick and nothing is "other": pick 1 is pool position 0.
    std::vector<SampleInfo> pool;
    // Twenty samples for sixteen picks leave room for every pick to be different, which the last
    // check demands.
    for (int i = 0; i < 20; ++i) pool.push_back(neutral("snare" + std::to_string(i) + ".wav", "Snare"));
    const KitSelection selection = content_aware_dsp_kit_selection(pool, "x", "standard", no_usage, no_paths, random);
    ASSERT_EQ(selection.picks.size(), 16u);
    EXPECT_EQ(selection.picks[0], 0u);
    EXPECT_EQ(std::set<std::size_t>(selection.picks.begin(), selection.picks.end()).size(), 16u);
}

TEST(ScoringPicker, SmallPoolsRepeatTheDefaultPositions) {
    RandomEngine random(3);
    std::vector<SampleInfo> pool;
    for (int i = 0; i < 10; ++i) pool.push_back(neutral("hit" + std::to_string(i) + ".wav"));
    const KitSelection selection = content_aware_dsp_kit_selection(pool, "x", "standard", no_usage, no_paths, random);
    ASSERT_EQ(selection.picks.size(), 16u);
    const std::set<std::size_t> first_ten(selection.picks.begin(), selection.picks.begin() + 10);
    EXPECT_EQ(first_ten.size(), 10u);
    // The other defaults are counted from the first pick. The ten samples are used up after ten
    // picks, so repeats start at index 10. With k = 4, that pick is (4 + 9) mod 10 = 3.
    const std::size_t k = selection.picks[0];
    for (std::size_t pick = 10; pick < 16; ++pick) {
        // Picks 11 to 16 have the defaults (K + 9) … (K + 14) mod 10.
        EXPECT_EQ(selection.picks[pick], (k + pick - 1) % 10) << pick;
    }
}

// A library as the scanner files it: claps under "Snare" with the percussion type "Clap",
// cymbals under "Hihat" with the crash or ride in the file name.
std::vector<SampleInfo> filed_library() {
    // Three samples of each of thirteen kinds, 39 in all, in a fixed order. Tests recognise the
    // kind by the start of the file name.
    std::vector<SampleInfo> pool;
    auto add = [&](const std::string& name, const std::string& category, float duration, const char* perc_type = nullptr) {
        SampleInfo s = test::make_sample("/lib/" + name, category);
        s.duration = duration;
        // Without a type given here, the sample keeps whatever the fixture set.
        if (perc_type) s.perc_type = perc_type;
        pool.push_back(s);
    };
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        add("kick" + n + ".wav", "Kick", 0.4f);
        add("snare" + n + ".wav", "Snare", 0.3f);
        // The name is spelled "clp" so that it does not contain "clap". These sounds can then be
        // recognised as claps only through their percussion type.
        add("clp" + n + ".wav", "Snare", 0.3f, "Clap");
        add("808_" + n + ".wav", "Bass", 1.0f);
        add("hat" + n + ".wav", "Hihat", 0.2f);
        add("crash" + n + ".wav", "Hihat", 1.5f);
        add("ride" + n + ".wav", "Hihat", 1.5f);
        add("conga" + n + ".wav", "Percussion", 0.3f, "Conga");
        add("shaker" + n + ".wav", "Percussion", 0.3f, "Shaker");
        add("vox" + n + ".wav", "Vocal", 1.0f);
        add("synth" + n + ".wav", "Synth", 1.0f);
        add("guitar" + n + ".wav", "Guitar", 1.0f);
        add("riser" + n + ".wav", "FX", 1.0f);
    }
    return pool;
}

TEST(ScoringPicker, StandardPlanFillsClapAndCymbalRolesFromTheLibrarysCategories) {
    const std::vector<SampleInfo> pool = filed_library();
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        RandomEngine random(seed);
        const KitSelection selection =
            content_aware_dsp_kit_selection(pool, "Modern Boom Bap", "standard", no_usage, no_paths, random);
        ASSERT_EQ(selection.picks.size(), 16u);
        EXPECT_EQ(std::set<std::size_t>(selection.picks.begin(), selection.picks.end()).size(), 16u);
        // Looks a pick up by its place in the plan. The comparisons below use rfind with position
        // 0, which tests whether the name starts with the given text.
        auto name = [&](std::size_t pick) { return pool[selection.picks[pick]].filename; };
        EXPECT_EQ(name(0).rfind("kick", 0), 0u) << name(0);
        EXPECT_EQ(name(1).rfind("snare", 0), 0u) << name(1);
        EXPECT_EQ(name(2).rfind("clp", 0), 0u) << name(2);
        EXPECT_EQ(name(3).rfind("808", 0), 0u) << name(3);
        EXPECT_EQ(name(4).rfind("hat", 0), 0u) << name(4);
        EXPECT_EQ(name(5).rfind("hat", 0), 0u) << name(5);
        // Crash and ride are both accepted, since either can fill a cymbal role. Picks 6 to 9 and
        // pick 15 have no check by name and only have to differ from the rest.
        for (std::size_t pick : {10u, 11u}) {
            EXPECT_TRUE(name(pick).rfind("crash", 0) == 0 || name(pick).rfind("ride", 0) == 0) << name(pick);
        }
        EXPECT_EQ(name(12).rfind("vox", 0), 0u) << name(12);
        EXPECT_EQ(name(13).rfind("synth", 0), 0u) << name(13);
        EXPECT_EQ(name(14).rfind("guitar", 0), 0u) << name(14);
        EXPECT_EQ(selection.kit_name, "Modern Boom Bap (DSP Matched)");
    }
}

TEST(ScoringPicker, PercussionKitsDrawPercussionThenClaps) {
    const std::vector<SampleInfo> pool = filed_library();
    RandomEngine random(11);
    const KitSelection selection =
        content_aware_dsp_kit_selection(pool, "Afro", "percussion", no_usage, no_paths, random);
    ASSERT_EQ(selection.picks.size(), 16u);
    std::set<std::string> first_six;
    // Five letters cut "shaker" to "shake" and leave "conga" whole. The library has three of each,
    // just enough for these six picks before the claps take over.
    for (std::size_t pick = 0; pick < 6; ++pick) first_six.insert(pool[selection.picks[pick]].filename.substr(0, 5));
    EXPECT_EQ(first_six, (std::set<std::string>{"conga", "shake"}));
    for (std::size_t pick = 6; pick < 9; ++pick) {
        EXPECT_EQ(pool[selection.picks[pick]].filename.rfind("clp", 0), 0u);
    }
}

TEST(ScoringPicker, RecentAndOverusedSoundsLoseToFreshOnes) {
    // Two kicks; the recent, overused one is 70 + 45 + 60 = 175 points behind and never drawn.
    std::vector<SampleInfo> pool = {neutral("kick_old.wav", "Kick"), neutral("kick_new.wav", "Kick")};
    // These bring the pool to 22 samples, so the other roles can be filled without falling back on
    // the old kick.
    for (int i = 0; i < 20; ++i) pool.push_back(neutral("hit" + std::to_string(i) + ".wav"));
    // Usage counts and recent paths are both looked up by file path, so they are taken from the
    // pool entry itself.
    const UsageCounts usage = {{pool[0].filepath, 9}};
    const PathSet recent = {pool[0].filepath};
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        RandomEngine random(seed);
        EXPECT_EQ(content_aware_dsp_kit_selection(pool, "", "standard", usage, recent, random).picks[0], 1u);
    }
}

}  // namespace
}  // namespace tessaloom::kit_generation
