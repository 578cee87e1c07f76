// Reading the COMM chunk of AIFF and AIFC files: the one reader every COMM reader goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/audio_headers.h"

namespace tessaloom::wav_io {
namespace {

std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) {
    return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v));
}
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

// The 80-bit rates of the table: sign-and-exponent word, then the 64-bit mantissa.
const std::string rate_44100 = bytes("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);

std::string common_body(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, const std::string& rate) {
    return be16(channels) + be32(frames) + be16(bits) + rate;
}

TEST(AiffCommon, ReadsTheFieldsAndTheExtendedRate) {
    struct Case {
        const char* name;
        std::string rate;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"44,100 Hz", rate_44100, 44100},
        {"8,000 Hz", bytes("\x40\x0B\xFA\0\0\0\0\0\0\0", 10), 8000},
        {"192,000 Hz", bytes("\x40\x10\xBB\x80\0\0\0\0\0\0", 10), 192000},
        {"22,050.5 Hz rounds away from zero", bytes("\x40\x0D\xAC\x45\0\0\0\0\0\0", 10), 22051},
        {"an unnormalised mantissa still counts", bytes("\x40\x0F\x56\x22\0\0\0\0\0\0", 10), 44100},
        {"1 Hz, the least", bytes("\x3F\xFF\x80\0\0\0\0\0\0\0", 10), 1},
        {"2^32 - 1 Hz, the most", bytes("\x40\x1E\xFF\xFF\xFF\xFF\0\0\0\0", 10), 4294967295u},
        {"2^32 Hz", bytes("\x40\x1F\x80\0\0\0\0\0\0\0", 10), std::nullopt},
        {"half a hertz", bytes("\x3F\xFE\x80\0\0\0\0\0\0\0", 10), std::nullopt},
        {"zero", std::string(10, '\0'), std::nullopt},
        {"zero mantissa under a real exponent", bytes("\x40\x0E\0\0\0\0\0\0\0\0", 10), std::nullopt},
        {"negative", bytes("\xC0\x0E\xAC\x44\0\0\0\0\0\0", 10), std::nullopt},
        {"infinity", bytes("\x7F\xFF\x80\0\0\0\0\0\0\0", 10), std::nullopt},
        {"not a number", bytes("\x7F\xFF\xC0\0\0\0\0\0\0\0", 10), std::nullopt},
        {"the largest finite exponent", bytes("\x7F\xFE\x80\0\0\0\0\0\0\0", 10), std::nullopt},
        {"the smallest exponent", bytes("\0\x01\x80\0\0\0\0\0\0\0", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<AiffCommon> common = read_aiff_common(common_body(2, 70000, 24, c.rate));
        ASSERT_TRUE(common) << c.name;
        EXPECT_EQ(common->channels, 2u) << c.name;
        EXPECT_EQ(common->frames, 70000u) << c.name;
        EXPECT_EQ(common->bits_per_sample, 24u) << c.name;
        EXPECT_EQ(common->sample_rate, c.expected) << c.name;
    }
}

TEST(AiffCommon, NeedsTheWholeBodyAndReadsNothingPastIt) {
    const std::string body = common_body(1, 4, 16, rate_44100);
    EXPECT_FALSE(read_aiff_common(""));
    EXPECT_FALSE(read_aiff_common(body.substr(0, 6)));
    EXPECT_FALSE(read_aiff_common(body.substr(0, aiff_common_bytes - 1)));
    // An AIFC body goes on with its compression type.
    const std::optional<AiffCommon> aifc = read_aiff_common(body + "NONE" + std::string(1, '\0'));
    ASSERT_TRUE(aifc);
    EXPECT_EQ(aifc->sample_rate, 44100u);
}

TEST(AiffCommon, HeaderReadersRefuseWhatTheReaderRefuses) {
    struct Case {
        const char* name;
        std::string comm_size;
        std::string body;
        bool readable;
    };
    const std::string valid = common_body(1, 44100, 16, rate_44100);
    const Case cases[] = {
        {"valid", be32(18), valid, true},
        {"chunk size below 18", be32(16), valid.substr(0, 16) + "SSND", false},
        {"file ends inside the chunk", be32(18), valid.substr(0, 12), false},
        {"zero rate", be32(18), common_body(1, 44100, 16, std::string(10, '\0')), false},
        {"absurd rate", be32(18), common_body(1, 44100, 16, bytes("\x40\x40\x80\0\0\0\0\0\0\0", 10)), false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string file =
            "FORM" + be32(static_cast<std::uint32_t>(12 + c.body.size())) + "AIFFCOMM" + c.comm_size + c.body;
        test::write_bytes(dir / "sound.aif", file);
        // From bytes in memory and from the file itself.
        for (const std::optional<StreamHeader>& header :
             {parse_aiff_header(file), read_flac_or_aiff_header(dir / "sound.aif")}) {
            EXPECT_EQ(header.has_value(), c.readable) << c.name;
            if (header && c.readable) {
                EXPECT_EQ(header->container, AudioContainer::aiff);
                EXPECT_EQ(header->frames, 44100u);
                EXPECT_EQ(header->sample_rate, 44100u);
                EXPECT_DOUBLE_EQ(header->duration(), 1.0);
            }
        }
    }
}

}  // namespace
}  // namespace tessaloom::wav_io
