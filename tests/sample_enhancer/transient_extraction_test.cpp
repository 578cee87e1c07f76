// Transient choice, tuning, length limits and the varispeed shift.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sample_enhancer/loop_signals.h"
#include "sample_enhancer/pitch_shift.h"
#include "sample_enhancer/transient_extraction.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {
namespace {

namespace fs = std::filesystem;
using testing::steady;
using testing::ToneWindow;
using testing::window_loop;

TEST(PitchShift, LengthsAndCopies) {
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    const std::vector<float> up = pitch_shift_samples(ramp, 1, 12.0f);
    ASSERT_EQ(up.size(), 500u);
    for (std::size_t j = 0; j < up.size(); ++j) ASSERT_EQ(up[j], static_cast<float>(2 * j));
    const std::vector<float> down = pitch_shift_samples(ramp, 1, -12.0f);
    ASSERT_EQ(down.size(), 2000u);
    for (std::size_t j = 0; j < down.size(); ++j) {
        // Linear interpolation between neighbours; the last frame holds past the end.
        ASSERT_EQ(down[j], std::min(static_cast<float>(j) * 0.5f, 999.0f)) << j;
    }
    for (float shift : {0.0005f, -0.0009f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(pitch_shift_samples(ramp, 1, shift), ramp) << shift;
    }
    EXPECT_EQ(pitch_shift_samples(std::vector<float>{0.5f, -0.5f}, 2, 7.0f), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_TRUE(pitch_shift_samples(std::vector<float>{}, 1, 3.0f).empty());
    // Far beyond any musical shift the length still saturates to at least one frame.
    EXPECT_EQ(pitch_shift_samples(ramp, 1, 3000.0f).size(), 1u);
}

TEST(PitchShift, FrameCountsRoundHalfAwayFromZero) {
    // F / r is computed in single precision and rounded half away from zero.
    for (float shift : {0.03f, -0.035f, 1.0f, -5.0f, 6.0f}) {
        std::vector<float> samples(2 * 44101, 0.25f);
        const float ratio = std::pow(2.0f, shift / 12.0f);
        const auto expected = static_cast<std::size_t>(std::round(44101.0f / ratio));
        EXPECT_EQ(pitch_shift_samples(samples, 2, shift).size(), 2 * expected) << shift;
    }
    // Stereo frames move together: each channel keeps its own values.
    std::vector<float> stereo;
    for (int i = 0; i < 100; ++i) {
        stereo.push_back(static_cast<float>(i));
        stereo.push_back(-1.0f);
    }
    const std::vector<float> shifted = pitch_shift_samples(stereo, 2, 12.0f);
    ASSERT_EQ(shifted.size(), 100u);
    for (std::size_t j = 0; j < 50; ++j) {
        EXPECT_EQ(shifted[2 * j], static_cast<float>(2 * j));
        EXPECT_EQ(shifted[2 * j + 1], -1.0f);
    }
}

TEST(TransientTuning, ShiftToTheKey) {
    struct Case {
        const char* note;
        const char* key;
        std::optional<int> shift;
    };
    const std::vector<Case> cases = {
        {"F#3", "C", -6}, {"C", "F#", 6},  {"A1", "C", 3},   {"G3", "C", 5},    {"C#3", "C", -1},
        {"B", "C", 1},    {"C", "B", -1},  {"E", "BB", 6},   {"Ab2", "E", -4},  {"D", "D", 0},
        {"A", "bb", 1},   {"C", "H", {}},  {"", "C", {}},    {"X1", "C", {}},   {"G#", " f ", -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(semitones_to_key(c.note, c.key), c.shift) << c.note << " → " << c.key;
    }
    EXPECT_EQ(pitch_class_names().size(), 12u);
    EXPECT_EQ(pitch_class_names()[10], "A#");
}

TransientCandidate entry(std::size_t index, const char* type, float centroid, float punch) {
    TransientCandidate e;
    e.slice_index = index;
    e.detected_type = type;
    e.centroid_hz = centroid;
    e.punch = punch;
    return e;
}

TEST(TransientChoice, RulesByType) {
    const std::vector<TransientCandidate> list = {
        entry(0, "Percussion", 1200, 0.3f), entry(1, "Kick", 180, 0.5f),  entry(2, "Snare", 2000, 0.7f),
        entry(3, "Hihat", 9000, 0.2f),      entry(4, "Snare", 2500, 0.7f), entry(5, "Percussion", 400, 0.9f),
        entry(6, "Hihat", 9000, 0.9f),      entry(7, "Kick", 180, 0.1f),
    };
    struct Case {
        const char* type;
        std::optional<std::size_t> slice;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"kick", {}, 1},      // lowest centroid among kicks and sub-450 Hz entries, the earliest of equals
        {"KICK", {}, 1},      {"Kick", {}, 1},
        {"snare", {}, 4},     // highest punch among snares, the latest of equals
        {"hihat", {}, 6},     // highest centroid among hats and bright entries, the latest of equals
        {"hat", {}, 6},
        {"one-shot", {}, 0},  {"oneshot", {}, 0},
        {"auto", {}, 6},      // highest punch overall, the latest of equals
        {"clap", {}, 6},
        {"kick", 3, 3},       // an index chooses whatever the type
        {"kick", 42, 0},      // an index that matches nothing takes the first entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_transient(list, c.type, c.slice).slice_index, c.expected) << c.type;
    }
    // Without a snare, the first entry from 600 to 3500 Hz; without any, the first entry.
    const std::vector<TransientCandidate> no_snare = {entry(0, "Kick", 100, 0.2f), entry(1, "Hihat", 5000, 0.2f),
                                                      entry(2, "Percussion", 600, 0.1f),
                                                      entry(3, "Percussion", 3500, 0.9f)};
    EXPECT_EQ(choose_transient(no_snare, "snare", {}).slice_index, 2u);
    const std::vector<TransientCandidate> dull = {entry(0, "Percussion", 500, 0.2f), entry(1, "Percussion", 599, 0.3f)};
    EXPECT_EQ(choose_transient(dull, "snare", {}).slice_index, 0u);
    EXPECT_EQ(choose_transient(dull, "hihat", {}).slice_index, 0u);
    EXPECT_EQ(choose_transient(dull, "kick", {}).slice_index, 0u);
    // One entry is taken whatever is asked.
    const std::vector<TransientCandidate> one = {entry(0, "Hihat", 9000, 0.5f)};
    EXPECT_EQ(choose_transient(one, "kick", {}).slice_index, 0u);
}

class Extraction : public ::testing::Test {
protected:
    // A 200 Hz "kick" of `kick_windows` windows, then a bright hit to end its segment.
    fs::path kick_then_hat(std::size_t kick_windows, const std::string& name = "loop.wav") {
        std::vector<ToneWindow> windows = steady(kick_windows + 60, 220, 0.3);
        for (std::size_t w = kick_windows; w < windows.size(); ++w) windows[w] = {4, 0.6};
        const fs::path path = dir / name;
        test::write_wav(path, window_loop(windows), {44100, 1, test::SampleEncoding::pcm16});
        return path;
    }

    ExtractTransientResult extract(const fs::path& loop, const std::string& type = "kick", bool auto_tune = false,
                                   std::optional<std::size_t> slice = {}) {
        auto result = extract_and_tune_transient(loop.string(), type, slice, std::nullopt, auto_tune, 0,
                                                 (dir / "out").string());
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
        return result.ok() ? result.value() : ExtractTransientResult{};
    }

    std::size_t frames_of(const std::string& path) {
        Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
        return audio.ok() ? audio.value().samples.size() / audio.value().channels : 0;
    }

    test::TempDir dir;
};

TEST_F(Extraction, LengthLimitByType) {
    // A kick segment of 2.998 s is cut to 2 s (88,200 frames).
    const ExtractTransientResult long_kick = extract(kick_then_hat(601, "long.wav"));
    ASSERT_EQ(long_kick.all_transients.size(), 2u);
    EXPECT_EQ(long_kick.transient_type, "Kick");
    EXPECT_EQ(frames_of(long_kick.output_path), 88200u);
    // A 0.299 s kick is never lengthened.
    EXPECT_EQ(frames_of(extract(kick_then_hat(60, "short.wav")).output_path), 13200u);
    // 22,000 frames last 0.49886621 s in single precision, whose product with the rate is
    // 22,000 exactly (in double it truncates to 21,999).
    EXPECT_EQ(frames_of(extract(kick_then_hat(100, "edge.wav")).output_path), 22000u);
    // "one-shot" takes the first segment uncut.
    EXPECT_EQ(frames_of(extract(kick_then_hat(601, "whole.wav"), "one-shot").output_path), 601u * 220u);
}

TEST_F(Extraction, OneEntryLoopIsTakenWhole) {
    const fs::path path = dir / "Steady Hat.wav";
    test::write_wav(path, window_loop(steady(800, 4, 0.5)), {44100, 1, test::SampleEncoding::pcm16});
    const ExtractTransientResult result = extract(path, "kick");
    ASSERT_EQ(result.all_transients.size(), 1u);
    EXPECT_EQ(frames_of(result.output_path), 800u * 220u);
    EXPECT_EQ(result.filename, "Steady_Hat_" + result.transient_type + "_" + result.detected_note + ".wav");
}

TEST_F(Extraction, FadesAndLevelling) {
    const ExtractTransientResult result = extract(kick_then_hat(100));
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(result.output_path);
    ASSERT_TRUE(audio.ok());
    const std::vector<float>& s = audio.value().samples;
    // 1.5 ms in (66 frames), 25 ms out (1,102 frames): both ends silent.
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_EQ(s.back(), 0.0f);
    float peak = 0.0f;
    for (float x : s) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, std::tanh(0.94406086f), 2.0 / 32768.0);
    EXPECT_NEAR(result.peak_db, 20.0f * std::log10(std::tanh(0.94406086f)), 0.01);
}

TEST_F(Extraction, Failures) {
    auto missing = extract_and_tune_transient((dir / "gone.wav").string(), "kick", {}, {}, true, 0,
                                              (dir / "out").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), wav_io::read_wav_f32(dir / "gone.wav").error());
    test::write_bytes(dir / "file", "x");
    auto folder = extract_and_tune_transient(kick_then_hat(100).string(), "kick", {}, {}, true, 0,
                                             (dir / "file" / "out").string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), std::error_code(ENOTDIR, std::generic_category()).message());
    // A stereo file of one sample reads but has no whole frame to analyse.
    test::write_bytes(dir / "half.wav", test::WavBuilder{}
                                            .fmt(test::fmt_for(test::SampleEncoding::pcm16, 2, 44100))
                                            .data(test::le16(100))
                                            .build());
    Result<wav_io::PcmAudio> half = wav_io::read_wav_f32(dir / "half.wav");
    if (half.ok() && !half.value().samples.empty()) {
        auto none = extract_and_tune_transient((dir / "half.wav").string(), "kick", {}, {}, true, 0,
                                               (dir / "out").string());
        ASSERT_FALSE(none.ok());
        EXPECT_TRUE(none.error() == "No transients detected in audio file" ||
                    none.error() == "Audio file is too short (minimum 10ms)")
            << none.error();
    }
}

}  // namespace
}  // namespace tessaloom::enhancer
