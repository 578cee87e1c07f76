// Transient analysis on loops whose onset envelope is known window by window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sample_enhancer/loop_onsets.h"
#include "sample_enhancer/loop_signals.h"
#include "sample_enhancer/loop_transients.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {
namespace {

namespace fs = std::filesystem;
using testing::decaying;
using testing::hit;
using testing::steady;
using testing::ToneWindow;
using testing::window_44k;
using testing::window_loop;

// A test that writes several files into one folder has to pass distinct names, since the default
// would overwrite the earlier file.
fs::path write_loop(const test::TempDir& dir, const std::vector<double>& samples, std::uint16_t channels = 1,
                    std::uint32_t rate = 44100, const std::string& name = "loop.wav") {
    const fs::path path = dir / name;
    test::write_wav(path, samples, {rate, channels, test::SampleEncoding::pcm16});
    return path;
}

// On failure this records the error and returns an empty list, so callers that index the result
// must first assert its size.
std::vector<TransientCandidate> analyse(const fs::path& path) {
    Result<std::vector<TransientCandidate>> result = analyze_loop_transients(path);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? result.value() : std::vector<TransientCandidate>{};
}

// start_sample counts interleaved samples, so dividing by the channel count turns it into frames.
std::vector<std::size_t> starts_of(const std::vector<TransientCandidate>& entries, std::size_t channels = 1) {
    std::vector<std::size_t> starts;
    for (const TransientCandidate& e : entries) starts.push_back(e.start_sample / channels);
    return starts;
}

// Indexes run 0, 1, 2, … and the segments tile the loop.
void expect_tiling(const std::vector<TransientCandidate>& entries, std::size_t total_samples) {
    // This assertion leaves only the helper, not the calling test, but it must come before front()
    // and back(), which are undefined on an empty list.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().start_sample, 0u);
    EXPECT_EQ(entries.back().end_sample, total_samples);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].slice_index, i);
        if (i > 0) {
            // Each segment starts exactly where the previous one ends, so no sample is skipped or
            // counted twice.
            EXPECT_EQ(entries[i].start_sample, entries[i - 1].end_sample);
        }
    }
}

// One envelope layout and the frames expected as segment starts. Window numbers times 220 give
// frames, and frame 0 appears in every expected list because the first segment starts there with
// or without a hit.
struct OnsetCase {
    const char* name;
    std::vector<std::pair<std::size_t, double>> hits;  // window, amplitude
    std::vector<std::size_t> expected_onsets;          // frames
};

TEST(LoopTransients, OnsetsFollowTheWindowRules) {
    // 200 windows of a quiet steady tone (44,000 frames), hits one window long.
    const std::vector<OnsetCase> cases = {
        {"a hit 30 ms after a stronger one is dropped", {{40, 0.6}, {46, 0.4}, {100, 0.5}}, {0, 8800, 22000}},
        {"a stronger hit 30 ms after a weaker one wins", {{40, 0.4}, {46, 0.6}}, {0, 10120}},
        {"a hit 30 ms after frame 0 is dropped", {{6, 0.6}, {60, 0.3}}, {0, 13200}},
        {"equal strengths keep the earlier one", {{50, 0.5}, {58, 0.5}}, {0, 11000}},
        {"a hit inside the last 10 ms is dropped", {{198, 0.8}}, {0}},
        {"hits 55 ms apart are both kept", {{60, 0.5}, {71, 0.4}}, {0, 13200, 15620}},
        {"a rise below 0.002 is no hit", {{80, 0.0515}}, {0}},
    };
    // Six windows are 1,320 frames, or 30 ms, and eight are 40 ms: both are too close. Eleven
    // windows, 55 ms, are far enough. Window 198 starts at 43,560, leaving 440 frames where 10 ms
    // needs 441. In the last case the amplitude rises by 0.0015, and the RMS by that over √2,
    // about 0.001.
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<ToneWindow> windows = steady(200);
        for (auto [at, amplitude] : c.hits) hit(windows, at, amplitude);
        const auto entries = analyse(write_loop(dir, window_loop(windows)));
        EXPECT_EQ(starts_of(entries), c.expected_onsets);
        expect_tiling(entries, 200 * window_44k);
    }
}

TEST(LoopTransients, SteadyToneIsOneEntryCoveringTheFile) {
    for (std::uint16_t channels : {1, 2}) {
        test::TempDir dir;
        const auto entries = analyse(write_loop(dir, window_loop(steady(300, 20, 0.4), channels), channels));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].start_sample, 0u);
        // Sample positions grow with the channel count while the duration does not: 66,000 frames
        // end at sample 132,000 in stereo, yet both files last 66,000 / 44,100 s.
        EXPECT_EQ(entries[0].end_sample, 300 * window_44k * channels);
        EXPECT_FLOAT_EQ(entries[0].duration_sec, static_cast<float>(300 * window_44k) / 44100.0f);
    }
}

TEST(LoopTransients, StereoIndexesAreFramesTimesChannels) {
    test::TempDir dir;
    std::vector<ToneWindow> windows = steady(200);
    hit(windows, 40, 0.6);
    hit(windows, 100, 0.5);
    const auto entries = analyse(write_loop(dir, window_loop(windows, 2), 2));
    ASSERT_EQ(entries.size(), 3u);
    // 40 × 220 = 8,800 frames become sample 17,600 in stereo. The times checked below are still
    // frames over the rate, without the channel factor.
    EXPECT_EQ(entries[1].start_sample, 2 * 8800u);
    EXPECT_EQ(entries[1].end_sample, 2 * 22000u);
    EXPECT_EQ(entries[2].end_sample, 2 * 44000u);
    EXPECT_FLOAT_EQ(entries[1].start_sec, 8800.0f / 44100.0f);
    EXPECT_FLOAT_EQ(entries[1].duration_sec, 13200.0f / 44100.0f);
}

TEST(LoopTransients, KeepsFrameZeroAndTheThirtyOneStrongest) {
    test::TempDir dir;
    // 40 hits 11 windows (2,420 frames) apart, each stronger than the one before.
    std::vector<ToneWindow> windows = steady(450);
    for (std::size_t i = 0; i < 40; ++i) hit(windows, 11 * (i + 1), 0.2 + 0.015 * static_cast<double>(i));
    std::vector<std::size_t> expected{0};
    // With room for 31 hits besides frame 0, the nine weakest of the 40 drop out. The first
    // survivor is i = 9, at window 110, so the first segment runs from 0 to frame 24,200.
    for (std::size_t i = 9; i < 40; ++i) expected.push_back(11 * (i + 1) * window_44k);
    const auto entries = analyse(write_loop(dir, window_loop(windows)));
    EXPECT_EQ(starts_of(entries), expected);
    expect_tiling(entries, 450 * window_44k);
}

TEST(LoopTransients, SegmentTypesAndLevels) {
    test::TempDir dir;
    // Four segments of 40 windows: a falling 200 Hz tone, a falling 11 kHz tone, one loud
    // window of 2,205 Hz over a quiet tail, and a steady 2,205 Hz tone.
    std::vector<ToneWindow> windows = steady(160);
    // A falling amplitude adds no onset inside a segment, so cuts appear just where the next one
    // starts louder. Here the tone ends near 0.8 × 0.9^39 ≈ 0.013 before window 40 jumps to 0.5.
    decaying(windows, 0, 40, 220, 0.8);
    decaying(windows, 40, 40, 4, 0.5);
    // Same tone as the last segment but a different shape: one loud window over a quiet tail puts
    // the peak far above the RMS, for a punch near 0.9 against about 0.15 for the steady tone.
    // That contrast separates Snare from Percussion here.
    windows[80] = {20, 0.9};
    for (std::size_t w = 81; w < 120; ++w) windows[w] = {20, 0.05};
    for (std::size_t w = 120; w < 160; ++w) windows[w] = {20, 0.3};
    const auto entries = analyse(write_loop(dir, window_loop(windows)));
    ASSERT_EQ(starts_of(entries), (std::vector<std::size_t>{0, 8800, 17600, 26400}));
    EXPECT_EQ(entries[0].detected_type, "Kick");
    EXPECT_EQ(entries[1].detected_type, "Hihat");
    EXPECT_EQ(entries[2].detected_type, "Snare");
    EXPECT_EQ(entries[3].detected_type, "Percussion");

    // The steady segment: a sampled sine's RMS is A/√2; the zero-crossing rate 2 per 20 frames.
    const TransientCandidate& steady_tone = entries[3];
    double peak = 0.0;
    // The quarter-sample phase means that no sample hits the crest of the sine: the largest of the
    // 20 values is about 0.299, not 0.3. The expected peak is therefore taken from the samples.
    for (std::size_t i = 0; i < 20; ++i) peak = std::max(peak, std::fabs(testing::tone_value(i, 20, 0.3)));
    EXPECT_NEAR(steady_tone.peak_db, 20.0 * std::log10(peak), 0.01);
    EXPECT_NEAR(steady_tone.rms_db, 20.0 * std::log10(0.3 / std::sqrt(2.0)), 0.01);
    EXPECT_NEAR(steady_tone.punch, (steady_tone.peak_db - steady_tone.rms_db) / 20.0f, 1e-6);
    // Two crossings per 20 frames are a rate of 0.1, and 0.1 × 44,100 / 2 = 2,205. The first
    // sample has no predecessor, so one crossing is missing: 879 / 8,800 gives about 2,202.5,
    // within the tolerance.
    EXPECT_NEAR(steady_tone.centroid_hz, 2205.0, 3.0);
    EXPECT_GT(entries[2].punch, 0.4f);
    EXPECT_LT(entries[0].centroid_hz, 300.0f);
    // 4,399 sign changes in 8,800 frames of the 4-frame tone.
    EXPECT_FLOAT_EQ(entries[1].centroid_hz, 4399.0f / 8800.0f * 44100.0f * 0.5f);
}

TEST(LoopTransients, SilenceIsOneQuietKick) {
    test::TempDir dir;
    const auto entries = analyse(write_loop(dir, std::vector<double>(4410, 0.0)));
    ASSERT_EQ(entries.size(), 1u);
    const TransientCandidate& e = entries[0];
    // Silence has no finite level in decibels, so −80 stands in for it. Peak and RMS are then
    // equal and their difference would give a punch of 0, but the expected value is 0.1.
    EXPECT_EQ(e.peak_db, -80.0f);
    EXPECT_EQ(e.rms_db, -80.0f);
    EXPECT_EQ(e.punch, 0.1f);
    EXPECT_EQ(e.centroid_hz, 60.0f);
    EXPECT_EQ(e.detected_note, "A1");
    EXPECT_EQ(e.detected_pitch_hz, 55.0f);
    EXPECT_EQ(e.detected_type, "Kick");
}

TEST(LoopTransients, LengthAndReadFailures) {
    test::TempDir dir;
    // Exactly rate / 100 frames passes; one frame fewer is too short.
    EXPECT_EQ(analyse(write_loop(dir, std::vector<double>(441, 0.1), 1, 44100, "ok.wav")).size(), 1u);
    auto short_file = analyze_loop_transients(write_loop(dir, std::vector<double>(440, 0.1), 1, 44100, "short.wav"));
    ASSERT_FALSE(short_file.ok());
    EXPECT_EQ(short_file.error(), "Audio file is too short (minimum 10ms)");
    auto empty = analyze_loop_transients(write_loop(dir, {}, 1, 44100, "empty.wav"));
    ASSERT_FALSE(empty.ok());
    // An empty file is also shorter than 10 ms, so the emptiness check has to come first to give
    // this message.
    EXPECT_EQ(empty.error(), "Audio file is empty");

    test::write_bytes(dir / "notes.txt", "not audio");
    auto not_wav = analyze_loop_transients(dir / "notes.txt");
    ASSERT_FALSE(not_wav.ok());
    EXPECT_EQ(not_wav.error(), wav_io::read_wav_f32(dir / "notes.txt").error());
}

TEST(LoopTransients, RatesWithoutRoomForTheRules) {
    // A rate of 0 measures no time: the durations are not numbers (the reply writes null).
    const std::vector<float> samples(64, 0.25f);
    // The minimum length is rate / 100 frames, which is 0 here, so the buffer is accepted. The
    // times then divide by zero: 0 / 0 for the start is NaN, and 64 / 0 for the duration is
    // infinite.
    auto zero_rate = analyze_transients_of(samples, 0, 1);
    ASSERT_TRUE(zero_rate.ok());
    ASSERT_EQ(zero_rate.value().size(), 1u);
    EXPECT_TRUE(std::isnan(zero_rate.value()[0].start_sec));
    EXPECT_TRUE(std::isinf(zero_rate.value()[0].duration_sec));
    EXPECT_EQ(records::encode(zero_rate.value()[0]).at("duration_sec"), nullptr);
    // A stereo buffer of one sample has no whole frame: nothing to list.
    auto no_frame = analyze_transients_of(std::vector<float>{0.5f}, 50, 2);
    ASSERT_TRUE(no_frame.ok());
    EXPECT_TRUE(no_frame.value().empty());
}

TEST(LoopOnsets, WindowLengthAndCandidateOrder) {
    EXPECT_EQ(onset_window_frames(44100), 220u);
    EXPECT_EQ(onset_window_frames(48000), 240u);
    // 44,100 / 200 rounds down to 220. At 1,000 Hz the same division would give 5, so the lower
    // bound of 16 applies, as it does for a rate of 0.
    EXPECT_EQ(onset_window_frames(1000), 16u);
    EXPECT_EQ(onset_window_frames(0), 16u);
    // Converting NaN or a negative float to an unsigned integer is undefined in C++, so both must
    // be turned into 0 first.
    EXPECT_EQ(frames_from(std::nanf("")), 0u);
    EXPECT_EQ(frames_from(-3.0f), 0u);
    // Two windows make no candidate: the first and last window never are.
    const std::vector<float> two_windows(2 * 220, 0.5f);
    EXPECT_TRUE(onset_candidates(two_windows, 44100).empty());
    std::vector<ToneWindow> windows = steady(30);
    hit(windows, 5, 0.5);
    hit(windows, 15, 0.5);
    hit(windows, 25, 0.7);
    const std::vector<double> loop = window_loop(windows);
    const std::vector<float> mono(loop.begin(), loop.end());
    const std::vector<OnsetCandidate> candidates = onset_candidates(mono, 44100);
    // Candidates come strongest first, not in time order, so the hit in window 25 leads. Windows 5
    // and 15 hold identical samples over the same background, which makes their strengths equal
    // and exercises the tie rule.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].position, 25 * 220u);
    EXPECT_EQ(candidates[1].position, 5 * 220u);  // equal strengths: earlier first
    EXPECT_EQ(candidates[2].position, 15 * 220u);
}

}  // namespace
}  // namespace tessaloom::enhancer
