#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sample_enhancer/file_helpers.h"
#include "sample_enhancer/sample_metrics.h"
#include "sample_enhancer/signals.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {
namespace {

using testing::read_bytes;
using test::TempDir;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::int16_t sample16(const std::string& file, std::size_t header, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, file.data() + header + 2 * index, 2);
    return value;
}

std::int32_t sample24(const std::string& file, std::size_t header, std::size_t index) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + header + 3 * index);
    std::uint32_t raw = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    return static_cast<std::int32_t>(raw << 8) >> 8;
}

TEST(WavWriter, SixteenBitStereoHasThePlain44ByteHeader) {
    const std::vector<float> samples(4, 0.0f);  // two frames
    const Result<std::string> bytes = wav_io::encode_wav_bytes(samples, 44100, 16, 2);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(bytes.value().size(), 44u + 8u);
    EXPECT_EQ(hex(bytes.value().substr(0, 44)),
              "52494646"   // RIFF
              "2c000000"   // 36 + 8 data bytes
              "57415645"   // WAVE
              "666d7420"   // "fmt "
              "10000000"   // 16
              "0100"       // PCM
              "0200"       // 2 channels
              "44ac0000"   // 44100
              "10b10200"   // 176400 bytes per second
              "0400"       // block align
              "1000"       // 16 bits
              "64617461"   // data
              "08000000");
}

TEST(WavWriter, TwentyFourBitHasThe68ByteExtensibleHeader) {
    const std::vector<float> samples(3, 0.0f);
    const Result<std::string> bytes = wav_io::encode_wav_bytes(samples, 48000, 24, 1);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(bytes.value().size(), 68u + 9u);
    EXPECT_EQ(hex(bytes.value().substr(0, 68)),
              "52494646"
              "45000000"   // 60 + 9
              "57415645"
              "666d7420"
              "28000000"   // 40
              "feff"       // extensible
              "0100"
              "80bb0000"   // 48000
              "80320200"   // 144000
              "0300"
              "1800"       // 24 bits
              "1600"       // 22 bytes of extension
              "1800"       // 24 valid bits
              "01000000"   // channel mask
              "0100000000001000800000aa00389b71"  // PCM sub-format
              "64617461"
              "09000000");
}

TEST(WavWriter, MoreThanTwoChannelsAtSixteenBitsAreExtensible) {
    const Result<std::string> bytes = wav_io::encode_wav_bytes(std::vector<float>(6, 0.0f), 44100, 16, 3);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(bytes.value().size(), 68u + 12u);
    EXPECT_EQ(hex(bytes.value().substr(20, 2)), "feff");
    EXPECT_EQ(hex(bytes.value().substr(34, 2)), "1000");  // 16-bit container
    EXPECT_EQ(hex(bytes.value().substr(38, 2)), "1000");  // 16 valid bits
    EXPECT_EQ(hex(bytes.value().substr(40, 4)), "07000000");
}

TEST(WavWriter, SourceDepthChoosesTheOutputDepth) {
    const struct {
        std::uint16_t source_bits;
        std::size_t output_bits;
    } cases[] = {{8, 16}, {16, 16}, {23, 16}, {24, 24}, {32, 24}, {64, 24}};
    for (const auto& c : cases) {
        const Result<std::string> bytes = wav_io::encode_wav_bytes(std::vector<float>(2, 0.1f), 44100,
                                                            c.source_bits, 2);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(static_cast<unsigned char>(bytes.value()[34]), c.output_bits) << c.source_bits;
    }
}

TEST(WavWriter, DitherOfAConstantIsDeterministicAndWithinOneStep) {
    const std::vector<float> quarter(10000, 0.25f);
    const std::string file = wav_io::encode_wav_bytes(quarter, 44100, 16, 1).value();
    const std::int16_t first[] = {8191, 8191, 8191, 8191, 8191, 8192, 8191, 8191};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(sample16(file, 44, i), first[i]) << i;
    }
    // 0.25 * 32767 = 8191.75; the noise of two steps of ±1/32767/2 keeps it in 8190..8192.
    for (std::size_t i = 0; i < quarter.size(); ++i) {
        ASSERT_GE(sample16(file, 44, i), 8190);
        ASSERT_LE(sample16(file, 44, i), 8192);
    }
    EXPECT_EQ(wav_io::encode_wav_bytes(quarter, 44100, 16, 1).value(), file);
}

TEST(WavWriter, FullScaleNeverWraps) {
    const std::vector<float> ones(10000, 1.0f);
    const std::string file = wav_io::encode_wav_bytes(ones, 44100, 16, 1).value();
    const std::int16_t first[] = {32766, 32766, 32767, 32766, 32766, 32767, 32766, 32766};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(sample16(file, 44, i), first[i]) << i;
    }
    for (std::size_t i = 0; i < ones.size(); ++i) {
        ASSERT_GE(sample16(file, 44, i), 32766);
    }
}

TEST(WavWriter, OutOfRangeAndNonFiniteSamplesSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::int16_t low16, high16;
        std::int32_t value24;
    } cases[] = {
        {1.5f, 32766, 32767, 8388607},   {-1.5f, -32767, -32766, -8388607},
        {inf, 32766, 32767, 8388607},    {-inf, -32767, -32766, -8388607},
        {nan, 0, 0, 0},                  {0.5f, 16382, 16384, 4194303},
    };
    for (const auto& c : cases) {
        for (std::uint64_t index : {0ull, 1ull, 7ull, 123456789ull}) {
            const std::int16_t v = wav_io::dithered_pcm16(c.value, index);
            EXPECT_GE(v, c.low16) << c.value;
            EXPECT_LE(v, c.high16) << c.value;
        }
        EXPECT_EQ(wav_io::pcm24(c.value), c.value24) << c.value;
    }
}

TEST(WavWriter, TwentyFourBitSamplesRoundTowardZero) {
    const std::vector<float> samples{0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1e-7f, -1e-7f};
    const std::string file = wav_io::encode_wav_bytes(samples, 44100, 24, 1).value();
    const std::int32_t expected[] = {0, 8388607, -8388607, 4194303, -4194303, 0, 0};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(sample24(file, 68, i), expected[i]) << i;
    }
}

// The writer measures what it writes on the way: the same totals as a plain pass, for every
// length around its four-sample steps and its blocks, at both depths, NaN included.
TEST(WavWriter, TotalsGatheredWhileWritingMatchAPlainPass) {
    TempDir folder;
    for (std::uint16_t depth : {16, 24}) {
        for (std::size_t count : {0, 1, 3, 4, 5, 7, 9, 32771, 32768 * 2 + 6}) {
            std::vector<float> samples = testing::noise(count, 1.2f, count + depth);
            if (count > 2) samples[count / 2] = NAN;
            wav_io::PcmTotals totals;
            ASSERT_TRUE(wav_io::write_wav_f32(folder / "out.wav", samples, 44100, depth, 2, &totals).ok());
            const wav_io::PcmTotals plain = pcm_totals(samples);
            EXPECT_EQ(std::memcmp(&totals.sum, &plain.sum, sizeof plain.sum), 0) << depth << " " << count;
            EXPECT_EQ(std::memcmp(&totals.sum_of_squares, &plain.sum_of_squares, sizeof plain.sum_of_squares), 0)
                << depth << " " << count;
            EXPECT_EQ(totals.peak, plain.peak) << depth << " " << count;
        }
    }
}

TEST(WavWriter, OnlyWholeFramesAreWritten) {
    const std::string file = wav_io::encode_wav_bytes(std::vector<float>(5, 0.1f), 44100, 16, 2).value();
    EXPECT_EQ(file.size(), 44u + 8u);
    EXPECT_FALSE(wav_io::encode_wav_bytes(std::vector<float>(5, 0.1f), 44100, 16, 0).ok());
}

TEST(WavWriter, WritesCreateParentsReplaceWholeFilesAndLeaveNoStagingBehind) {
    TempDir folder;
    const std::filesystem::path target = folder / "deep/er/out.wav";
    const std::vector<float> samples = testing::sine(440.0f, 0.1f, 44100);
    ASSERT_TRUE(wav_io::write_wav_f32(target, samples, 44100, 16, 1).ok());
    const std::string first = read_bytes(target);
    EXPECT_EQ(first, wav_io::encode_wav_bytes(samples, 44100, 16, 1).value());

    // The same buffer again gives the same bytes; another one replaces the file whole.
    ASSERT_TRUE(wav_io::write_wav_f32(target, samples, 44100, 16, 1).ok());
    EXPECT_EQ(read_bytes(target), first);
    ASSERT_TRUE(wav_io::write_wav_f32(target, samples, 44100, 24, 1).ok());
    EXPECT_EQ(read_bytes(target), wav_io::encode_wav_bytes(samples, 44100, 24, 1).value());
    EXPECT_EQ(testing::entry_count(target.parent_path()), 1u);
}

// Long buffers are encoded in pieces on other threads: the file is still the one-shot encoding,
// whatever the depth and however the last piece ends.
TEST(WavWriter, LongBuffersWrittenInPiecesMatchTheOneShotBytes) {
    TempDir folder;
    const std::vector<float> samples = testing::noise((std::size_t{1} << 20) + 3 * (std::size_t{1} << 18) + 4001,
                                                      0.9f, 7);
    for (std::uint16_t depth : {16, 24}) {
        const std::filesystem::path target = folder / ("long" + std::to_string(depth) + ".wav");
        ASSERT_TRUE(wav_io::write_wav_f32(target, samples, 44100, depth, 2).ok());
        EXPECT_TRUE(read_bytes(target) == wav_io::encode_wav_bytes(samples, 44100, depth, 2).value()) << depth;
    }
    EXPECT_EQ(testing::entry_count(folder.path()), 2u);
}

TEST(WavWriter, AFailedWriteLeavesNothingUnderTheFinalName) {
    TempDir folder;
    // The target names an existing folder: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(folder / "taken.wav");
    const Result<Done> taken = wav_io::write_wav_f32(folder / "taken.wav", std::vector<float>(10, 0.1f), 44100, 16, 1);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().rfind("Can't write taken.wav: ", 0), 0u) << taken.error();
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.wav"));
    EXPECT_EQ(testing::entry_count(folder.path()), 1u);

    // A parent that is a file: the folder cannot be made and nothing is created.
    test::write_bytes(folder / "plain", "x");
    EXPECT_FALSE(wav_io::write_wav_f32(folder / "plain/out.wav", std::vector<float>(10, 0.1f), 44100, 16, 1).ok());
    EXPECT_EQ(testing::entry_count(folder.path()), 2u);
}

}  // namespace
}  // namespace tessaloom::enhancer
