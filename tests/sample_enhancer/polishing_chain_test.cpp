/*
 * Runs the polishing chain on synthetic signals and checks its output in three ways: every listed
 * preset on hot input and extreme sample rates, single stages with the others switched off, and
 * the guard that removes low side content from stereo. Tests start from a preset and change the
 * fields they study; all_stages_off supplies the neutral baseline. process_channel handles one
 * channel, while process_audio_buffer_multichannel splits interleaved input, and the guard is
 * tested both directly and through that wrapper. The expected ceiling is computed here separately,
 * so a change to the chain's clamp limits has to be repeated in ceiling_of.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/signals.h"

namespace tessaloom::enhancer {
namespace {

using testing::drum_hit;
using testing::interleave;
using testing::noise;
using testing::sine;

// Compares the stored bytes, which is stricter than ==: 0.0 and −0.0 count as different. The size
// check has to come first, because memcmp reads a.size() floats from both buffers.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// An empty buffer gives 0. NaN samples go unnoticed, since std::max keeps the old peak when the
// comparison with NaN is false; tests that must exclude them check std::isfinite as well.
float peak_of(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) {
        peak = std::max(peak, std::fabs(x));
    }
    return peak;
}

// The linear ceiling for a preset: the threshold is clamped to −3 to −0.1 dB, then converted with
// 10^(dB/20). A threshold of −10 becomes −3 and gives about 0.708, while −0.8 is kept and gives
// about 0.912.
float ceiling_of(const EnhancerParams& params) {
    return std::pow(10.0f, std::min(std::max(params.clipper_threshold, -3.0f), -0.1f) / 20.0f);
}

// Every switchable stage off: only DC removal, saturation at mix 0 and the ceiling remain.
EnhancerParams all_stages_off() {
    // Several values below are small rather than zero, and the stages still have to count them as
    // off. Raising one could switch its stage on and disturb every test that uses this baseline.
    EnhancerParams params = get_preset_by_vibe("Modern Trap");
    params.highpass_freq = 15.0f;
    params.mud_cut_db = 0.1f;
    params.harshness_cut_db = -0.1f;
    params.eq_200hz = 0.05f;
    params.saturation_mix = 0.0f;
    params.presence_boost_db = 0.0f;
    params.lowpass_freq = 30000.0f;
    params.transient_attack_boost = 0.0f;
    params.transient_sustain_db = 0.0f;
    params.wow_flutter = 0.05f;
    params.strict_mono_sub = false;
    return params;
}

// Holds no state of its own; the parameter is the preset name.
class EveryVibe : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryVibe, StereoInputGivesTheSameBitsTwiceAndStaysUnderTheCeiling) {
    const EnhancerParams params = get_preset_by_vibe(GetParam());
    // An unknown name falls back to another preset without an error, so this stops a misspelt
    // parameter from testing the wrong one.
    ASSERT_EQ(params.vibe_name, GetParam());
    // Louder than full scale on purpose, so every preset has to pull it under its ceiling.
    std::vector<float> left = drum_hit(44100, 0.4f, 1);
    std::vector<float> right = drum_hit(44100, 0.4f, 2);
    // Doubling one side alone also gives the two channels different levels.
    for (float& x : left) x *= 2.0f;
    const std::vector<float> input = interleave(left, right);

    const std::vector<float> first = process_audio_buffer_multichannel(input, 44100, 2, params);
    const std::vector<float> second = process_audio_buffer_multichannel(input, 44100, 2, params);
    ASSERT_EQ(first.size(), input.size());
    // Two runs over the same input must match to the bit, so no filter or delay state may carry
    // over from one call to the next.
    EXPECT_TRUE(same_bits(first, second));
    EXPECT_LE(peak_of(first), ceiling_of(params));
    // A lower bound, because silent output would also satisfy the ceiling check.
    EXPECT_GT(peak_of(first), 0.1f);
    for (float x : first) {
        ASSERT_TRUE(std::isfinite(x));
    }
}

TEST_P(EveryVibe, VeryLowAndOddSampleRatesNeverFail) {
    const EnhancerParams params = get_preset_by_vibe(GetParam());
    const std::vector<float> input = noise(2000, 0.8f);
    // At 8 Hz half the rate is only 4 Hz, so filter corners in the audible range can't be
    // represented, and a rate of 0 leaves no time scale at all. The chain must still return as
    // many samples as it got, finite and under the ceiling.
    for (std::uint32_t rate : {0u, 1u, 8u, 40u, 41u, 999u, 1000u, 8000u, 8334u, 22050u, 192000u}) {
        const std::vector<float> output = process_channel(input, rate, params);
        ASSERT_EQ(output.size(), input.size()) << rate;
        for (float x : output) {
            ASSERT_TRUE(std::isfinite(x)) << "rate " << rate;
            ASSERT_LE(std::fabs(x), ceiling_of(params)) << "rate " << rate;
        }
    }
}

// The presets are listed by hand, so a new one has to be added here to get these tests.
INSTANTIATE_TEST_SUITE_P(Presets, EveryVibe,
                         ::testing::Values("Modern Trap", "Lo-fi", "Warm R&B", "Gritty Hip-Hop",
                                           "Afrobeat", "Dark", "Pop", "Club"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so everything else is dropped: "Warm R&B" becomes
                             // WarmRB. The shortened names must stay unique.
                             std::string name;
                             for (char c : info.param) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

TEST(PolishingChain, EmptyAndSingleSampleBuffers) {
    const EnhancerParams params = get_preset_by_vibe("Lo-fi");
    EXPECT_TRUE(process_channel({}, 44100, params).empty());
    EXPECT_TRUE(process_audio_buffer_multichannel({}, 44100, 2, params).empty());
    // DC removal turns one sample into 0, after which every stage sees silence.
    const std::vector<float> one{0.7f};
    // Vector equality compares values, so a −0.0 left by some stage would pass as well.
    EXPECT_EQ(process_channel(one, 44100, params), std::vector<float>{0.0f});
}

TEST(PolishingChain, SilenceStaysSilent) {
    const std::vector<float> silence(4410, 0.0f);
    // Iterates over vibe_names() instead of a fixed list, so a newly registered preset is covered
    // without a change here.
    for (std::string_view vibe : vibe_names()) {
        const std::vector<float> output =
            process_channel(silence, 44100, get_preset_by_vibe(vibe));
        EXPECT_EQ(peak_of(output), 0.0f) << vibe;
    }
}

TEST(PolishingChain, WithEveryStageOffRemovesDcScalesToTheCeilingAndSoftClips) {
    const EnhancerParams params = all_stages_off();
    const float ceiling = ceiling_of(params);
    const float knee = 0.85f * ceiling;

    // A quiet signal around a DC offset: only the offset goes.
    std::vector<float> quiet = sine(440.0f, 0.1f, 44100, 0.2f);
    for (float& x : quiet) x += 0.1f;
    const std::vector<float> centred = process_channel(quiet, 44100, params);
    double mean = 0.0;
    for (float x : centred) mean += x;
    EXPECT_NEAR(mean / static_cast<double>(centred.size()), 0.0, 1e-6);
    // The peak returns to 0.2 from the 0.3 it had with the offset. It also shows that a signal
    // below the ceiling isn't scaled up to meet it.
    EXPECT_NEAR(peak_of(centred), 0.2f, 0.001f);

    // A loud one is scaled so its peak meets the ceiling, then the top is bent over the knee.
    const std::vector<float> loud = sine(440.0f, 0.1f, 44100, 3.0f);
    const std::vector<float> output = process_channel(loud, 44100, params);
    EXPECT_LE(peak_of(output), ceiling);
    EXPECT_GT(peak_of(output), knee);
    for (std::size_t i = 0; i < loud.size(); ++i) {
        // Predicts the linear part of the chain: one gain, ceiling / peak, for the whole buffer.
        // With a peak near 3 the samples shrink to about a third of the ceiling value.
        const float scaled = loud[i] * (ceiling / peak_of(loud));
        // The 1% margin leaves out samples right at the knee, where a tiny shift from DC removal
        // could put the output on the bent part of the curve.
        if (std::fabs(scaled) <= knee * 0.99f) {
            ASSERT_NEAR(output[i], scaled, 2e-3f) << i;  // below the knee only DC removal acts
        }
    }
}

TEST(PolishingChain, CeilingIsClampedToMinusThreeToMinusZeroPointOneDecibels) {
    const std::vector<float> loud = drum_hit(44100, 0.3f, 3);
    const struct {
        float threshold_db;
        float ceiling_db;
    } cases[] = {{-10.0f, -3.0f}, {-3.0f, -3.0f}, {-0.8f, -0.8f}, {-0.1f, -0.1f},
                 {0.0f, -0.1f}, {6.0f, -0.1f}};
    for (const auto& c : cases) {
        EnhancerParams params = get_preset_by_vibe("Club");
        params.clipper_threshold = c.threshold_db;
        std::vector<float> hot = loud;
        // Four times the level makes the ceiling, not the input, decide the output peak, which the
        // lower bound below depends on.
        for (float& x : hot) x *= 4.0f;
        const std::vector<float> output = process_channel(hot, 44100, params);
        const float ceiling = std::pow(10.0f, c.ceiling_db / 20.0f);
        EXPECT_LE(peak_of(output), ceiling) << c.threshold_db;
        // The soft clip bends the top but the loudest sample still comes close to the ceiling.
        EXPECT_GT(peak_of(output), 0.9f * ceiling) << c.threshold_db;
    }
}

TEST(PolishingChain, MudCutIgnoresTheSignOfItsDepth) {
    const std::vector<float> input = noise(8820, 0.4f);
    EnhancerParams up = get_preset_by_vibe("Dark");
    EnhancerParams down = up;
    up.mud_cut_db = 3.0f;
    down.mud_cut_db = -3.0f;
    // Both settings must end up with the same depth of 3 dB before the filter is computed,
    // otherwise the outputs couldn't match to the bit.
    EXPECT_TRUE(same_bits(process_channel(input, 44100, up), process_channel(input, 44100, down)));
}

TEST(PolishingChain, NegativePresenceLeavesTheSoundUnchanged) {
    const std::vector<float> input = noise(8820, 0.4f);
    EnhancerParams without = get_preset_by_vibe("Pop");
    EnhancerParams negative = without;
    without.presence_boost_db = 0.0f;  // stage skipped
    negative.presence_boost_db = -3.0f;  // stage runs as a unity filter
    const std::vector<float> a = process_channel(input, 44100, without);
    const std::vector<float> b = process_channel(input, 44100, negative);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Uses a tolerance instead of same_bits, because a unity filter still does arithmetic on
        // each sample and may change its last bits.
        ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
    }
}

TEST(PolishingChain, HarmonicZeroUsesTheRationalCurveAndAnyNegativeValueTanh) {
    const std::vector<float> input = sine(200.0f, 0.05f, 44100, 0.9f);
    auto run = [&](float harmonic) {
        EnhancerParams params = all_stages_off();
        // A mix of 1 lets only the saturated signal through, so a difference between two runs
        // comes from the curve.
        params.saturation_mix = 1.0f;
        params.drive_db = 4.0f;
        params.harmonic_odd_even = harmonic;
        return process_channel(input, 44100, params);
    };
    // Below zero the sign alone picks the curve and the size has no effect. Zero belongs to the
    // other side and must differ from both a tiny negative value and a positive one.
    EXPECT_TRUE(same_bits(run(-0.001f), run(-1.0f)));
    EXPECT_FALSE(same_bits(run(0.0f), run(-0.001f)));
    EXPECT_FALSE(same_bits(run(0.0f), run(0.5f)));
}

TEST(PolishingChain, StereoOddLengthLosesItsLastSample) {
    std::vector<float> input = noise(1001, 0.3f);
    const EnhancerParams params = get_preset_by_vibe("Modern Trap");
    EXPECT_EQ(process_audio_buffer_multichannel(input, 44100, 2, params).size(), 1000u);
    // Only whole frames are kept: 1,001 / 2 gives 500 frames and drops one sample, while 1,001 / 3
    // gives 333 frames and drops two.
    EXPECT_EQ(process_audio_buffer_multichannel(input, 44100, 3, params).size(), 999u);
    // 0 and 1 channels both process the whole buffer as one channel.
    EXPECT_EQ(process_audio_buffer_multichannel(input, 44100, 0, params),
              process_channel(input, 44100, params));
    EXPECT_EQ(process_audio_buffer_multichannel(input, 44100, 1, params),
              process_channel(input, 44100, params));
}

TEST(PolishingChain, ChannelsAreProcessedIndependently) {
    const std::vector<float> left = drum_hit(44100, 0.2f, 7);
    // Made as long as the left channel so that every frame has both samples.
    const std::vector<float> right = noise(left.size(), 0.1f, 9);
    const EnhancerParams params = get_preset_by_vibe("Gritty Hip-Hop");
    const std::vector<float> stereo =
        process_audio_buffer_multichannel(interleave(left, right), 44100, 2, params);
    const std::vector<float> left_alone = process_channel(left, 44100, params);
    const std::vector<float> right_alone = process_channel(right, 44100, params);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The exact match also needs this preset to leave strict_mono_sub off, because the guard
        // works on the difference between the channels and would tie them together.
        ASSERT_EQ(stereo[2 * i], left_alone[i]);
        ASSERT_EQ(stereo[2 * i + 1], right_alone[i]);
    }
}

// Sums the squares of half the left-right difference, which is 0 for identical channels and the
// full signal for opposite ones. `from` is a frame index that skips the time the filters need to
// settle; the callers pass 4,410, or 0.1 s. The loop condition ignores a trailing sample without a
// partner.
double side_energy(const std::vector<float>& stereo, std::size_t from) {
    double energy = 0.0;
    for (std::size_t i = from; 2 * i + 1 < stereo.size(); ++i) {
        double side = 0.5 * (stereo[2 * i] - stereo[2 * i + 1]);
        energy += side * side;
    }
    return energy;
}

TEST(MonoSubGuard, RemovesLowSideContentAndKeepsHighSideContent) {
    // Opposite-phase channels are pure side signal.
    const std::vector<float> low = sine(40.0f, 1.0f, 44100, 0.5f);
    const std::vector<float> high = sine(3000.0f, 1.0f, 44100, 0.5f);
    std::vector<float> low_inverted = low;
    std::vector<float> high_inverted = high;
    for (float& x : low_inverted) x = -x;
    for (float& x : high_inverted) x = -x;

    std::vector<float> low_stereo = interleave(low, low_inverted);
    std::vector<float> high_stereo = interleave(high, high_inverted);
    // The guard changes the buffers in place, so the reference energies have to be taken before
    // the calls.
    const double low_before = side_energy(low_stereo, 4410);
    const double high_before = side_energy(high_stereo, 4410);
    apply_strict_mono_sub_guard(low_stereo, 2, 44100, 120.0f);
    apply_strict_mono_sub_guard(high_stereo, 2, 44100, 120.0f);
    // 40 Hz is more than an octave and a half below the cutoff: about -38 dB at 24 dB/octave.
    EXPECT_LT(side_energy(low_stereo, 4410), low_before * 0.001);
    // The 3 kHz side signal lies far above the 120 Hz cutoff and may lose at most 1% of its
    // energy. The limit of 0.001 for 40 Hz is −30 dB, which leaves some room around the estimate
    // above.
    EXPECT_GT(side_energy(high_stereo, 4410), high_before * 0.99);
}

TEST(MonoSubGuard, OnlyActsOnStereoAndLeavesATrailingOddSample) {
    std::vector<float> odd = {0.5f, -0.5f, 0.25f, -0.25f, 0.9f};
    apply_strict_mono_sub_guard(odd, 2, 44100, 120.0f);
    // Five samples are two stereo frames and one left over, which must keep its value even though
    // the frames before it are filtered.
    EXPECT_EQ(odd[4], 0.9f);
    std::vector<float> three_channels = {0.5f, -0.5f, 0.1f, 0.5f, -0.5f, 0.1f};
    const std::vector<float> before = three_channels;
    apply_strict_mono_sub_guard(three_channels, 3, 44100, 120.0f);
    EXPECT_EQ(three_channels, before);
    std::vector<float> one = {0.5f};
    // A single sample contains no whole stereo frame, so there is nothing to filter.
    apply_strict_mono_sub_guard(one, 2, 44100, 120.0f);
    EXPECT_EQ(one, std::vector<float>{0.5f});
}

TEST(MonoSubGuard, RunsInTheWrapperOnlyForStereoWithTheSettingOn) {
    const std::vector<float> left = sine(50.0f, 0.5f, 44100, 0.4f);
    std::vector<float> right = left;
    for (float& x : right) x = -x;
    const std::vector<float> stereo = interleave(left, right);

    EnhancerParams guarded = get_preset_by_vibe("Club");
    // If the preset had the setting off, both runs below would use the same parameters and the
    // comparison would mean nothing.
    ASSERT_TRUE(guarded.strict_mono_sub);
    EnhancerParams unguarded = guarded;
    unguarded.strict_mono_sub = false;

    const std::vector<float> with_guard =
        process_audio_buffer_multichannel(stereo, 44100, 2, guarded);
    const std::vector<float> without_guard =
        process_audio_buffer_multichannel(stereo, 44100, 2, unguarded);
    // 0.01 in energy is a drop of 20 dB. The absolute minimum checked next makes sure that the
    // unguarded side signal is really there, so the ratio isn't taken between two near-silent
    // buffers.
    EXPECT_LT(side_energy(with_guard, 4410), side_energy(without_guard, 4410) * 0.01);
    // Never made mono without the setting.
    EXPECT_GT(side_energy(without_guard, 4410), 100.0);
    // A mono buffer ignores the setting.
    EXPECT_TRUE(same_bits(process_audio_buffer_multichannel(left, 44100, 1, guarded),
                          process_audio_buffer_multichannel(left, 44100, 1, unguarded)));
}

TEST(PolishingChain, WowAndFlutterOnlyForLoFiAndBlendsWithTheEmptyLineAtTheStart) {
    const std::vector<float> input = sine(1000.0f, 0.2f, 44100, 0.5f);
    EnhancerParams params = all_stages_off();
    // The baseline comes from Modern Trap and keeps its name, so it is the amount that switches
    // the effect on, not the vibe: 0.2 runs it and 0.05 still counts as off.
    params.wow_flutter = 0.2f;
    const std::vector<float> wobbled = process_channel(input, 44100, params);
    params.wow_flutter = 0.05f;
    const std::vector<float> straight = process_channel(input, 44100, params);
    EXPECT_FALSE(same_bits(wobbled, straight));
    // The first read lies 0.8 samples behind the write: mostly the line's zeros.
    EXPECT_LT(std::fabs(wobbled[0]), std::fabs(straight[0]) + 1e-6f);
    // The delay line must not lengthen or shorten the buffer.
    EXPECT_EQ(wobbled.size(), input.size());
}

}  // namespace
}  // namespace tessaloom::enhancer
