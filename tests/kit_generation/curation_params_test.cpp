// Curation modes: resolving the request's mode text and maximum, and narrowing the pool.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit_generation/curation_params.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// One request and its outcome. An empty optional means the request left the field out, which is
// not the same as a given value such as 0.0 or false.
struct ResolveCase {
    std::optional<std::string> mode;
    std::optional<float> max;
    std::optional<bool> include_loops;
    std::string expected_mode;
    float expected_max;
    bool expected_truncate;
};

TEST(CurationParams, ResolvesModeMaximumAndTruncateFlag) {
    // Mode text is trimmed and compared without regard to case; absent or blank text leaves the
    // choice to the loop switch, and unknown text means short one-shots. The maximum defaults to 2
    // and is held to 0.25 to 4, except in extended mode, where it defaults to 8 and is held to 2
    // to 30. So 10 becomes 4 in short mode, and 1 becomes 2 in extended mode.
    const std::vector<ResolveCase> cases = {
        {std::nullopt, std::nullopt, std::nullopt, "short_one_shots", 2.0f, true},
        {std::nullopt, std::nullopt, false, "short_one_shots", 2.0f, true},
        {std::nullopt, std::nullopt, true, "extended_samples", 8.0f, false},
        {"   ", std::nullopt, true, "extended_samples", 8.0f, false},
        {"", std::nullopt, false, "short_one_shots", 2.0f, true},
        {" LONG ", std::nullopt, false, "extended_samples", 8.0f, false},
        {"Extended", std::nullopt, false, "extended_samples", 8.0f, false},
        {"TRUNCATE_LOOPS", std::nullopt, false, "loops_and_truncate", 2.0f, true},
        {"loops_truncate", std::nullopt, false, "loops_and_truncate", 2.0f, true},
        {"loops_and_truncate", 5.0f, true, "loops_and_truncate", 4.0f, true},
        // A given mode text decides alone; the loop switch no longer matters.
        {"loops", std::nullopt, true, "short_one_shots", 2.0f, true},
        {"short", std::nullopt, false, "short_one_shots", 2.0f, true},
        {"extended_sample", std::nullopt, false, "short_one_shots", 2.0f, true},
        {"short_one_shots", 0.1f, std::nullopt, "short_one_shots", 0.25f, true},
        {"short_one_shots", 10.0f, std::nullopt, "short_one_shots", 4.0f, true},
        {"short_one_shots", 1.5f, std::nullopt, "short_one_shots", 1.5f, true},
        {"extended_samples", 1.0f, std::nullopt, "extended_samples", 2.0f, false},
        {"extended_samples", 45.0f, std::nullopt, "extended_samples", 30.0f, false},
        {"extended_samples", std::nullopt, std::nullopt, "extended_samples", 8.0f, false},
        {"loops_and_truncate", 0.0f, std::nullopt, "loops_and_truncate", 0.25f, true},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.mode.value_or("<none>"));
        const CurationParams params = resolve_curation_params(c.mode, c.max, c.include_loops);
        EXPECT_EQ(params.mode, c.expected_mode);
        EXPECT_FLOAT_EQ(params.max_duration, c.expected_max);
        EXPECT_EQ(params.truncate, c.expected_truncate);
    }
}

SampleInfo sound(const std::string& name, const std::string& category, float duration) {
    SampleInfo s = test::make_sample("/lib/" + name, category);
    s.duration = duration;
    return s;
}

// The category stays Percussion, so what marks this sample as a loop is its sample_type.
SampleInfo loop(const std::string& name, float duration) {
    SampleInfo s = sound(name, "Percussion", duration);
    s.sample_type = "loop";
    return s;
}

// Reduces a pool to its file names, so that comparing two pools checks their order as well as
// their contents.
std::vector<std::string> names(const std::vector<SampleInfo>& samples) {
    std::vector<std::string> out;
    for (const SampleInfo& s : samples) out.push_back(s.filename);
    return out;
}

// File names count up from 0, as in kick0.wav, which keeps the entries of one batch distinct.
std::vector<SampleInfo> numbered(const std::string& stem, const std::string& category, float duration, int count) {
    std::vector<SampleInfo> out;
    for (int i = 0; i < count; ++i) out.push_back(sound(stem + std::to_string(i) + ".wav", category, duration));
    return out;
}

// The two arguments must be different vectors, since insert can't take a range from the vector it
// is growing.
void append(std::vector<SampleInfo>& to, const std::vector<SampleInfo>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(PoolFilter, EmptyInputGivesEmptyPool) {
    EXPECT_TRUE(filter_pool_by_curation({}, "short_one_shots", false, false, "standard", 2.0f).empty());
}

TEST(PoolFilter, PercussionKitNeedsEightPercussionLikeHits) {
    // The 20 kicks don't count as percussion-like, so only the seven shakers do at first. They do
    // pass the short mode rules, and 20 + 7 gives the 27 expected from the fallback.
    std::vector<SampleInfo> input = numbered("kick", "Kick", 0.3f, 20);
    append(input, numbered("shaker", "Percussion", 0.3f, 7));
    input.push_back(sound("long_perc.wav", "Percussion", 2.3f));  // beyond M + 0.2
    input.push_back(loop("perc_loop.wav", 1.0f));                  // a loop never counts

    // Seven qualify: the mode rules apply to the whole input instead.
    EXPECT_EQ(filter_pool_by_curation(input, "short_one_shots", false, false, "percussion", 2.0f).size(), 27u);

    // The eighth qualifying hit, filed under Snare. From here the percussion rule stands and the
    // pool shrinks from 27 to these eight, with the kicks gone.
    input.push_back(sound("clap0.wav", "Snare", 2.1f));  // within M + 0.2
    const auto pool = filter_pool_by_curation(input, "short_one_shots", false, false, "percussion", 2.0f);
    EXPECT_EQ(pool.size(), 8u);
    EXPECT_EQ(pool.back().filename, "clap0.wav");
    // Letter case counts: "Percussion" is a standard kit.
    EXPECT_EQ(filter_pool_by_curation(input, "short_one_shots", false, false, "Percussion", 2.0f).size(), 28u);
}

TEST(PoolFilter, ShortModeFallsBackToTheRelaxedPassBelowSixteen) {
    // Fifteen kicks are one short of the sixteen the strict pass needs. The relaxed pass then adds
    // the pad and the 2.4 second snare, giving 17, while the 2.6 second snare and the loop stay
    // out.
    std::vector<SampleInfo> input = numbered("kick", "Kick", 0.4f, 15);
    input.push_back(sound("pad.wav", "Synth", 0.5f));        // melodic: only the relaxed pass keeps it
    input.push_back(sound("snare_long.wav", "Snare", 2.4f)); // within M + 0.5
    input.push_back(sound("snare_longer.wav", "Snare", 2.6f));
    input.push_back(loop("drum_loop.wav", 1.0f));

    const auto pool = filter_pool_by_curation(input, "short_one_shots", false, false, "standard", 2.0f);
    EXPECT_EQ(pool.size(), 17u);
    EXPECT_EQ(pool[15].filename, "pad.wav");
    EXPECT_EQ(pool[16].filename, "snare_long.wav");

    // One more strict survivor makes sixteen: the strict pass stands.
    input.push_back(sound("kick_extra.wav", "Kick", 2.1f));
    const auto strict = filter_pool_by_curation(input, "short_one_shots", false, false, "standard", 2.0f);
    EXPECT_EQ(strict.size(), 16u);
    EXPECT_EQ(strict.back().filename, "kick_extra.wav");
    // include_melodic lets the synth through the strict pass as well.
    EXPECT_EQ(filter_pool_by_curation(input, "short_one_shots", true, false, "standard", 2.0f).size(), 17u);
}

TEST(PoolFilter, ShortModeOfOnlyLoopsKeepsEverything) {
    // Each entry is a loop by a different sign: the sample_type of a.wav, the file name of
    // drum_stem.wav and the category of b.wav. With no ordinary hit left, the caller gets the
    // whole input in its order and not an empty pool.
    std::vector<SampleInfo> input = {loop("a.wav", 4.0f), sound("drum_stem.wav", "Kick", 0.3f), sound("b.wav", "Loop", 0.5f)};
    EXPECT_EQ(names(filter_pool_by_curation(input, "short_one_shots", false, false, "standard", 2.0f)),
              names(input));
}

TEST(PoolFilter, LoopsAndTruncateKeepsTheWholeInput) {
    // Both sounds are far over the 2 second maximum and one is a vocal, yet neither length nor
    // category removes anything in this mode.
    std::vector<SampleInfo> input = {loop("a.wav", 12.0f), sound("vox.wav", "Vocal", 9.0f)};
    EXPECT_EQ(names(filter_pool_by_curation(input, "loops_and_truncate", false, false, "standard", 2.0f)), names(input));
}

TEST(PoolFilter, ExtendedModeDropsLongLoopsUnlessLoopsAreIncluded) {
    // Eleven kicks, the long one-shot and the short loop make 13 survivors, just above the minimum
    // of twelve. The long loop falls to its length and the choir to its Vocal category.
    std::vector<SampleInfo> input = numbered("kick", "Kick", 0.4f, 11);
    input.push_back(sound("long_oneshot.wav", "Percussion", 25.0f));
    input.push_back(loop("long_loop.wav", 25.0f));
    input.push_back(loop("short_loop.wav", 6.0f));
    input.push_back(sound("choir.wav", "Vocal", 3.0f));

    auto pool = names(filter_pool_by_curation(input, "extended_samples", false, false, "standard", 8.0f));
    EXPECT_EQ(pool.size(), 13u);
    // A one-shot of 25 seconds stays although the maximum is 8; here the length limit applies to
    // loops.
    EXPECT_EQ(pool[11], "long_oneshot.wav");
    EXPECT_EQ(pool[12], "short_loop.wav");

    // With melodic sounds and loops both allowed, nothing is dropped and all 15 return.
    pool = names(filter_pool_by_curation(input, "extended_samples", true, true, "standard", 8.0f));
    EXPECT_EQ(pool.size(), 15u);

    // Fewer than twelve survivors: the whole input.
    input.erase(input.begin(), input.begin() + 3);
    EXPECT_EQ(filter_pool_by_curation(input, "extended_samples", false, false, "standard", 8.0f).size(), input.size());
}

TEST(PoolFilter, MissingLengthsPassAndOnlyTheExactLoopTypeCounts) {
    // A length of 0 means unknown, not very short, so it can't be a reason to drop a sound. All
    // fifteen kicks must pass for the total to reach sixteen.
    std::vector<SampleInfo> input = numbered("kick", "Kick", 0.0f, 15);  // duration 0: length missing
    SampleInfo capital = sound("hit.wav", "Percussion", 0.3f);
    // If the type were matched without regard to case, this hit would be dropped as a loop and the
    // pool would end at fifteen.
    capital.sample_type = "Loop";  // not "loop": not a loop by this field
    input.push_back(capital);
    const auto pool = filter_pool_by_curation(input, "short_one_shots", false, false, "standard", 2.0f);
    EXPECT_EQ(pool.size(), 16u);
    EXPECT_EQ(pool.back().filename, "hit.wav");
}

}  // namespace
}  // namespace tessaloom::kit_generation
