// The fast chain (channels in vector lanes, stages skewed and paired) against the plain
// one-channel-at-a-time chain, bit for bit, over the shapes where the fast code has edges:
// lengths around the start-up and wind-down of the stage pipeline, every channel count up to
// two groups of lanes, stages switched off, low rates, and settings drawn at random.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/reference_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/signals.h"

namespace tessaloom::enhancer {
namespace {

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Loud noise with a DC offset, so the ceiling, soft clip and transient stages all act.
std::vector<float> test_signal(std::size_t count, std::uint64_t seed) {
    std::vector<float> samples = testing::noise(count, 1.3f, seed);
    for (float& x : samples) x += 0.05f;
    return samples;
}

void expect_same_as_reference(const std::vector<float>& input, std::uint32_t rate, std::uint16_t channels,
                              const EnhancerParams& params, const std::string& label) {
    const std::vector<float> expected =
        testing::reference::process_audio_buffer_multichannel(input, rate, channels, params);
    EXPECT_TRUE(same_bits(process_audio_buffer_multichannel(input, rate, channels, params), expected)) << label;
    std::vector<float> in_place = input;
    wav_io::PcmTotals totals;
    process_audio_buffer_multichannel_in_place(in_place, rate, channels, params, &totals);
    EXPECT_TRUE(same_bits(in_place, expected)) << label << " (in place)";
    // The totals gathered on the way are those of a plain pass over the source.
    const wav_io::PcmTotals plain = pcm_totals(input);
    EXPECT_TRUE(std::memcmp(&totals.sum, &plain.sum, sizeof plain.sum) == 0 &&
                std::memcmp(&totals.sum_of_squares, &plain.sum_of_squares, sizeof plain.sum_of_squares) == 0 &&
                std::memcmp(&totals.peak, &plain.peak, sizeof plain.peak) == 0)
        << label << " (totals)";
    if (channels <= 1) {
        EXPECT_TRUE(same_bits(process_channel(input, rate, params),
                              testing::reference::process_channel(input, rate, params)))
            << label << " (one channel)";
    }
}

TEST(ChainEquivalence, EveryPresetLengthAndChannelCount) {
    for (std::string_view vibe : vibe_names()) {
        const EnhancerParams params = get_preset_by_vibe(vibe);
        for (std::uint16_t channels : {0, 1, 2, 3, 4, 5, 6, 8}) {
            for (std::size_t frames : {0, 1, 2, 3, 5, 8, 9, 10, 11, 17, 18, 19, 20, 21, 40, 333}) {
                const std::size_t lanes = std::max<std::size_t>(channels, 1);
                for (std::size_t extra : {std::size_t{0}, lanes > 1 ? lanes - 1 : 0}) {
                    const std::vector<float> input = test_signal(frames * lanes + extra, frames * 31 + channels);
                    expect_same_as_reference(input, 44100, channels, params,
                                             std::string(vibe) + " channels " + std::to_string(channels) +
                                                 " frames " + std::to_string(frames) + " extra " +
                                                 std::to_string(extra));
                }
            }
        }
    }
}

// Long buffers, whose stages are shared out over several threads handing blocks on: mono and
// stereo (with an incomplete last frame), lengths just at and past where the sharing starts.
TEST(ChainEquivalence, LongBuffersSharedOutOverThreads) {
    for (std::string_view vibe : vibe_names()) {
        const EnhancerParams params = get_preset_by_vibe(vibe);
        for (std::uint16_t channels : {1, 2}) {
            for (std::size_t frames : {std::size_t{1} << 16, std::size_t{70001}}) {
                const std::vector<float> input = test_signal(frames * channels + (channels - 1), frames + channels);
                expect_same_as_reference(input, 44100, channels, params,
                                         std::string(vibe) + " channels " + std::to_string(channels) + " frames " +
                                             std::to_string(frames));
            }
        }
    }
}

// Each switchable stage off in turn (the unpaired path), at rates where filters drop out.
TEST(ChainEquivalence, StagesOffAndLowRates) {
    std::vector<std::pair<std::string, EnhancerParams>> cases;
    const EnhancerParams base = get_preset_by_vibe("Lo-fi");
    auto with = [&](std::string name, auto change) {
        EnhancerParams p = base;
        change(p);
        cases.emplace_back(std::move(name), p);
    };
    with("high-pass off", [](EnhancerParams& p) { p.highpass_freq = 15.0f; });
    with("mud off", [](EnhancerParams& p) { p.mud_cut_db = 0.1f; });
    with("harshness off", [](EnhancerParams& p) { p.harshness_cut_db = -0.05f; });
    with("shelf off", [](EnhancerParams& p) { p.eq_200hz = 0.1f; });
    with("presence off", [](EnhancerParams& p) { p.presence_boost_db = 0.0f; });
    with("low-pass off", [](EnhancerParams& p) { p.lowpass_freq = 30000.0f; });
    with("transients off", [](EnhancerParams& p) {
        p.transient_attack_boost = 0.0f;
        p.transient_sustain_db = 0.0f;
    });
    with("wobble off, tanh", [](EnhancerParams& p) {
        p.wow_flutter = 0.0f;
        p.harmonic_odd_even = -0.5f;
    });
    with("full wobble, mix 1", [](EnhancerParams& p) {
        p.wow_flutter = 1.0f;
        p.saturation_mix = 1.0f;
        p.strict_mono_sub = true;
    });
    for (const auto& [name, params] : cases) {
        for (std::uint32_t rate : {0u, 40u, 1000u, 3000u, 8000u, 44100u, 192000u}) {
            for (std::uint16_t channels : {1, 2, 3}) {
                const std::vector<float> input = test_signal(600 * channels, rate + channels);
                expect_same_as_reference(input, rate, channels, params,
                                         name + " rate " + std::to_string(rate) + " channels " +
                                             std::to_string(channels));
            }
        }
    }
}

// The mono bass guard on its own, at every length around its one-frame skew.
TEST(ChainEquivalence, MonoBassGuard) {
    for (std::size_t count : {0, 1, 2, 3, 4, 5, 6, 7, 101, 4096}) {
        for (std::uint32_t rate : {0u, 20u, 8000u, 44100u}) {
            std::vector<float> fast = test_signal(count, count + rate);
            std::vector<float> plain = fast;
            apply_strict_mono_sub_guard(fast, 2, rate, 120.0f);
            testing::reference::apply_strict_mono_sub_guard(plain, 2, rate, 120.0f);
            EXPECT_TRUE(same_bits(fast, plain)) << count << " " << rate;
        }
    }
}

// The guard in stretches, handing each on as it is done, with the totals summed behind it on
// another thread: the same bits and totals as the guard and pcm_totals one after the other, and
// the count of final samples ends at the buffer's size.
TEST(ChainEquivalence, MonoBassGuardInStepsMatchesTheWholeAndItsTotals) {
    for (std::size_t count : {0, 1, 2, 3, 7, 4096, 2 * 16384, 2 * 16384 + 1, 2 * 40000 + 6}) {
        for (std::uint32_t rate : {0u, 20u, 44100u}) {
            std::vector<float> stepped = test_signal(count, count + rate);
            std::vector<float> whole = stepped;
            apply_strict_mono_sub_guard(whole, 2, rate, 120.0f);
            std::atomic<std::size_t> done{0};
            wav_io::PcmTotals totals;
            std::thread following([&] { totals = pcm_totals_following(stepped, done); });
            apply_strict_mono_sub_guard_in_steps(stepped, rate, 120.0f, done);
            following.join();
            const std::string label = std::to_string(count) + " " + std::to_string(rate);
            EXPECT_TRUE(same_bits(stepped, whole)) << label;
            EXPECT_EQ(done.load(), count) << label;
            const wav_io::PcmTotals expected = pcm_totals(whole);
            EXPECT_EQ(totals.peak, expected.peak) << label;
            EXPECT_EQ(totals.sum, expected.sum) << label;
            EXPECT_EQ(totals.sum_of_squares, expected.sum_of_squares) << label;
        }
    }
}

// Settings drawn at random across and beyond their ranges.
TEST(ChainEquivalence, RandomSettings) {
    std::uint64_t state = 2024;
    auto uniform = [&](float low, float high) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const float unit = static_cast<float>(state >> 40) / static_cast<float>(1ULL << 24);
        return low + (high - low) * unit;
    };
    for (int trial = 0; trial < 150; ++trial) {
        EnhancerParams p = get_preset_by_vibe("Modern Trap");
        p.eq_200hz = uniform(-8.0f, 5.0f);
        p.highpass_freq = uniform(0.0f, 300.0f);
        p.lowpass_freq = uniform(2000.0f, 26000.0f);
        p.drive_db = uniform(-2.0f, 6.0f);
        p.clipper_threshold = uniform(-5.0f, 1.0f);
        p.transient_attack_boost = uniform(-1.0f, 7.0f);
        p.transient_sustain_db = uniform(-6.0f, 4.0f);
        p.saturation_drive = uniform(-0.5f, 1.5f);
        p.saturation_mix = uniform(-0.2f, 1.2f);
        p.harmonic_odd_even = uniform(-1.5f, 1.5f);
        p.presence_boost_hz = uniform(500.0f, 22000.0f);
        p.presence_boost_db = uniform(-3.0f, 6.0f);
        p.mud_freq = uniform(10.0f, 800.0f);
        p.mud_cut_db = uniform(-5.0f, 5.0f);
        p.mud_q = uniform(0.1f, 5.0f);
        p.harshness_freq = uniform(1000.0f, 9000.0f);
        p.harshness_cut_db = uniform(-4.0f, 4.0f);
        p.wow_flutter = uniform(-0.2f, 1.3f);
        p.strict_mono_sub = uniform(0.0f, 1.0f) < 0.5f;
        const std::uint32_t rate = trial % 3 == 0 ? 22050u : trial % 3 == 1 ? 44100u : 48000u;
        const std::uint16_t channels = static_cast<std::uint16_t>(1 + trial % 3);
        const std::vector<float> input = test_signal(700 * channels + trial % 5, static_cast<std::uint64_t>(trial));
        expect_same_as_reference(input, rate, channels, p, "trial " + std::to_string(trial));
    }
}

}  // namespace
}  // namespace tessaloom::enhancer
