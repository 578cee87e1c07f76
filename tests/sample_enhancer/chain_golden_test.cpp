// Fixed inputs through every preset, compared with hashes of the output bits. The chain is
// defined in single precision and must give the same bits on every machine and after every
// rewrite for speed; a changed hash here means polished files would change.
//
// The inputs are built from integer noise and float additions and multiplications only, so they
// do not depend on the C library either.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "records/json_text.h"
#include "records/record_codec.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/single_file.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {
namespace {

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A drum-loop-like signal per channel: a low sine (rotation recurrence) under a decaying
// envelope, noise bursts four times a second, a DC offset, and peaks above full scale so every
// preset's ceiling and soft clip are reached. Channels differ in pitch, seed and level.
std::vector<float> golden_input(std::size_t frames, std::uint16_t channels, std::uint32_t rate) {
    std::vector<float> out(frames * channels);
    for (std::uint16_t channel = 0; channel < channels; ++channel) {
        // cos/sin of a small step, written out so no library call is involved.
        const float step = 0.0085f + 0.0021f * static_cast<float>(channel);
        const float c = 1.0f - step * step * 0.5f;
        const float s = step - step * step * step / 6.0f;
        float re = 1.0f;
        float im = 0.0f;
        float envelope = 0.0f;
        std::uint64_t state = 0x9E3779B97F4A7C15ULL * (channel + 1);
        const std::size_t period = rate / 4 > 0 ? rate / 4 : 1;
        for (std::size_t f = 0; f < frames; ++f) {
            if (f % period == 0) envelope = 1.4f - 0.2f * static_cast<float>(channel);
            envelope *= 0.99985f;
            const float next_re = re * c - im * s;
            im = re * s + im * c;
            re = next_re;
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const float noise = static_cast<float>(static_cast<std::int32_t>(state >> 40) - (1 << 23)) /
                                8388608.0f;
            const float burst = envelope * envelope * envelope * envelope;
            out[f * channels + channel] = envelope * 0.8f * im + burst * 0.6f * noise + 0.03f;
        }
    }
    return out;
}

struct GoldenCase {
    const char* name;
    const char* vibe;
    std::uint32_t rate;
    std::uint16_t channels;
    std::size_t frames;
    std::size_t extra_samples;  // an incomplete last frame
    bool strict_mono_sub_override;
    const char* expected;  // hash of output floats, 16-bit and 24-bit files, and both metrics
};

std::string hash_case(const GoldenCase& c) {
    EnhancerParams params = get_preset_by_vibe(c.vibe);
    if (c.strict_mono_sub_override) params.strict_mono_sub = true;
    std::vector<float> input = golden_input(c.frames, c.channels, c.rate);
    for (std::size_t i = 0; i < c.extra_samples; ++i) input.push_back(0.25f);
    const std::vector<float> output =
        process_audio_buffer_multichannel(input, c.rate, c.channels, params);
    std::uint64_t hash = fnv1a(output.data(), output.size() * sizeof(float));
    const std::string pcm16 = wav_io::encode_wav_bytes(output, c.rate, 16, c.channels).value();
    const std::string pcm24 = wav_io::encode_wav_bytes(output, c.rate, 24, c.channels).value();
    hash = fnv1a(pcm16.data(), pcm16.size(), hash);
    hash = fnv1a(pcm24.data(), pcm24.size(), hash);
    for (const std::vector<float>* buffer : {&std::as_const(input), &output}) {
        const std::string metrics =
            records::dump_compact(records::encode(analyze_pcm(*buffer, c.rate, 16, c.channels)));
        hash = fnv1a(metrics.data(), metrics.size(), hash);
    }
    return hex64(hash);
}

// Expected values were taken from the straightforward one-sample-at-a-time chain.
const GoldenCase golden_cases[] = {
    {"stereo_modern_trap", "Modern Trap", 44100, 2, 66150, 0, false, "ac5b984f8549a3e1"},
    {"stereo_lofi", "Lo-fi", 44100, 2, 66150, 0, false, "2e608b058b33f1a0"},
    {"stereo_warm_rnb", "Warm R&B", 44100, 2, 66150, 0, false, "cb010136a30f8166"},
    {"stereo_gritty_hiphop", "Gritty Hip-Hop", 44100, 2, 66150, 0, false, "bd94f0b693080bab"},
    {"stereo_afrobeat", "Afrobeat", 44100, 2, 66150, 0, false, "32ba5b17b6430e9c"},
    {"stereo_dark", "Dark", 44100, 2, 66150, 0, false, "47c0321941715545"},
    {"stereo_pop", "Pop", 44100, 2, 66150, 0, false, "509539c5400ce604"},
    {"stereo_club", "Club", 44100, 2, 66150, 0, false, "bd940bcd62bfa5e4"},
    {"mono_lofi_48k", "Lo-fi", 48000, 1, 24000, 0, false, "462e0932c6309927"},
    {"mono_trap_odd_length", "Modern Trap", 44100, 1, 12347, 0, false, "d8fc7ff0c18100f6"},
    {"stereo_lofi_odd_tail", "Lo-fi", 44100, 2, 9001, 1, true, "0622d092c156ef46"},
    {"three_channels_club", "Club", 44100, 3, 8000, 2, false, "7df8f8b4d92fcced"},
    {"stereo_dark_8k", "Dark", 8000, 2, 8000, 0, false, "d5e602d072aa3010"},
    {"stereo_lofi_1k", "Lo-fi", 1000, 2, 3000, 0, false, "0077930efd9a7ac7"},
    {"stereo_pop_96k", "Pop", 96000, 2, 20000, 0, true, "c580408eaf56e1a2"},
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutput, PolishedBitsMatchTheRecordedHash) {
    const GoldenCase& c = GetParam();
    EXPECT_EQ(hash_case(c), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EveryPresetAndShape, GoldenOutput, ::testing::ValuesIn(golden_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole single-file road (read, measure, chain, measure, write) from files of each sample
// encoding: the polished file's bytes and both measurements.
struct GoldenFileCase {
    const char* name;
    const char* vibe;
    test::SampleEncoding encoding;
    std::uint16_t channels;
    const char* expected;
};

void PrintTo(const GoldenFileCase& c, std::ostream* out) { *out << c.name; }

class GoldenFile : public ::testing::TestWithParam<GoldenFileCase> {};

TEST_P(GoldenFile, PolishedFileMatchesTheRecordedHash) {
    const GoldenFileCase& c = GetParam();
    test::TempDir folder;
    const std::vector<float> signal = golden_input(22050, c.channels, 44100);
    // Full scale for the integer encodings is +-1; keep the fixture inside it.
    std::vector<double> samples(signal.begin(), signal.end());
    for (double& x : samples) x = x / 2.0;
    test::WavSpec spec;
    spec.channels = c.channels;
    spec.encoding = c.encoding;
    test::write_wav(folder / "in.wav", samples, spec);

    auto result = enhance_single_file(folder / "in.wav", folder / "out.wav", get_preset_by_vibe(c.vibe));
    ASSERT_TRUE(result.ok()) << result.error();
    std::ifstream in(folder / "out.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t hash = fnv1a(bytes.data(), bytes.size());
    for (const SampleMetrics* metrics : {&result.value().pre_metrics, &result.value().post_metrics}) {
        const std::string text = records::dump_compact(records::encode(*metrics));
        hash = fnv1a(text.data(), text.size(), hash);
    }
    EXPECT_EQ(hex64(hash), c.expected) << c.name;
}

const GoldenFileCase golden_file_cases[] = {
    {"pcm8_mono_dark", "Dark", test::SampleEncoding::pcm8, 1, "aaf0966fb835fe72"},
    {"pcm16_stereo_trap", "Modern Trap", test::SampleEncoding::pcm16, 2, "be113d506c7074f7"},
    {"pcm24_stereo_club", "Club", test::SampleEncoding::pcm24, 2, "a3d5e81146f40ff6"},
    {"pcm32_stereo_pop", "Pop", test::SampleEncoding::pcm32, 2, "a314e4981f0478b1"},
    {"float32_mono_lofi", "Lo-fi", test::SampleEncoding::float32, 1, "602561c61fe6075b"},
};

INSTANTIATE_TEST_SUITE_P(EveryEncoding, GoldenFile, ::testing::ValuesIn(golden_file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string metrics_text(const SampleMetrics& metrics) { return records::dump_compact(records::encode(metrics)); }

// Long stereo files take the road where the result is measured (and, with the mono bass guard,
// guarded) on threads beside the writer, which encodes the stretches already done: the same
// bytes and measurements as the chain on the buffer, written and measured one after the other.
TEST(LongFile, PolishedFileMatchesTheBufferChainWrittenInOneGo) {
    const std::vector<float> signal = golden_input(700001, 2, 44100);
    std::vector<double> samples(signal.begin(), signal.end());
    for (double& x : samples) x = x / 2.0;
    struct Case {
        const char* vibe;
        test::SampleEncoding encoding;
    };
    for (const Case& c : {Case{"Club", test::SampleEncoding::pcm16}, Case{"Club", test::SampleEncoding::pcm24},
                          Case{"Modern Trap", test::SampleEncoding::pcm16}}) {
        const EnhancerParams params = get_preset_by_vibe(c.vibe);
        const std::string label = std::string(c.vibe) + (c.encoding == test::SampleEncoding::pcm16 ? " 16" : " 24");
        test::TempDir folder;
        test::WavSpec spec;
        spec.channels = 2;
        spec.encoding = c.encoding;
        test::write_wav(folder / "in.wav", samples, spec);
        Result<wav_io::PcmAudio> source = wav_io::read_wav_f32(folder / "in.wav");
        ASSERT_TRUE(source.ok()) << source.error();
        const wav_io::PcmAudio& pcm = source.value();
        const std::vector<float> expected =
            process_audio_buffer_multichannel(pcm.samples, pcm.sample_rate, pcm.channels, params);

        auto result = enhance_single_file(folder / "in.wav", folder / "out.wav", params);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_TRUE(file_bytes(folder / "out.wav") ==
                    wav_io::encode_wav_bytes(expected, pcm.sample_rate, pcm.bit_depth, pcm.channels).value())
            << label;
        EXPECT_EQ(metrics_text(result.value().pre_metrics),
                  metrics_text(analyze_pcm(pcm.samples, pcm.sample_rate, pcm.bit_depth, pcm.channels)))
            << label;
        EXPECT_EQ(metrics_text(result.value().post_metrics),
                  metrics_text(analyze_pcm(expected, pcm.sample_rate, pcm.bit_depth, pcm.channels)))
            << label;
    }
}

}  // namespace
}  // namespace tessaloom::enhancer
