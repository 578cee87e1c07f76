// Pad swap: the candidate score, the kit context, and when the kit folder is rewritten.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit_generation/pad_swap.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// Ratings are set to 0 here so that the rating term stays out of a score unless a test sets one. A
// duration of 0 and the note "Unknown" stand for facts that were never measured, and the defaults
// lean on that.
SampleInfo sound(const std::string& name, const std::string& category, float duration = 0.0f,
                 const std::string& note = "Unknown") {
    SampleInfo s = test::make_sample("/lib/" + name, category);
    s.duration = duration;
    s.note = note;
    s.rating = 0;
    return s;
}

const UsageCounts no_usage;
const PathSet no_paths;
const CurationParams short_mode{"short_one_shots", 2.0f, true};
const CurationParams extended_mode{"extended_samples", 8.0f, false};
const CurationParams loops_mode{"loops_and_truncate", 2.0f, true};

// Each row starts from the flat base of 50 and adds the terms written out in its expected sum, so
// a row that fails points to the term that moved. The same candidate is scored under different
// modes, use counts, recent sets and ratings.
TEST(PadSwapScore, ModeUsageRecentAndRatingTerms) {
    // A kit with one percussion sound and a percussion target has no key to follow and no kick or
    // bass to pair with, which keeps the base at 50 for all rows.
    const SwapContext plain = swap_context({sound("p.wav", "Percussion")}, "Percussion");
    struct Case {
        std::string name;
        float duration;
        const CurationParams* params;
        std::uint64_t uses;
        bool recent;
        std::int32_t rating;
        float expected;
    };
    // In the short mode 1 s earns 30 and 3 s costs 90, while an unknown length of 0 does neither.
    // Two uses cost 20 and five cost 40, so the penalty does not grow in step with the count. In
    // the loops mode 1.9 s earns 35 and 1.8 s nothing, but a name with "loop" earns it even at 0.5
    // s. In the extended mode a rating of -3 and 30 s leave the score at 85.
    const std::vector<Case> cases = {
        {"hit.wav", 1.0f, &short_mode, 0, false, 0, 50 + 30 + 35},
        {"hit.wav", 3.0f, &short_mode, 0, false, 0, 50 - 90 + 35},
        {"Drum Loop.wav", 3.0f, &short_mode, 0, false, 0, 50 - 90 - 100 + 35},
        {"hit.wav", 0.0f, &short_mode, 0, false, 0, 50 + 35},
        {"hit.wav", 1.0f, &short_mode, 5, false, 0, 50 + 30 - 40},
        {"hit.wav", 1.0f, &short_mode, 2, false, 0, 50 + 30 - 20},
        {"hit.wav", 1.0f, &short_mode, 0, true, 1, 50 + 30 + 35 - 100 + 25},
        {"hit.wav", 1.9f, &loops_mode, 0, false, 0, 50 + 35 + 35},
        {"hit.wav", 1.8f, &loops_mode, 0, false, 0, 50 + 35},
        {"my_loop.wav", 0.5f, &loops_mode, 0, false, 0, 50 + 35 + 35},
        {"hit.wav", 30.0f, &extended_mode, 0, false, -3, 50 + 35},
    };
    for (const Case& c : cases) {
        SampleInfo s = sound(c.name, "Percussion", c.duration);
        s.rating = c.rating;
        // The candidate is entered even with 0 uses and must still get the 35 points of an unused
        // sound. The later tests get the same 35 from an empty map, so a zero entry and a missing
        // one count alike.
        const UsageCounts usage = {{s.filepath, c.uses}};
        const PathSet recent = c.recent ? PathSet{s.filepath} : PathSet{};
        EXPECT_FLOAT_EQ(score_swap_candidate(s, plain, *c.params, usage, recent), c.expected) << c.name << " " << c.duration;
    }
}

// For a tonal target the base comes from the candidate's note against the kit root, in place of
// the flat 50. The bass note F must win over the kick's C as root.
TEST(PadSwapScore, TonalPadsFollowTheBassKey) {
    const std::vector<SampleInfo> kit = {sound("kick.wav", "Kick", 0, "C"), sound("808.wav", "Bass", 0, "F"),
                                         sound("synth.wav", "Synth", 0, "A")};
    const SwapContext context = swap_context(kit, "Synth");
    EXPECT_EQ(context.kit_root, "F");
    EXPECT_TRUE(context.tonal_target);
    struct Case {
        std::string note;
        float base;
    };
    // Against root F, the root itself scores highest at 40 and its fifth C gets 38. F#, a semitone
    // up, and B, a tritone away, fall below zero, while an unknown note keeps 28 and so ranks
    // above a clash.
    for (const Case& c : {Case{"C", 38}, Case{"F#", -32}, Case{"F", 40}, Case{"G", 30}, Case{"B", -28},
                          Case{"Unknown", 28}}) {
        EXPECT_FLOAT_EQ(score_swap_candidate(sound("s.wav", "Synth", 0, c.note), context, extended_mode, no_usage, no_paths),
                        c.base + 35)
            << c.note;
    }
    // No bass: the kick's note; neither: C.
    EXPECT_EQ(swap_context({kit[0], kit[2]}, "Synth").kit_root, "C");
    // The kick in the kit above has the note C, which is also the last fallback, so that case
    // cannot tell the two apart. A kick in E can.
    EXPECT_EQ(swap_context({sound("kick.wav", "Kick", 0, "E")}, "Synth").kit_root, "E");
    EXPECT_EQ(swap_context({kit[2]}, "Synth").kit_root, "C");
}

// The base for these targets comes from pairing the candidate with the other half of the kit: a
// bass is measured against the kit's kick, and a kick against the kit's bass.
TEST(PadSwapScore, KickAndBassTargetsUseTheCollisionGuard) {
    SampleInfo kick = sound("kick.wav", "Kick", 0, "C");
    kick.pitch_hz = 70.0f;
    SampleInfo bass = sound("808.wav", "808 Bass", 0, "C");
    bass.pitch_hz = 40.0f;
    const std::vector<SampleInfo> kit = {kick, bass};

    // Kick at 70 Hz and bass at 40 Hz lie 30 Hz apart. The expected total is 38.8 + 20 + 35 =
    // 93.8, the last 35 being the bonus for an unused sound.
    const SwapContext for_bass = swap_context(kit, "808 Bass");
    EXPECT_TRUE(for_bass.bass_target);
    // 0.40 + 0.57 = 0.97, decoupled: 0.97 × 40 + 20.
    EXPECT_NEAR(score_swap_candidate(bass, for_bass, extended_mode, no_usage, no_paths), 0.97f * 40 + 20 + 35, 1e-3);

    const SwapContext for_kick = swap_context(kit, "Kick");
    EXPECT_TRUE(for_kick.kick_target);
    SampleInfo close_kick = kick;
    close_kick.pitch_hz = 45.0f;  // within 12 Hz of the bass below 80 Hz: 0.58, not decoupled
    // Only 5 Hz separate 45 from 40, so the 20 points turn into a loss of 30: 23.2 - 30 + 35 =
    // 28.2. The kit's own 70 Hz kick plays no part, as it is the pad being replaced.
    EXPECT_NEAR(score_swap_candidate(close_kick, for_kick, extended_mode, no_usage, no_paths), 0.58f * 40 - 30 + 35, 1e-3);

    // Without the other half the base is 50.
    EXPECT_FLOAT_EQ(score_swap_candidate(kick, swap_context({kick}, "Kick"), extended_mode, no_usage, no_paths), 85.0f);
    EXPECT_FLOAT_EQ(score_swap_candidate(bass, swap_context({bass}, "808 Bass"), extended_mode, no_usage, no_paths), 85.0f);
}

struct WriterLog {
    int curated_calls = 0;
    KitWriteOrder last;
    std::size_t last_count = 0;
};

// Each swap gets its own set of writers, but the lambda holds a shared pointer to one log, so
// calls add up across swaps. Nothing reaches the disk: the first writer returns a made-up path,
// and the second only fails.
KitWriters logging_writers(std::shared_ptr<WriterLog> log) {
    return KitWriters{[log](const KitWriteOrder& order, std::vector<SampleInfo>& samples) -> Result<WrittenKit> {
                          ++log->curated_calls;
                          log->last = order;
                          log->last_count = samples.size();
                          return WrittenKit{"/kits/" + order.kit_name, 0};
                      },
                      [](const KitWriteOrder&, const std::vector<SampleInfo>&) -> Result<std::filesystem::path> {
                          return fail("not used");
                      }};
}

TEST(PadSwap, TheFolderIsRewrittenOnlyWhenNameAndFolderAreGiven) {
    std::vector<SampleInfo> pool;
    for (int i = 0; i < 20; ++i) pool.push_back(sound("hit" + std::to_string(i) + ".wav", "Percussion", 0.3f));
    // The first 16 of 20 sounds form the kit, which leaves four in the pool that are not on a pad
    // yet.
    const std::vector<SampleInfo> kit(pool.begin(), pool.begin() + 16);
    KitManagers state;
    state.recent_samples = std::make_shared<RecentSamples>();
    auto log = std::make_shared<WriterLog>();
    RandomEngine random(3);

    SwapPadRequest request;
    request.current_samples = kit;
    request.pad_index = 2;
    request.pre_scanned_samples = pool;
    // Neither name nor folder is set for this swap, and the next one has a name only. Both must
    // still reply with a swap, without a call to the writer.
    ASSERT_TRUE(std::holds_alternative<SwapPadReply>(swap_pad(state, request, random, logging_writers(log))));
    request.kit_name = "Kit";
    ASSERT_TRUE(std::holds_alternative<SwapPadReply>(swap_pad(state, request, random, logging_writers(log))));
    EXPECT_EQ(log->curated_calls, 0);

    request.output_dir = "";  // empty counts as given: the writer picks the default folder
    ASSERT_TRUE(std::holds_alternative<SwapPadReply>(swap_pad(state, request, random, logging_writers(log))));
    EXPECT_EQ(log->curated_calls, 1);
    EXPECT_FALSE(log->last.quadrant_layers);
    // The request sets no firmware, mode or length, so these values show what the swap fills in by
    // default.
    EXPECT_EQ(log->last.target_os, "3.10");
    EXPECT_EQ(log->last.max_duration, 2.0f);
    EXPECT_TRUE(log->last.truncate);

    // "mpce_64" without layers is written as 16 pads.
    request.kit_mode = "mpce_64";
    swap_pad(state, request, random, logging_writers(log));
    EXPECT_FALSE(log->last.quadrant_layers);
}

TEST(PadSwap, APadBeyondTheSixtyFourLayersIsWrittenWithoutFollowingALayer) {
    // Seventeen pads and 64 layers: pad 16 has no layer; the 64-zone rewrite must not reach for one.
    std::vector<SampleInfo> pool;
    for (int i = 0; i < 30; ++i) pool.push_back(sound("hit" + std::to_string(i) + ".wav", "Percussion", 0.3f));
    std::vector<SampleInfo> kit(pool.begin(), pool.begin() + 17);
    std::vector<SampleInfo> layers;
    // Integer division gives each pad four layers in a row: layers 0 to 3 copy pad 0, and 60 to 63
    // copy pad 15.
    for (int i = 0; i < 64; ++i) layers.push_back(kit[i / 4]);
    KitManagers state;
    state.recent_samples = std::make_shared<RecentSamples>();
    auto log = std::make_shared<WriterLog>();
    RandomEngine random(9);

    SwapPadRequest request;
    request.current_samples = kit;
    request.quadrant_samples = layers;
    // Counting from zero this is the seventeenth pad. Its first layer would be 16 × 4 = 64, one
    // past the last index of 63.
    request.pad_index = 16;
    request.kit_mode = "mpce_64";
    request.kit_name = "Kit";
    request.output_dir = "/kits";
    request.pre_scanned_samples = pool;
    const auto outcome = swap_pad(state, request, random, logging_writers(log));
    ASSERT_TRUE(std::holds_alternative<SwapPadReply>(outcome));
    const SwapPadReply& reply = std::get<SwapPadReply>(outcome);
    EXPECT_TRUE(log->last.quadrant_layers);
    // The writer must receive the 64 layers and not the 17 pads, even though the swapped pad has
    // none among them.
    EXPECT_EQ(log->last_count, 64u);
    EXPECT_EQ(reply.replacement_sample.filepath, reply.selected_samples[16].filepath);
    // The swap shows up in the pad list alone; the layers come back exactly as they were sent.
    EXPECT_EQ(*reply.quadrant_samples, layers);
}

}  // namespace
}  // namespace tessaloom::kit_generation
