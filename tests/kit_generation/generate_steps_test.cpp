// The steps of the generate pipeline one by one, and the pipeline with a writer of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit_generation/generate_kit.h"
#include "pad_presets/pad_preset_manager.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// Exercises the generation steps singly with hand-built input, then runs generate_kit end to end
// with writers that touch no disk. Settings and preset choice come first, then picks are turned
// into samples, the quality report is adjusted for the kit type, and a last check can refuse
// before a writer is called. In the pipeline tests the writer records its order and changes the
// samples it is given, which makes the written copies distinguishable from the sounds as chosen.
// The random engines are seeded with fixed numbers, so a run can be repeated.
TEST(GenerateSteps, Defaults) {
    GenerateRequest request;
    GenerationSettings settings = apply_generation_defaults(request);
    EXPECT_EQ(settings.vibe, "Modern Boom Bap");
    EXPECT_EQ(settings.kit_mode, "mpce_64");
    EXPECT_EQ(settings.target_os, "3.10");
    EXPECT_EQ(settings.kit_type, "standard");
    EXPECT_TRUE(settings.mpce);

    request.vibe = "";
    // The trailing space is deliberate: the mode is matched exactly, without trimming, so "mpce_64
    // " does not switch the 64-zone layout on.
    request.kit_mode = "mpce_64 ";
    request.kit_type = "";
    settings = apply_generation_defaults(request);
    EXPECT_EQ(settings.vibe, "");  // a present empty text stays empty
    EXPECT_FALSE(settings.mpce);
    EXPECT_EQ(settings.kit_type, "");
}

TEST(GenerateSteps, PresetChoice) {
    PadPresetManager presets;
    // No id and an unknown id both end at the same preset; neither is an error to the caller.
    EXPECT_EQ(choose_generation_preset(presets, std::nullopt).id, "mpc-standard");
    EXPECT_EQ(choose_generation_preset(presets, std::string("no-such-preset")).id, "mpc-standard");
    const auto all = presets.list_all();
    // Stops the test before all[1] is read from a list that is too short. The second entry is used
    // so that an id which is really looked up can be told from the fallback.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(choose_generation_preset(presets, all[1].id).id, all[1].id);
}

TEST(GenerateSteps, PickedSamplesSkipPositionsOutsideThePool) {
    const std::vector<SampleInfo> pool = {test::make_sample("/a.wav"), test::make_sample("/b.wav")};
    // With a pool of two, position 7 is dropped without leaving a gap, while 1 is honoured both
    // times. The result keeps the order of the picks, b, a, b, and not the order of the pool.
    const auto picked = picked_samples(pool, {1, 7, 0, 1});
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].filepath, "/b.wav");
    EXPECT_EQ(picked[1].filepath, "/a.wav");
    EXPECT_EQ(picked[2].filepath, "/b.wav");
}

TEST(GenerateSteps, PercussionAdjustment) {
    // The last two fields are separate because the adjustment has two effects: a percussion kit
    // loses its missing categories even when it still fails strict mode.
    struct Case {
        std::string kit_type;
        bool decoupled;
        float ratio;
        bool expected_pass;
        bool missing_cleared;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ratio limit is inclusive, so 0.75 passes and 0.74 does not. A ratio of 1.0 cannot make
    // up for a kick and 808 that are not decoupled. NaN must fail, which a test written as "not
    // below 0.75" would get wrong. The kit type is case-sensitive: "Percussion" leaves the report
    // as it was.
    const std::vector<Case> cases = {
        {"percussion", true, 0.75f, true, true},   {"percussion", true, 0.74f, false, true},
        {"percussion", false, 1.0f, false, true},  {"percussion", true, nan, false, true},
        {"Percussion", true, 1.0f, false, false},  {"standard", true, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        audio_engine::KitQualityReport report;
        report.missing_core_categories = {"Kick"};
        report.kick_808_decoupled = c.decoupled;
        report.tonal_compatibility_ratio = c.ratio;
        // Starts from a failed report, so a pass at the end can only come from the adjustment.
        report.passes_strict_mode = false;
        adjust_audit_for_kit_type(report, c.kit_type);
        EXPECT_EQ(report.passes_strict_mode, c.expected_pass) << c.kit_type << " " << c.ratio;
        EXPECT_EQ(report.missing_core_categories.empty(), c.missing_cleared) << c.kit_type;
    }
}

TEST(GenerateSteps, ChecksBeforeWriting) {
    std::vector<SampleInfo> sixteen;
    std::vector<std::size_t> picks;
    for (std::size_t i = 0; i < 16; ++i) {
        sixteen.push_back(test::make_sample("/p" + std::to_string(i) + ".wav"));
        picks.push_back(i);
    }
    // The two reports differ in the strict verdict. Below, the failing one is accepted while the
    // strict flag is false and refused once it is true.
    audio_engine::KitQualityReport passing;
    passing.passes_strict_mode = true;
    audio_engine::KitQualityReport failing;
    CurationReport curation;

    EXPECT_FALSE(check_kit_before_writing(sixteen, picks, true, passing, curation));
    EXPECT_FALSE(check_kit_before_writing(sixteen, picks, false, failing, curation));

    auto refusal = check_kit_before_writing(sixteen, picks, true, failing, curation);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->error, strict_failure_message);
    // The refusal carries both reports along with the text, so a caller can show why the kit was
    // turned down.
    EXPECT_TRUE(refusal->quality_report && refusal->curation_report);

    // Sixteen picks remain but just fifteen different ones, since position 0 now appears first and
    // last. The report also fails strict mode, so the message shows which check ran first.
    std::vector<std::size_t> repeated = picks;
    repeated[15] = 0;
    refusal = check_kit_before_writing(sixteen, repeated, true, failing, curation);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->error, not_sixteen_message);  // checked before strict matching

    // Here the picks are untouched and the sample list is one short. Strict matching is off and
    // the report passes, so the count rule applies on its own.
    std::vector<SampleInfo> fifteen(sixteen.begin(), sixteen.begin() + 15);
    EXPECT_EQ(check_kit_before_writing(fifteen, picks, false, passing, curation)->error, not_sixteen_message);
}

// A writer that moves every record into the kit folder, as a 2.x export or a cut would.
KitWriters moving_writers(std::shared_ptr<std::vector<KitWriteOrder>> orders, std::size_t cut = 0) {
    // The shared pointer is captured by value, so the test and the writer see the same list of
    // orders. The samples arrive by reference and are changed in place, which is how the pipeline
    // learns the written paths.
    return KitWriters{[orders, cut](const KitWriteOrder& order, std::vector<SampleInfo>& samples) -> Result<WrittenKit> {
                          orders->push_back(order);
                          for (SampleInfo& s : samples) {
                              s.filepath = "/kits/" + order.kit_name + "/" + s.filename;
                              // Differs from the 0.4 s of the pool sounds, so a pad that was not
                              // refreshed after writing is noticed.
                              s.duration = 1.0f;
                          }
                          // The count is reported without anything being shortened; the pipeline
                          // has to take the writer's word for it.
                          return WrittenKit{"/kits/" + order.kit_name, cut};
                      },
                      [](const KitWriteOrder&, const std::vector<SampleInfo>&) -> Result<std::filesystem::path> {
                          // The 64-zone tests must not come here; if they did, the error text
                          // would show it.
                          return fail("not used");
                      }};
}

// Seven categories of four sounds give 28 candidates for sixteen pads.
std::vector<SampleInfo> drum_pool() {
    std::vector<SampleInfo> pool;
    for (const std::string category : {"Kick", "Snare", "Hihat", "Bass", "Percussion", "Vocal", "Synth"}) {
        for (int i = 0; i < 4; ++i) {
            SampleInfo s = test::make_sample("/lib/" + category + std::to_string(i) + ".wav", category);
            s.duration = 0.4f;
            s.note = "Unknown";
            pool.push_back(s);
        }
    }
    return pool;
}

TEST(GeneratePipeline, SixtyFourZonePadsFollowTheirWrittenFirstLayer) {
    KitManagers state;
    state.pad_preset_manager = std::make_shared<PadPresetManager>();
    state.recent_samples = std::make_shared<RecentSamples>();
    GenerateRequest request;
    request.pre_scanned_samples = drum_pool();
    request.output_dir = "/out";
    request.max_duration_sec = 1.5f;
    auto orders = std::make_shared<std::vector<KitWriteOrder>>();
    RandomEngine random(21);

    // The 2 is the number of cut samples the writer will claim, which the curation report must
    // repeat below.
    const GenerationOutcome outcome = generate_kit(state, request, random, moving_writers(orders, 2));
    ASSERT_TRUE(std::holds_alternative<GeneratedKit>(outcome));
    const GeneratedKit& kit = std::get<GeneratedKit>(outcome);
    ASSERT_EQ(orders->size(), 1u);
    EXPECT_TRUE(orders->front().quadrant_layers);
    EXPECT_EQ(orders->front().output_dir, "/out");
    EXPECT_EQ(orders->front().max_duration, 1.5f);
    EXPECT_TRUE(orders->front().truncate);
    EXPECT_EQ(kit.output_dir, "/kits/Modern Boom Bap (DSP Matched)");
    ASSERT_EQ(kit.quadrant_samples.size(), 64u);
    // Layers lie in one flat list, four to a pad, so the first layer of pad 5 is at 20. Path and
    // duration must both come from the written copy.
    for (std::size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(kit.selected_samples[p].filepath, kit.quadrant_samples[p * 4].filepath);
        EXPECT_EQ(kit.selected_samples[p].duration, 1.0f);
    }
    EXPECT_EQ(kit.curation_report.auto_truncated_count, 2u);
    EXPECT_EQ(kit.curation_report.actions.back(), "Auto-truncated 2 samples to <= 1.50s one-shots with cosine fade-out");

    // The queue holds the sounds as chosen, not the written copies.
    const auto recent = state.get_recent_samples();
    // Sixteen entries, one for each pad, and not 64: the other layers are not recorded.
    EXPECT_EQ(recent.size(), 16u);
    // rfind with start position 0 can match at the very beginning alone, so this is a prefix test.
    for (const std::string& path : recent) EXPECT_EQ(path.rfind("/lib/", 0), 0u) << path;
    EXPECT_FALSE(kit.kit_id.has_value());  // no database
}

TEST(GeneratePipeline, AFailedWriteAnswersTheWritersTextAndRecordsNothing) {
    KitManagers state;
    state.recent_samples = std::make_shared<RecentSamples>();
    GenerateRequest request;
    request.pre_scanned_samples = drum_pool();
    // A default request takes the 64-zone writer, so the second writer can stay null.
    const KitWriters failing{[](const KitWriteOrder&, std::vector<SampleInfo>&) -> Result<WrittenKit> {
                                 return fail("No space left on device");
                             },
                             nullptr};
    RandomEngine random(4);
    const GenerationOutcome outcome = generate_kit(state, request, random, failing);
    ASSERT_TRUE(std::holds_alternative<GenerationRefusal>(outcome));
    const auto& refusal = std::get<GenerationRefusal>(outcome);
    // Compares the whole encoded object, so the absent quality and curation reports must leave no
    // keys behind.
    EXPECT_EQ(records::encode(refusal), (Json{{"error", "Failed to export kit: No space left on device"}}));
    // Recording has to wait for a successful write; otherwise later kits would avoid sounds that
    // no kit ever used.
    EXPECT_TRUE(state.get_recent_samples().empty());
}

}  // namespace
}  // namespace tessaloom::kit_generation
