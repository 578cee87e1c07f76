/*
 * Follows a sound through the kit export path: decode picks a parser by file extension,
 * check_content refuses unusable samples, convert brings the rest to 16-bit at 44100 Hz, and
 * wav_file_bytes or aiff_file_bytes lays out the finished file. Small builders assemble AIFF bytes
 * by hand, so the parser is checked against the byte layout and not just against the project's own
 * writer. Tests that go through decode put real files in a temporary directory of their own.
 * Refusals are matched by message text, so a change of wording in the library shows up here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "kit_formats/kit_formats_fixtures.h"
#include "kit_formats/sample_conversion.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using kit_formats::ConvertedSound;
using kit_formats::DecodedSound;

// AIFF stores numbers high byte first, so 0xFFFE becomes FF FE. Building the string from a list of
// chars keeps zero bytes, which a C string would end at.
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v)); }

// 80-bit extended form of a whole number of hertz.
std::string extended(std::uint32_t rate) {
    int exponent = 0;
    std::uint64_t mantissa = rate;
    // Moves the top set bit up to bit 63, because this format stores the leading 1 explicitly. A
    // rate of 0 has no set bit and would loop for ever, so the rate must be nonzero; the zero-rate
    // case further down supplies raw bytes instead.
    while (!(mantissa & (std::uint64_t{1} << 63))) {
        mantissa <<= 1;
        ++exponent;
    }
    // The exponent is biased by 16383. For 44100 the top bit is bit 15, so 48 shifts give 16383 +
    // 63 - 48 = 16398, or 0x400E, and the mantissa starts with AC 44.
    std::string bytes = be16(static_cast<std::uint16_t>(16383 + 63 - exponent));
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((mantissa >> shift) & 0xFF));
    return bytes;
}

// The defaults describe a file the parser accepts, with four silent mono frames in 8 bytes. Each
// case overrides only the fields it is about, so a refusal can be put down to them.
struct AiffSpec {
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint32_t rate = 44100;
    std::string audio = std::string(8, '\0');
    // Number of filler bytes between the SSND header and the first frame. The builder writes both
    // this number and that many zero bytes.
    std::uint32_t ssnd_offset = 0;
    std::string form_type = "AIFF";
};

// Tests patch the result at fixed positions: the COMM size at 16, the rate at 28 and the SSND
// offset at 46. Reordering or resizing the fields here would make those patches hit the wrong
// bytes.
std::string aiff(const AiffSpec& spec) {
    // These 18 bytes are 2 for channels, 4 for the frame count, 2 for bits and 10 for the rate.
    // The frame count stays 0 whatever the audio holds, so the accepted cases also need a parser
    // that doesn't refuse a count that disagrees with the audio.
    const std::string comm = be16(spec.channels) + be32(0) + be16(spec.bits) + extended(spec.rate);
    std::string ssnd = be32(spec.ssnd_offset) + be32(0) + std::string(spec.ssnd_offset, '\0') + spec.audio;
    std::string body = spec.form_type + "COMM" + be32(18) + comm + "SSND" + be32(static_cast<std::uint32_t>(ssnd.size())) + ssnd;
    // Chunks start on even positions, so an odd one is followed by a pad byte. The pad counts
    // towards the FORM size but not the SSND size, which was taken from the unpadded length above.
    if (ssnd.size() % 2) body.push_back('\0');
    return "FORM" + be32(static_cast<std::uint32_t>(body.size())) + body;
}

// Samples are interleaved, so in stereo the first two values form one frame. The rate is that of
// the input; the output is at 44100 Hz.
std::vector<std::int16_t> converted_of(const std::vector<float>& samples, std::uint16_t channels, std::uint32_t rate,
                                       bool mono) {
    DecodedSound sound{samples, channels, rate};
    return kit_formats::convert(sound, mono).samples;
}

TEST(SampleConversion, QuantisingRoundsHalfAwayAndSaturates) {
    struct Case {
        double value;
        std::int16_t expected;
    };
    // Full scale is 32767 in both directions, so 0.5 becomes 16383.5 and shows which way a half
    // rounds. NaN has no nearest integer and must come out as silence.
    const Case cases[] = {
        {0.0, 0},
        {1.0, 32767},
        {-1.0, -32767},  // never -32768
        {1.5, 32767},
        {-7.0, -32767},
        {16384.0 / 32768.0, 16384},    // 16383.5 rounds away from zero
        {-16384.0 / 32768.0, -16384},  // -16383.5 likewise
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32767},
    };
    for (const Case& c : cases) EXPECT_EQ(kit_formats::quantise(c.value), c.expected) << c.value;
}

TEST(SampleConversion, SameRateKeepsFramesAndChannels) {
    const std::vector<float> stereo = {0.5f, -0.5f, -1.0f, 1.0f, 0.25f, 0.0f};
    // At 44100 Hz no filter runs over the values, so they can be checked exactly: 0.25 * 32767 =
    // 8191.75, which rounds to 8192. The mean of the last frame, 0.125, gives 4095.875 and so
    // 4096.
    EXPECT_EQ(converted_of(stereo, 2, 44100, false), (std::vector<std::int16_t>{16384, -16384, -32767, 32767, 8192, 0}));
    // Mono output takes the mean of each frame.
    EXPECT_EQ(converted_of(stereo, 2, 44100, true), (std::vector<std::int16_t>{0, 0, 4096}));
    // Asking for mono from a mono sound leaves the values as they are, with no halving.
    EXPECT_EQ(converted_of({0.5f, 0.25f}, 1, 44100, true), (std::vector<std::int16_t>{16384, 8192}));
}

TEST(SampleConversion, ResampledFrameCounts) {
    struct Case {
        std::uint32_t rate;
        std::size_t frames;
        std::size_t expected;
    };
    // The expected count is frames * 44100 / rate, rounded down. Three frames at 8000 Hz give
    // 16.5, so 16; a single frame at 48000 Hz gives 0.92, so the output is empty.
    const Case cases[] = {{48000, 48000, 44100}, {22050, 10, 20}, {48000, 1, 0}, {8000, 3, 16}, {192000, 192000, 44100}};
    for (const Case& c : cases) {
        const std::vector<float> samples(c.frames * 2, 0.1f);
        EXPECT_EQ(converted_of(samples, 2, c.rate, false).size(), c.expected * 2) << c.rate << " Hz, " << c.frames;
        EXPECT_EQ(converted_of(samples, 2, c.rate, true).size(), c.expected) << c.rate << " Hz, " << c.frames;
    }
}

TEST(SampleConversion, ConstantSignalStaysConstantThroughTheFilter) {
    // The edges repeat the first and last frames, and every phase has unit gain.
    for (std::uint32_t rate : {8000u, 22050u, 48000u, 96000u, 192000u}) {
        const auto out = converted_of(std::vector<float>(1000, 0.25f), 1, rate, false);
        // An empty result would let the loop below pass without checking a value.
        ASSERT_FALSE(out.empty());
        for (std::int16_t value : out) ASSERT_EQ(value, 8192) << rate;
    }
}

TEST(SampleConversion, ResampledSineKeepsItsLevelAndPitch) {
    const auto sine = test::sine(1000, 48000, 0.5, 0.5);
    const std::vector<float> samples(sine.begin(), sine.end());
    const auto out = converted_of(samples, 1, 48000, false);
    // Half a second of input at 48000 Hz must still last half a second at 44100 Hz.
    ASSERT_EQ(out.size(), 22050u);
    double peak = 0.0;
    int crossings = 0;
    // Leaves out 100 frames at each end, where the filter works on repeated edge frames and the
    // level may differ. Writing the bound as i + 100 avoids an unsigned subtraction that would
    // wrap on a short output.
    for (std::size_t i = 100; i + 100 < out.size(); ++i) {
        peak = std::max(peak, std::fabs(out[i] / 32767.0));
        // Zero counts as positive here, so a sample that lands exactly on zero can't be counted as
        // two crossings.
        if ((out[i - 1] < 0) != (out[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
    // A sine crosses zero twice per cycle. The 21850 frames looked at hold about 990.9 crossings,
    // which integer division makes 990; the tolerance of 2 covers that and where the window
    // happens to start.
    EXPECT_NEAR(crossings, 2 * 1000 * (22050 - 200) / 44100, 2);
}

TEST(SampleConversion, ContentCheck) {
    const std::string refusal = "Audio is empty, incomplete, or contains invalid values.";
    EXPECT_EQ(kit_formats::check_content({{}, 1, 44100}).error(), refusal);
    // Three samples can't fill whole stereo frames, so this counts as incomplete.
    EXPECT_EQ(kit_formats::check_content({{0.1f, 0.2f, 0.3f}, 2, 44100}).error(), refusal);
    EXPECT_EQ(kit_formats::check_content({{0.1f, std::numeric_limits<float>::quiet_NaN()}, 1, 44100}).error(),
              refusal);
    EXPECT_EQ(kit_formats::check_content({{std::numeric_limits<float>::infinity()}, 1, 44100}).error(), refusal);
    EXPECT_TRUE(kit_formats::check_content({{0.1f, 0.2f}, 2, 44100}));
}

TEST(SampleConversion, WavFileHasTheCanonicalHeader) {
    ConvertedSound sound{{1, -2, 300, -32767}, 2};
    const auto bytes = kit_formats::wav_file_bytes(sound);
    ASSERT_TRUE(bytes.ok());
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus 8 bytes of audio. A stereo frame takes 4 bytes, hence 44100 *
    // 4 = 176400 bytes per second. The negative samples appear in two's complement, -2 as FFFE and
    // -32767 as 8001.
    const std::string expected = "RIFF" + test::le32(36 + 8) + "WAVE" + "fmt " + test::le32(16) + test::le16(1) +
                                 test::le16(2) + test::le32(44100) + test::le32(176400) + test::le16(4) + test::le16(16) +
                                 "data" + test::le32(8) + test::le16(1) + test::le16(0xFFFE) + test::le16(300) +
                                 test::le16(0x8001);
    EXPECT_EQ(bytes.value(), expected);
}

TEST(SampleConversion, AiffFileHasTheConstantRateBytes) {
    ConvertedSound sound{{1, -2, 300}, 1};
    const auto bytes = kit_formats::aiff_file_bytes(sound);
    ASSERT_TRUE(bytes.ok());
    // The 46 is 4 for AIFF, 26 for the COMM chunk and 16 for the SSND header with its offset and
    // block size; three mono samples add 6. The rate needs an explicit length of 10 because it
    // contains zero bytes.
    const std::string expected = "FORM" + be32(46 + 6) + "AIFF" + "COMM" + be32(18) + be16(1) + be32(3) + be16(16) +
                                 std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10) + "SSND" + be32(8 + 6) + be32(0) +
                                 be32(0) + be16(1) + be16(0xFFFE) + be16(300);
    EXPECT_EQ(bytes.value(), expected);
    // What we write, we read back.
    auto back = kit_formats::parse_aiff(bytes.value());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value().sample_rate, 44100u);
    EXPECT_EQ(back.value().channels, 1u);
    // Reading divides by 32768 although quantising multiplies by 32767, so a full trip is not an
    // exact identity on floats.
    EXPECT_EQ(back.value().samples, (std::vector<float>{1 / 32768.0f, -2 / 32768.0f, 300 / 32768.0f}));
}

TEST(SampleConversion, AiffParserRefusals) {
    const std::string format_message =
        "AIFF import supports 16-bit mono/stereo PCM at 8\u20131" "92 kHz. Use WAV for other bit depths.";
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;  // empty: accepted
    };
    AiffSpec bits24;
    bits24.bits = 24;
    AiffSpec slow;
    slow.rate = 7999;
    AiffSpec lowest;
    lowest.rate = 8000;
    AiffSpec highest;
    highest.rate = 192000;
    highest.channels = 2;
    AiffSpec odd;
    // Three bytes are one and a half 16-bit mono samples. The stereo case below has 6 bytes, which
    // is whole samples but one and a half frames.
    odd.audio = std::string(3, '\0');
    AiffSpec partial_stereo;
    partial_stereo.channels = 2;
    partial_stereo.audio = std::string(6, '\0');
    AiffSpec three_channels;
    three_channels.channels = 3;
    AiffSpec aifc;
    aifc.form_type = "AIFC";
    AiffSpec with_offset;
    with_offset.ssnd_offset = 4;
    std::string missing_ssnd = "FORM" + be32(30) + "AIFFCOMM" + be32(18) + be16(1) + be32(0) + be16(16) + extended(44100);
    std::string missing_comm = "FORM" + be32(20) + "AIFFSSND" + be32(8) + be32(0) + be32(0);
    std::string long_chunk = aiff({});
    // Makes COMM claim 1000 bytes, far beyond the end of the file.
    long_chunk.replace(16, 4, be32(1000));
    std::string bad_offset = aiff({});
    // Points the audio start 100 bytes in, while the whole SSND chunk holds 16.
    bad_offset.replace(46, 4, be32(100));
    // The rate's 80-bit number, after the COMM header and its first 8 bytes.
    const auto with_rate = [](const char* rate) { return aiff({}).replace(28, 10, std::string(rate, 10)); };
    std::string short_comm = "FORM" + be32(36) + "AIFFCOMM" + be32(16) + std::string(16, '\1') + "SSND" + be32(8) +
                             be32(0) + be32(0);

    const Case cases[] = {
        {"accepted", aiff({}), ""},
        {"8 kHz", aiff(lowest), ""},
        {"192 kHz stereo", aiff(highest), ""},
        {"offset skips bytes", aiff(with_offset), ""},
        {"24-bit", aiff(bits24), format_message},
        {"7999 Hz", aiff(slow), format_message},
        {"3 channels", aiff(three_channels), format_message},
        {"zero rate", with_rate("\0\0\0\0\0\0\0\0\0\0"), format_message},
        {"negative rate", with_rate("\xC0\x0E\xAC\x44\0\0\0\0\0\0"), format_message},
        {"infinite rate", with_rate("\x7F\xFF\x80\0\0\0\0\0\0\0"), format_message},
        {"rate beyond 32 bits", with_rate("\x40\x40\x80\0\0\0\0\0\0\0"), format_message},
        {"COMM shorter than its fields", short_comm, "Missing AIFF format."},
        {"odd mono bytes", aiff(odd), "Incomplete AIFF audio frames."},
        {"partial stereo frame", aiff(partial_stereo), "Incomplete AIFF audio frames."},
        {"AIFC", aiff(aifc), "Use uncompressed PCM AIFF (AIFC is not supported)."},
        {"too short", "FORM", "Use uncompressed PCM AIFF (AIFC is not supported)."},
        {"header only", "FORM" + be32(4) + "AIFF", "Missing AIFF format."},
        {"no COMM", missing_comm, "Missing AIFF format."},
        {"no SSND", missing_ssnd, "Missing AIFF audio."},
        {"chunk past the end", long_chunk, "Invalid AIFF chunk."},
        {"offset past the chunk", bad_offset, "Invalid AIFF offset."},
    };
    for (const Case& c : cases) {
        auto parsed = kit_formats::parse_aiff(c.bytes);
        if (c.expected.empty()) {
            EXPECT_TRUE(parsed.ok()) << c.name << ": " << (parsed.ok() ? "" : parsed.error());
        } else {
            // Stops the test on an unexpected success, so that error() is read only from a failed
            // result.
            ASSERT_FALSE(parsed.ok()) << c.name;
            EXPECT_EQ(parsed.error(), c.expected) << c.name;
        }
    }
}

TEST(SampleConversion, DecodingChoosesByExtensionAndPrefixesTheFileName) {
    test::TempDir dir;
    const auto tone = test::sine(440, 44100, 0.01);
    test::write_wav(dir / "Upper.WAV", tone, {44100, 1, test::SampleEncoding::pcm16});
    test::write_wav(dir / "Mixed.Wav", tone, {44100, 1, test::SampleEncoding::pcm24});
    test::write_bytes(dir / "Drum.AIF", aiff({}));
    test::write_bytes(dir / "Drum.aiff", aiff({}));
    // These are the same bytes that pass as Drum.aiff, so the refusal of this file and of noext
    // can come only from the name.
    test::write_bytes(dir / "Drum.aifc", aiff({}));
    test::write_bytes(dir / "noext", aiff({}));
    test::write_bytes(dir / "Text.wav", "hello, not audio");
    test::write_wav(dir / "Quad.wav", std::vector<double>(40, 0.1), {44100, 4, test::SampleEncoding::pcm16});
    test::write_wav(dir / "Slow.wav", tone, {7999, 1, test::SampleEncoding::pcm16});
    // Needs the float encoding, since integer samples can't hold a NaN.
    test::write_wav(dir / "Nan.wav", {0.0, std::nan("")}, {44100, 1, test::SampleEncoding::float32});

    for (const char* accepted : {"Upper.WAV", "Mixed.Wav", "Drum.AIF", "Drum.aiff"}) {
        auto decoded = kit_formats::decode(dir / accepted);
        EXPECT_TRUE(decoded.ok()) << accepted << ": " << (decoded.ok() ? "" : decoded.error());
    }
    const std::string other = "Use WAV or uncompressed PCM AIFF. Convert other audio before exporting.";
    EXPECT_EQ(kit_formats::decode(dir / "Drum.aifc").error(), "Drum.aifc: " + other);
    EXPECT_EQ(kit_formats::decode(dir / "noext").error(), "noext: " + other);
    EXPECT_EQ(kit_formats::decode(dir / "Quad.wav").error(), "Quad.wav: Use mono or stereo audio at 8\u2013" "192 kHz.");
    EXPECT_EQ(kit_formats::decode(dir / "Slow.wav").error(), "Slow.wav: Use mono or stereo audio at 8\u2013" "192 kHz.");
    // The name appears twice because decode puts it in front of a reader message that already
    // contains it.
    EXPECT_EQ(kit_formats::decode(dir / "Text.wav").error(),
              "Text.wav: Can't read Text.wav: this is not a WAV file (it is empty, damaged, or a macOS \"._\" "
              "metadata file)");
    EXPECT_EQ(kit_formats::decode(dir / "gone.wav").error(), "gone.wav: No such file or directory");

    // The reader delivers the NaN; the content check refuses it.
    auto nan = kit_formats::decode(dir / "Nan.wav");
    ASSERT_TRUE(nan.ok());
    EXPECT_FALSE(kit_formats::check_content(nan.value()));
}

TEST(SampleConversion, IntegerSamplesAreScaledByTheirWidth) {
    test::TempDir dir;
    // These values are exact in each encoding, for example 0.25 as 8192 / 32768 in 16 bits, so the
    // decoded floats can be compared for equality.
    const std::vector<double> values = {0.5, -1.0, 0.25};
    for (auto encoding : {test::SampleEncoding::pcm8, test::SampleEncoding::pcm16, test::SampleEncoding::pcm24,
                          test::SampleEncoding::pcm32, test::SampleEncoding::float32}) {
        const fs::path path = dir / ("v" + std::to_string(test::bits_of(encoding)) + ".wav");
        test::write_wav(path, values, {48000, 1, encoding});
        auto decoded = kit_formats::decode(path);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded.value().samples, (std::vector<float>{0.5f, -1.0f, 0.25f})) << test::bits_of(encoding);
        EXPECT_EQ(decoded.value().sample_rate, 48000u);
    }
}

TEST(SampleConversion, SizeLimitIsSixtyFourMebibytes) {
    test::TempDir dir;
    // Sparse files: the size check comes before anything is read, and before the extension.
    const auto sized = [&](const char* name, off_t size) {
        const fs::path path = dir / name;
        std::ofstream(path).close();
        // Extends the new empty file to the wanted size. EXPECT is used because ASSERT returns
        // without a value, which a lambda returning a path doesn't allow.
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    // 64 * 1024 * 1024 = 67108864 is still allowed, so this file gets as far as the extension
    // check; one byte more stops at the size check.
    EXPECT_EQ(kit_formats::decode(sized("exact.mp3", 67'108'864)).error(),
              "exact.mp3: Use WAV or uncompressed PCM AIFF. Convert other audio before exporting.");
    EXPECT_EQ(kit_formats::decode(sized("over.mp3", 67'108'865)).error(), "over.mp3: One sound exceeds the 64 MB import limit.");
}

TEST(SampleConversion, LyingDataSizeDoesNotAllocateWhatTheHeaderClaims) {
    test::TempDir dir;
    // A header that claims 4 GB of audio in front of 4 bytes: refused by the reader's short
    // read, not by running out of memory.
    const std::string bytes = test::with_data_size(test::wav_bytes({0.1, 0.2}, {44100, 1}), 0xFFFFFFF0u);
    test::write_bytes(dir / "liar.wav", bytes);
    auto decoded = kit_formats::decode(dir / "liar.wav");
    // Either outcome is fine: keeping at most the two samples that exist, or refusing with the
    // file name in front. The rfind from position 0 is a test for that prefix.
    if (decoded.ok()) {
        EXPECT_LE(decoded.value().samples.size(), 2u);
    } else {
        EXPECT_EQ(decoded.error().rfind("liar.wav: ", 0), 0u) << decoded.error();
    }
}

}  // namespace
}  // namespace tessaloom
