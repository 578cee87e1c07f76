/*
 * Checks small helpers that read a property off one sample or compare two plain values: loop, clap
 * and cymbal recognition, the distance between two notes, and the order of scores. The tests call
 * the helpers directly and share no state beyond a local function that builds a sample from a name
 * and a category.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "kit_generation/sample_traits.h"

namespace tessaloom::kit_generation {
namespace {

SampleInfo sound(const std::string& filename, const std::string& category) {
    SampleInfo s;
    s.filepath = "/lib/" + filename;
    s.filename = filename;
    s.category_heuristic = category;
    return s;
}

TEST(SampleTraits, LoopTest) {
    SampleInfo typed = sound("a.wav", "Kick");
    typed.sample_type = "loop";
    SampleInfo upper_typed = typed;
    upper_typed.sample_type = "Loop";
    EXPECT_TRUE(is_loop_sample(typed));
    EXPECT_FALSE(is_loop_sample(upper_typed));  // the type compares exactly
    EXPECT_TRUE(is_loop_sample(sound("a.wav", "LOOP")));
    // The category has to be the whole word in any letter case, so the plural does not count. In
    // file names a part is enough, as the next cases show.
    EXPECT_FALSE(is_loop_sample(sound("a.wav", "Loops")));
    EXPECT_TRUE(is_loop_sample(sound("Drum_LOOP_90.wav", "Percussion")));
    EXPECT_TRUE(is_loop_sample(sound("bass_Stem.wav", "Bass")));
    EXPECT_FALSE(is_loop_sample(sound("kick.wav", "Kick")));
}

TEST(SampleTraits, ClapsAndCymbals) {
    SampleInfo typed = sound("slap.wav", "Snare");
    typed.perc_type = "Clap";
    EXPECT_TRUE(sample_says_clap(typed));
    EXPECT_TRUE(sample_says_clap(sound("HandClap.wav", "Snare")));
    EXPECT_FALSE(sample_says_clap(sound("snare.wav", "Clap")));  // the category is not looked at
    EXPECT_TRUE(sample_says_cymbal(sound("Cymbal_Swell.wav", "Hihat")));
    EXPECT_FALSE(sample_says_cymbal(sound("crash.wav", "Hihat")));
}

TEST(SampleTraits, KeyDistance) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> distance;
    };
    // The distance runs the shorter way round the twelve semitones: C to A is nine up but three
    // down, so 3. The octave digit is ignored and Db equals C#, which gives 0. A missing note
    // gives no distance at all.
    const Case cases[] = {{"C", "C#", 1}, {"C", "D", 2},  {"C", "A", 3},  {"C", "E", 4}, {"C", "F", 5},
                          {"C", "F#", 6}, {"B", "C", 1},  {"C", "B", 1},  {"Db3", "C#", 0},
                          {"C", "Unknown", std::nullopt}, {"", "C", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(key_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
    EXPECT_TRUE(is_known_note("C"));
    EXPECT_FALSE(is_known_note("Unknown"));
    EXPECT_FALSE(is_known_note(""));
    // The marker is compared exactly, so the lower-case spelling passes as a known note.
    EXPECT_TRUE(is_known_note("unknown"));
}

TEST(SampleTraits, ScoreOrderPlacesNaNLastAndKeepsTies) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second value is the starting position, which makes the order of the tied 1.0 scores and
    // of the two NaNs visible after sorting.
    std::vector<std::pair<double, int>> scored = {{1.0, 0}, {nan, 1}, {3.0, 2}, {1.0, 3}, {nan, 4}, {-2.0, 5}};
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return score_before(a.first, b.first); });
    std::vector<int> order;
    for (const auto& s : scored) order.push_back(s.second);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 3, 5, 1, 4}));
    // A sort needs a comparison that never puts an element before itself. A NaN therefore ranks
    // equal to another NaN and behind any number.
    EXPECT_FALSE(score_before(nan, nan));
    EXPECT_FALSE(score_before(nan, 1.0));
    EXPECT_TRUE(score_before(1.0, nan));
}

}  // namespace
}  // namespace tessaloom::kit_generation
