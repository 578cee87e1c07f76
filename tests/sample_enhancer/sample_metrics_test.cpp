/*
 * Feeds synthetic signals with known answers (silence, sines, noise, alternating values, decaying
 * bursts) to the sample analysis and checks what it reports. Buffers go through analyze_pcm for
 * levels, band spectrum, centroid, mud frequency and instrument, while waveform_from_samples is
 * checked for its outline and onset markers. guess_instrument is also called directly with
 * hand-written bands, because its limits can't be hit exactly through a real signal. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/signals.h"

namespace tessaloom::enhancer {
namespace {

using testing::interleave;
using testing::sine;

// Ties go to the lowest index, because max_element returns the first maximum. An all-zero spectrum
// therefore gives 0, the same answer as a loudest lowest band.
std::size_t loudest_band(const SampleMetrics& metrics) {
    return static_cast<std::size_t>(
        std::max_element(metrics.spectrum_8bands.begin(), metrics.spectrum_8bands.end()) -
        metrics.spectrum_8bands.begin());
}

TEST(AnalyzePcm, ZerosOfAnyLengthMeasureAsSilentPercussion) {
    // The lengths lie on both sides of 8192 samples, so silence is measured both sample by sample
    // and with a stride.
    for (std::size_t length : {1u, 100u, 9000u, 100000u}) {
        const std::vector<float> zeros(length, 0.0f);
        const SampleMetrics metrics = analyze_pcm(zeros, 44100, 16, 1);
        EXPECT_EQ(metrics.peak_db, -96.0f);
        EXPECT_EQ(metrics.true_peak_db, -96.0f + 0.3f);
        // Widening to double exposes the float's own digits: -96 + 0.3 in single precision lands
        // on this value, not on -95.7.
        EXPECT_EQ(static_cast<double>(metrics.true_peak_db), -95.69999694824219);
        EXPECT_EQ(metrics.rms_db, -96.0f);
        EXPECT_EQ(metrics.spectrum_8bands, std::vector<float>(8, 0.0f));
        EXPECT_EQ(metrics.centroid_hz, 1000.0f);
        EXPECT_EQ(metrics.detected_mud_hz, 300.0f);
        EXPECT_EQ(metrics.instrument, "Percussion");
    }
}

TEST(AnalyzePcm, EmptyBufferIsUnknownWithTheCallersFormat) {
    const SampleMetrics metrics = analyze_pcm({}, 48000, 24, 2);
    EXPECT_EQ(metrics.instrument, "Unknown");
    EXPECT_EQ(metrics.centroid_hz, 0.0f);
    EXPECT_EQ(metrics.peak_db, -96.0f);
    // With no samples the true peak stays at the -96 floor. Zeros, by contrast, get the 0.3 dB
    // margin added.
    EXPECT_EQ(metrics.true_peak_db, -96.0f);
    EXPECT_EQ(metrics.detected_mud_hz, 300.0f);
    EXPECT_EQ(metrics.duration_sec, 0.0f);
    EXPECT_EQ(metrics.sample_rate, 48000u);
    EXPECT_EQ(metrics.bit_depth, 24u);
    EXPECT_EQ(metrics.channels, 2u);
}

TEST(AnalyzePcm, LevelsAndDcOffset) {
    std::vector<float> square(1000);
    // Even samples are -0.25 and odd ones 0.5, so the mean is (0.5 - 0.25) / 2 = 0.125 and the
    // mean square (0.25 + 0.0625) / 2 = 0.15625, about -8.06 dB. The offset is not removed before
    // the RMS is taken.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 0.5f : -0.25f;
    const SampleMetrics metrics = analyze_pcm(square, 44100, 16, 1);
    EXPECT_NEAR(metrics.peak_db, 20.0f * std::log10(0.5f), 1e-5f);
    EXPECT_NEAR(metrics.true_peak_db, metrics.peak_db + 0.3f, 1e-6f);
    EXPECT_NEAR(metrics.rms_db, 20.0 * std::log10(std::sqrt((0.25 + 0.0625) / 2)), 1e-5);
    EXPECT_FLOAT_EQ(metrics.dc_offset, 0.125f);
}

TEST(AnalyzePcm, AStereoSampleIsJudgedByItsLengthInSeconds) {
    const std::vector<float> mono = sine(60.0f, 0.5f, 44100, 0.8f);
    const SampleMetrics mono_metrics = analyze_pcm(mono, 44100, 16, 1);
    // Interleaving doubles the 22050 values to 44100. Counting values as frames would give 1.0 s,
    // past the 0.7 s limit that separates a Kick from an 808.
    const SampleMetrics stereo_metrics = analyze_pcm(interleave(mono, mono), 44100, 16, 2);
    EXPECT_EQ(mono_metrics.duration_sec, 0.5f);
    EXPECT_EQ(stereo_metrics.duration_sec, 0.5f);
    EXPECT_EQ(stereo_metrics.instrument, mono_metrics.instrument);
}

TEST(AnalyzePcm, ASineLightsTheBandItsFrequencyIsCentredIn) {
    // Under 8192 samples every sample is filtered (stride 1).
    const struct {
        float frequency;
        std::size_t band;
    } cases[] = {{40, 0}, {130, 1}, {350, 2}, {750, 3}, {2000, 4}, {5500, 5}, {11500, 6},
                 {17500, 7}};
    for (const auto& c : cases) {
        const SampleMetrics metrics = analyze_pcm(sine(c.frequency, 0.15f, 44100), 44100, 16, 1);
        EXPECT_EQ(loudest_band(metrics), c.band) << c.frequency;
        // Levels are relative to the loudest band, so that band is exactly 1 whatever the sine's
        // amplitude.
        EXPECT_EQ(metrics.spectrum_8bands[c.band], 1.0f) << c.frequency;
        for (float level : metrics.spectrum_8bands) {
            EXPECT_GE(level, 0.0f);
            EXPECT_LE(level, 1.0f);
        }
    }
}

TEST(AnalyzePcm, CentroidFollowsTheBandWeights) {
    const SampleMetrics low = analyze_pcm(sine(40.0f, 0.15f, 44100), 44100, 16, 1);
    const SampleMetrics high = analyze_pcm(sine(11500.0f, 0.15f, 44100), 44100, 16, 1);
    EXPECT_LT(low.centroid_hz, high.centroid_hz);
    float weighted = 0.0f;
    float total = 0.0f;
    // Recomputes the centroid as the mean of the band centres weighted by their levels, which ties
    // the reported value to the reported spectrum.
    for (std::size_t b = 0; b < 8; ++b) {
        weighted += high.spectrum_8bands[b] * spectrum_bands()[b].centre_hz;
        total += high.spectrum_8bands[b];
    }
    EXPECT_FLOAT_EQ(high.centroid_hz, weighted / total);
}

TEST(AnalyzePcm, MudSearchFindsTheStrongestCandidate) {
    // The result is one of a fixed set of candidates, so it can be compared exactly. None of these
    // is 300 Hz, the value reported for silence.
    for (float frequency : {220.0f, 260.0f, 340.0f, 420.0f, 480.0f}) {
        const SampleMetrics metrics = analyze_pcm(sine(frequency, 0.15f, 44100), 44100, 16, 1);
        EXPECT_EQ(metrics.detected_mud_hz, frequency);
    }
}

TEST(AnalyzePcm, InstrumentGuessFromRealSignals) {
    // Bands measure what each peak adds, so a low sine leaves the upper bands near zero: a
    // short one is a kick, a long one an 808; high content reads as a hi-hat.
    EXPECT_EQ(analyze_pcm(sine(45.0f, 0.15f, 44100, 0.9f), 44100, 16, 1).instrument, "Kick");
    EXPECT_EQ(analyze_pcm(sine(45.0f, 1.0f, 44100, 0.9f), 44100, 16, 1).instrument, "808");
    EXPECT_EQ(analyze_pcm(testing::noise(6000), 44100, 16, 1).instrument, "Hihat");
}

TEST(AnalyzePcm, LongFilesAreMeasuredAtTheirOwnFrequencies) {
    // Long buffers are measured on every s-th sample; the bands and mud candidates must still
    // land where the content is (a 2 s file at 44.1 kHz is read with a stride of 21).
    const SampleMetrics low = analyze_pcm(sine(50.0f, 2.0f, 44100), 44100, 16, 1);
    EXPECT_EQ(loudest_band(low), 0u);
    EXPECT_LT(low.centroid_hz, 350.0f);
    // A stride of 21 leaves an effective rate of 44100 / 21 = 2100 Hz. 750 Hz is below half of
    // that, so it does not fold, but filters still designed for 44100 Hz would see it at 750 * 21
    // = 15750 Hz.
    const SampleMetrics mid = analyze_pcm(sine(750.0f, 2.0f, 44100), 44100, 16, 1);
    EXPECT_EQ(loudest_band(mid), 3u);
    const SampleMetrics muddy = analyze_pcm(sine(380.0f, 2.0f, 44100), 44100, 16, 1);
    EXPECT_EQ(muddy.detected_mud_hz, 380.0f);
}

TEST(AnalyzePcm, ZeroRateDoesNotFail) {
    // The signal has samples, but a rate of 0 gives them no length in time: the duration must be
    // 0, not infinite, and the band levels must not become NaN.
    const SampleMetrics metrics = analyze_pcm(sine(100.0f, 0.1f, 44100), 0, 16, 1);
    EXPECT_EQ(metrics.duration_sec, 0.0f);
    EXPECT_EQ(metrics.detected_mud_hz, 300.0f);
    for (float level : metrics.spectrum_8bands) {
        EXPECT_TRUE(std::isfinite(level));
    }
}

TEST(GuessInstrument, FirstMatchingRuleWins) {
    using Bands = std::vector<float>;
    // Rows sit on or next to a limit, and neighbours often differ in one value. Bands of 0.6 and
    // 0.5 at 2000 Hz are a Clap at 0.2 s but a Snare at 0.25 s. Changing a limit, or whether it is
    // strict, should flip a row.
    const struct {
        Bands bands;
        float centroid;
        float duration;
        const char* expected;
    } cases[] = {
        {{0.7f, 0, 0, 0, 0, 0, 0, 0}, 100, 1.0f, "808"},
        {{0.7f, 0, 0, 0, 0, 0, 0, 0}, 100, 0.7f, "Kick"},  // exactly 0.7 s is not longer
        {{0, 0.61f, 0, 0, 0, 0, 0, 0}, 349.9f, 0.2f, "Kick"},
        {{0, 0.6f, 0, 0, 0, 0, 0, 0}, 100, 0.2f, "Percussion"},  // 0.6 is not above 0.6
        {{0.9f, 0, 0, 0, 0, 0, 0, 0}, 350, 0.2f, "Percussion"},
        {{0, 0, 0, 0, 0, 0.6f, 0.6f, 0}, 4500, 0.2f, "Hihat"},
        {{0, 0, 0, 0, 0, 0.6f, 0.5f, 0}, 4500, 0.2f, "Percussion"},
        {{0, 0, 0, 0, 0, 0.6f, 0.6f, 0}, 4000, 0.2f, "Percussion"},
        {{0, 0, 0, 0, 0.6f, 0.5f, 0, 0}, 2000, 0.2f, "Clap"},
        {{0, 0, 0, 0, 0.6f, 0.5f, 0, 0}, 2000, 0.25f, "Snare"},
        {{0, 0, 0, 0, 0.5f, 0.5f, 0, 0}, 2000, 0.1f, "Snare"},
        {{0, 0, 0, 0, 0, 0.41f, 0, 0}, 1200, 1.0f, "Snare"},
        {{0, 0, 0, 0, 0, 0.41f, 0, 0}, 3500, 1.0f, "Snare"},
        {{0, 0, 0, 0, 0, 0.41f, 0.8f, 0}, 3500.5f, 1.0f, "Cymbal"},
        {{0, 0, 0, 0, 0, 0, 0.71f, 0}, 8000, 0.81f, "Cymbal"},
        {{0, 0, 0, 0, 0, 0, 0.71f, 0}, 8000, 0.8f, "Percussion"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1000, 2.0f, "Percussion"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guess_instrument(c.bands, c.centroid, c.duration), c.expected)
            << c.centroid << " Hz, " << c.duration << " s";
    }
}

TEST(WaveformData, PointCountIsLimitedTo50Through1000) {
    const std::vector<float> samples = sine(100.0f, 0.5f, 44100);
    const struct {
        std::uint64_t wanted;
        std::size_t points;
    } cases[] = {{0, 50}, {10, 50}, {50, 50}, {200, 200}, {1000, 1000}, {5000, 1000},
                 {100000, 1000}};
    // The signal has 22050 frames, more than any accepted point count, so the limits alone decide
    // the size.
    for (const auto& c : cases) {
        EXPECT_EQ(waveform_from_samples(samples, 44100, 16, 1, c.wanted).points.size(), c.points);
    }
}

TEST(WaveformData, AShortFileEndsItsOutlineWithZeros) {
    std::vector<float> samples(30);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.01f * static_cast<float>(i + 1);
    const WaveformData data = waveform_from_samples(samples, 44100, 16, 1, 200);
    ASSERT_EQ(data.points.size(), 200u);
    for (std::size_t i = 0; i < 30; ++i) {
        // The outline is scaled by its peak, here the last sample at 0.3, so the first point is
        // 0.01 / 0.3, about 0.033.
        EXPECT_FLOAT_EQ(data.points[i], samples[i] / 0.3f) << i;
    }
    // Points beyond the last frame stay zero; the 30 samples are not stretched over 200 points.
    for (std::size_t i = 30; i < 200; ++i) {
        EXPECT_EQ(data.points[i], 0.0f) << i;
    }
}

TEST(WaveformData, StereoIsMixedToMonoAndTheIncompleteFrameIgnored) {
    // Opposite channels cancel in the mono mix.
    std::vector<float> stereo = interleave(sine(200.0f, 0.1f, 44100), sine(200.0f, 0.1f, 44100));
    // Negate before the push_back: the extra 0.9 has no partner, and if it were counted as a frame
    // a point would be non-zero.
    for (std::size_t i = 1; i < stereo.size(); i += 2) stereo[i] = -stereo[i];
    stereo.push_back(0.9f);
    const WaveformData data = waveform_from_samples(stereo, 44100, 16, 2, 100);
    for (float point : data.points) EXPECT_EQ(point, 0.0f);
    EXPECT_FLOAT_EQ(data.duration_sec, 0.1f);
    EXPECT_EQ(data.channels, 2u);
}

TEST(WaveformData, TransientMarkersNeedThreeWindows) {
    // 220-frame windows at 44.1 kHz: silence, then sound in windows 1 and 2.
    std::vector<float> three_windows(660, 0.0f);
    for (std::size_t i = 220; i < 660; ++i) three_windows[i] = i % 2 ? 0.5f : -0.5f;
    const WaveformData marked = waveform_from_samples(three_windows, 44100, 16, 1, 200);
    // Window 2 is as loud as window 1, so only the step out of silence is marked. The position is
    // a fraction of the length, not seconds.
    ASSERT_EQ(marked.transients.size(), 1u);
    EXPECT_FLOAT_EQ(marked.transients[0], 220.0f / 660.0f);

    // 659 frames hold just two full windows, too few for markers.
    std::vector<float> shorter(three_windows.begin(), three_windows.end() - 1);
    EXPECT_TRUE(waveform_from_samples(shorter, 44100, 16, 1, 200).transients.empty());
}

TEST(WaveformData, MarkersSitAtTheOnsetsInAscendingOrder) {
    std::vector<float> samples(44100, 0.0f);
    for (std::size_t onset : {11025u, 33075u}) {
        for (std::size_t i = 0; i < 2000; ++i) {
            // The burst decays to 0.6 * exp(-5), about 0.004, by its end, so cutting it off there
            // makes no second onset.
            samples[onset + i] = (i % 2 ? 0.6f : -0.6f) * std::exp(-static_cast<float>(i) / 400.0f);
        }
    }
    const WaveformData data = waveform_from_samples(samples, 44100, 16, 1, 200);
    ASSERT_EQ(data.transients.size(), 2u);
    // The tolerance of 0.006 is about 265 frames, slightly more than one 220-frame window, because
    // markers fall on window starts rather than on the exact onset.
    EXPECT_NEAR(data.transients[0], 0.25f, 0.006f);
    EXPECT_NEAR(data.transients[1], 0.75f, 0.006f);
    EXPECT_EQ(data.detected_mud_hz, analyze_pcm(samples, 44100, 16, 1).detected_mud_hz);
}

}  // namespace
}  // namespace tessaloom::enhancer
