#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_io.h"

namespace tessaloom::wav_io {
namespace {

using test::FmtFields;
using test::FmtForm;
using test::SampleEncoding;
using test::WavBuilder;

const std::string not_wav_text = "this is not a WAV file (it is empty, damaged, or a macOS \"._\" metadata file)";
const std::string short_read = "could not read the file (Failed to read enough bytes.)";
const std::string encoding_text = "this WAV encoding is not supported; export it as 16/24-bit PCM or 32-bit float";

std::string pcm16_frames(std::size_t frames, std::uint16_t channels) {
    return test::encode_samples(test::sine(440, 44100, static_cast<double>(frames) / 44100.0, 0.5, channels),
                                SampleEncoding::pcm16);
}

FmtFields fields(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 44100) {
    FmtFields f;
    f.format_tag = tag;
    f.channels = channels;
    f.bits_per_sample = bits;
    f.sample_rate = rate;
    return f;
}

WavBuilder avi_builder() {
    WavBuilder b;
    b.form_id = "AVI ";
    return b;
}

struct OpenCase {
    const char* name;
    std::string bytes;
    // Expected refusal text from describe_error, or nothing when the file must open.
    std::optional<std::string> refusal;
    bool repaired = false;  // opened from the rebuilt copy in memory
    std::uint16_t bits = 16;
    SampleFormat sample_format = SampleFormat::integer;
    std::uint32_t samples = 0;
};

std::vector<OpenCase> open_cases() {
    std::vector<OpenCase> cases;
    const std::string audio = pcm16_frames(100, 1);

    cases.push_back({"plain 16-bit", WavBuilder{}.fmt(fields(1, 1, 16)).data(audio).build(), std::nullopt, false, 16,
                     SampleFormat::integer, 100});
    cases.push_back({"mp3 bytes", "ID3\x04\x00\x00\x00\x00\x00\x21" + std::string(2000, '\x55'), not_wav_text});
    cases.push_back({"macOS metadata file", std::string("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        ", 24) +
                                                std::string(4000, '\0'),
                     not_wav_text});
    cases.push_back({"aiff", "FORM" + test::le32(100) + "AIFFCOMM" + std::string(100, '\0'), not_wav_text});
    cases.push_back({"empty", "", short_read});
    cases.push_back({"one byte", "R", short_read});
    cases.push_back({"two bytes", "RI", short_read});
    cases.push_back({"three bytes", "RIF", short_read});
    cases.push_back({"not WAVE form", avi_builder().fmt(fields(1, 1, 16)).data(audio).build(),
                     "Ill-formed WAVE file: no WAVE tag found"});
    cases.push_back({"24-bit with 18-byte fmt", WavBuilder{}
                                                    .fmt(fields(1, 1, 24), FmtForm::extra18)
                                                    .data(test::encode_samples(std::vector<double>(10, 0.25),
                                                                               SampleEncoding::pcm24))
                                                    .build(),
                     std::nullopt, false, 24, SampleFormat::integer, 10});
    cases.push_back({"32-bit int with 18-byte fmt", WavBuilder{}
                                                        .fmt(fields(1, 2, 32), FmtForm::extra18)
                                                        .data(test::encode_samples(std::vector<double>(8, 0.25),
                                                                                   SampleEncoding::pcm32))
                                                        .build(),
                     std::nullopt, true, 32, SampleFormat::integer, 8});
    cases.push_back({"odd LIST chunk with pad byte",
                     WavBuilder{}.fmt(fields(1, 1, 16)).chunk("LIST", "abc").data(audio).build(), std::nullopt, true,
                     16, SampleFormat::integer, 100});
    cases.push_back({"long fact chunk", WavBuilder{}.fmt(fields(1, 1, 16)).chunk("fact", std::string(8, '\1')).data(audio).build(),
                     std::nullopt, true, 16, SampleFormat::integer, 100});
    // 16-bit stereo, 101 frames plus one stray byte: the repair keeps whole frames only.
    cases.push_back({"data size 0xFFFFFFFF",
                     WavBuilder{}.fmt(fields(1, 2, 16)).data(pcm16_frames(101, 2) + "x", 0xFFFFFFFFu).build(),
                     std::nullopt, true, 16, SampleFormat::integer, 202});
    cases.push_back({"data length not whole frames",
                     WavBuilder{}.fmt(fields(1, 2, 16)).data(pcm16_frames(3, 2).substr(0, 10)).build(), std::nullopt,
                     true, 16, SampleFormat::integer, 4});
    cases.push_back({"data before fmt", WavBuilder{}.data(audio).fmt(fields(1, 1, 16)).build(),
                     "Ill-formed WAVE file: missing fmt chunk"});
    cases.push_back({"fmt chunk too short",
                     WavBuilder{}.chunk("fmt ", test::fmt_body(fields(1, 1, 16)).substr(0, 14)).data(audio).build(),
                     "Ill-formed WAVE file: invalid fmt chunk size"});
    cases.push_back({"zero channels", WavBuilder{}.fmt(fields(1, 0, 16)).data(audio).build(),
                     "Ill-formed WAVE file: file contains zero channels"});
    cases.push_back({"Microsoft ADPCM", WavBuilder{}.fmt(fields(2, 1, 16)).data(audio).build(),
                     "Ill-formed WAVE file: compressed ADPCM WAV is not supported; convert it to PCM WAV"});
    cases.push_back({"A-law", WavBuilder{}.fmt(fields(6, 1, 8)).data(audio).build(),
                     "Ill-formed WAVE file: A-law/µ-law WAV is not supported; convert it to PCM WAV"});
    cases.push_back({"mu-law", WavBuilder{}.fmt(fields(7, 1, 8)).data(audio).build(),
                     "Ill-formed WAVE file: A-law/µ-law WAV is not supported; convert it to PCM WAV"});
    {
        FmtFields ima = fields(0x11, 1, 4);
        ima.block_align = 1024;
        ima.byte_rate = 22311;
        cases.push_back({"IMA ADPCM", WavBuilder{}.fmt(ima).data(std::string(2048, '\0')).build(),
                         "Ill-formed WAVE file: inconsistent fmt chunk"});
    }
    cases.push_back({"other tag", WavBuilder{}.fmt(fields(0x55, 1, 16)).data(audio).build(), encoding_text});
    cases.push_back({"extensible with unknown sub-format",
                     WavBuilder{}.fmt(fields(0x55, 1, 16), FmtForm::extensible40).data(audio).build(), encoding_text});
    cases.push_back({"extensible ADPCM sub-format",
                     WavBuilder{}.fmt(fields(2, 1, 16), FmtForm::extensible40).data(audio).build(),
                     "Ill-formed WAVE file: compressed ADPCM WAV is not supported; convert it to PCM WAV"});
    cases.push_back({"extensible float", WavBuilder{}
                                             .fmt(fields(3, 2, 32), FmtForm::extensible40)
                                             .data(test::encode_samples(std::vector<double>(6, 0.5), SampleEncoding::float32))
                                             .build(),
                     std::nullopt, false, 32, SampleFormat::floating, 6});
    {
        // Extensible float with a 24-byte extra size: refused by the reader, rebuilt as tag 3.
        std::string body = test::fmt_body(fields(3, 1, 32), FmtForm::extensible40, 24) + std::string(2, '\0');
        cases.push_back({"extensible float with odd extra size",
                         WavBuilder{}
                             .chunk("fmt ", body)
                             .data(test::encode_samples(std::vector<double>(6, 0.5), SampleEncoding::float32))
                             .build(),
                         std::nullopt, true, 32, SampleFormat::floating, 6});
    }
    cases.push_back({"64-bit float", WavBuilder{}
                                         .fmt(fields(3, 1, 64))
                                         .data(test::encode_samples(std::vector<double>(6, 0.5), SampleEncoding::float64))
                                         .build(),
                     "Ill-formed WAVE file: bits per sample is not 32"});
    cases.push_back({"header only, no data chunk", WavBuilder{}.fmt(fields(1, 1, 16)).build(), short_read});
    cases.push_back({"wrong RIFF size", test::with_riff_size(WavBuilder{}.fmt(fields(1, 1, 16)).data(audio).build(), 7),
                     std::nullopt, false, 16, SampleFormat::integer, 100});
    cases.push_back({"RIFF size 0xFFFFFFFF",
                     test::with_riff_size(WavBuilder{}.fmt(fields(1, 1, 16)).data(audio).build(), 0xFFFFFFFFu),
                     std::nullopt, false, 16, SampleFormat::integer, 100});
    cases.push_back({"fmt size 20", WavBuilder{}.chunk("fmt ", test::fmt_body(fields(1, 1, 16)) + "xxxx").data(audio).build(),
                     std::nullopt, true, 16, SampleFormat::integer, 100});
    cases.push_back({"truncated inside fmt", test::truncated(WavBuilder{}.fmt(fields(1, 1, 16)).data(audio).build(), 30),
                     short_read});
    {
        FmtFields twelve = fields(1, 1, 12);
        twelve.block_align = 2;
        cases.push_back({"bits not a multiple of 8", WavBuilder{}.fmt(twelve).data(audio).build(),
                         "Ill-formed WAVE file: bits per sample is not a multiple of 8"});
    }
    {
        FmtFields wide = fields(1, 1, 24);
        wide.block_align = 2;
        wide.byte_rate = 88200;
        cases.push_back({"bits wider than container", WavBuilder{}.fmt(wide).data(audio).build(),
                         "Ill-formed WAVE file: sample bits exceeds size of sample"});
    }
    return cases;
}

TEST(WavOpen, RefusalsAndRepairsTable) {
    test::TempDir dir;
    for (const OpenCase& c : open_cases()) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.wav";
        test::write_bytes(path, c.bytes);
        auto reader = open(path);
        if (c.refusal) {
            ASSERT_FALSE(reader.ok());
            EXPECT_EQ(describe_error(reader.error()), *c.refusal);
        } else {
            ASSERT_TRUE(reader.ok()) << describe_error(reader.error());
            EXPECT_EQ(reader->from_memory(), c.repaired);
            EXPECT_EQ(reader->format().bits_per_sample, c.bits);
            EXPECT_EQ(reader->format().sample_format, c.sample_format);
            EXPECT_EQ(reader->len(), c.samples);
        }
    }
}

TEST(WavOpen, MissingFileIsAnIoFailure) {
    test::TempDir dir;
    auto reader = open(dir / "nothing here.wav");
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error().kind, WavError::Kind::io);
    EXPECT_EQ(describe_error(reader.error()), "could not read the file (No such file or directory)");
}

TEST(WavOpen, RebuiltHeaderLayout) {
    // Extensible 24-bit stereo with a long fact chunk: the copy gets a plain 16-byte fmt chunk
    // with the sub-format's tag and the stated bits per sample.
    FmtFields f = fields(1, 2, 24, 48000);
    const std::string audio = test::encode_samples(std::vector<double>(8, -0.5), SampleEncoding::pcm24);
    const std::string file = WavBuilder{}
                                 .fmt(f, FmtForm::extensible40)
                                 .chunk("fact", std::string(12, '\0'))
                                 .data(audio + "zz", 0xFFFFFFFFu)
                                 .build();
    const RepairOutcome outcome = rebuild_header(file);
    ASSERT_TRUE(outcome.rebuilt.has_value());
    const std::string expected = "RIFF" + test::le32(static_cast<std::uint32_t>(audio.size() + 36)) + "WAVE" + "fmt " +
                                 test::le32(16) + test::le16(1) + test::le16(2) + test::le32(48000) +
                                 test::le32(48000 * 6) + test::le16(6) + test::le16(24) + "data" +
                                 test::le32(static_cast<std::uint32_t>(audio.size())) + audio;
    EXPECT_EQ(*outcome.rebuilt, expected);
}

TEST(WavOpen, RebuiltSizeNeverWraps) {
    struct Case {
        std::uint32_t stated;
        std::uint64_t present;
        std::uint16_t block_align;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 5'000'000'000ull, 2, 0xFFFFFFDAull},  // capped at 2^32 − 37, then whole blocks
        {0xFFFFFFFFu, 5'000'000'000ull, 1, 0xFFFFFFDBull},
        {0xFFFFFFFFu, 1001, 4, 1000},
        {100, 1000, 0, 100},  // block align 0 counts as 1
        {100, 1000, 3, 99},
    };
    for (const Case& c : cases) {
        const std::uint64_t n = rebuilt_audio_length(c.stated, c.present, c.block_align);
        EXPECT_EQ(n, c.expected);
        EXPECT_LE(n + 36, 0xFFFFFFFFull);
    }
}

struct DecodeCase {
    SampleEncoding encoding;
    FmtForm form;
    double tolerance;
};

TEST(WavRead, DecodesEveryAcceptedEncoding) {
    test::TempDir dir;
    const std::vector<double> values = {0.0, 0.5, -0.5, 0.25, -1.0, 0.999};
    const DecodeCase cases[] = {
        {SampleEncoding::pcm8, FmtForm::plain16, 1.0 / 128},
        {SampleEncoding::pcm16, FmtForm::plain16, 1.0 / 32768},
        {SampleEncoding::pcm24, FmtForm::plain16, 1.0 / 8388608},
        {SampleEncoding::pcm32, FmtForm::plain16, 1e-7},
        {SampleEncoding::float32, FmtForm::plain16, 1e-7},
        {SampleEncoding::pcm16, FmtForm::extensible40, 1.0 / 32768},
        {SampleEncoding::float32, FmtForm::extensible40, 1e-7},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encoding));
        const auto path = dir / "decode.wav";
        test::write_wav(path, values, {44100, 2, c.encoding, c.form});
        auto reader = open(path);
        ASSERT_TRUE(reader.ok()) << describe_error(reader.error());
        std::vector<float> out(16);
        const SampleBlock block = reader->read_normalized(out);
        EXPECT_EQ(block.consumed, values.size());
        EXPECT_EQ(block.decoded, values.size());
        EXPECT_FALSE(block.first_error.has_value());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(out[i], values[i], c.tolerance) << i;
    }
}

TEST(WavRead, EightBitComesOutAsStoredByteMinus128) {
    test::TempDir dir;
    const auto path = dir / "u8.wav";
    test::write_bytes(path, WavBuilder{}.fmt(fields(1, 1, 8)).data(std::string("\x00\x80\xFF", 3)).build());
    auto reader = open(path);
    ASSERT_TRUE(reader.ok());
    std::vector<std::int32_t> got;
    while (auto sample = reader->next_int()) got.push_back(sample->value());
    EXPECT_EQ(got, (std::vector<std::int32_t>{-128, 0, 127}));
}

TEST(WavRead, TwentyFourBitsInFourByteContainers) {
    test::TempDir dir;
    FmtFields f = fields(1, 1, 32);
    // Extensible, 32-bit containers, 24 valid bits: values are the low three bytes, sign-extended.
    std::string body = test::fmt_body(f, FmtForm::extensible40);
    body[18] = 24;  // valid bits
    const auto path = dir / "24in32.wav";
    test::write_bytes(path, WavBuilder{}.chunk("fmt ", body).data(test::le32(0x00FFFFFF) + test::le32(0x00400000)).build());
    auto reader = open(path);
    ASSERT_TRUE(reader.ok()) << describe_error(reader.error());
    EXPECT_EQ(reader->format().bits_per_sample, 24);
    std::int32_t out[2] = {};
    EXPECT_EQ(reader->read_ints(out).decoded, 2u);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 0x400000);
}

TEST(WavRead, SamplesPastTheEndFailAsShortReads) {
    // The header states 1000 samples, 10 are present: the normal path accepts the header and
    // the missing samples fail one by one, without stopping the read.
    test::TempDir dir;
    const auto path = dir / "short.wav";
    test::write_bytes(path, WavBuilder{}.fmt(fields(1, 1, 16)).chunk("data", pcm16_frames(10, 1) + "x", 2000, false).build());
    auto reader = open(path);
    ASSERT_TRUE(reader.ok());
    EXPECT_FALSE(reader->from_memory());
    EXPECT_EQ(reader->len(), 1000u);
    std::vector<float> out(4096);
    const SampleBlock block = reader->read_normalized(out);
    EXPECT_EQ(block.consumed, 1000u);
    EXPECT_EQ(block.decoded, 10u);
    ASSERT_TRUE(block.first_error.has_value());
    EXPECT_EQ(block.first_error->message(), "Failed to read enough bytes.");
    EXPECT_EQ(reader->samples_left(), 0u);
}

TEST(WavRead, WrongDestinationTypeIsAMismatch) {
    test::TempDir dir;
    const auto path = dir / "f.wav";
    test::write_wav(path, {0.5, 0.25}, {44100, 1, SampleEncoding::float32});
    auto reader = open(path);
    ASSERT_TRUE(reader.ok());
    auto sample = reader->next_int();
    ASSERT_TRUE(sample.has_value());
    ASSERT_FALSE(sample->ok());
    EXPECT_EQ(sample->error().message(), "The sample format differs from the destination format.");
}

TEST(WavInputTest, MemoryReadsCopyWhatIsLeft) {
    WavInput input = WavInput::from_memory("abcdef");
    char buffer[4];
    EXPECT_EQ(input.read(buffer, 4).value(), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(input.read(buffer, 4).value(), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(input.read(buffer, 4).value(), 0u);
}

TEST(WavOpen, LargeNonRiffFileIsNotReadWhole) {
    test::TempDir dir;
    const auto path = dir / "big.mp3";
    {
        test::write_bytes(path, "ID3\x04" + std::string(60, '\x11'));
        std::filesystem::resize_file(path, 500ull * 1024 * 1024);  // sparse: cheap on disk
    }
    const std::uint64_t before = file_bytes_read_on_this_thread();
    auto reader = open(path);
    const std::uint64_t read = file_bytes_read_on_this_thread() - before;
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(describe_error(reader.error()), not_wav_text);
    EXPECT_LT(read, 64u * 1024);
}

TEST(WavOpen, DamagedRiffFileReadsHeadersAndAudioOnly) {
    // The repair walks chunk headers with random access: a 50 MB unknown chunk before the data
    // is skipped without reading it.
    test::TempDir dir;
    const auto path = dir / "padded.wav";
    const std::string audio = pcm16_frames(1000, 1);
    const std::uint32_t junk = 50u * 1024 * 1024 + 1;  // odd: needs the pad byte, so the reader refuses
    {
        std::string head = WavBuilder{}.fmt(fields(1, 1, 16)).build();
        head = test::with_riff_size(head, 0);
        head += "junk" + test::le32(junk);
        test::write_bytes(path, head);
        std::filesystem::resize_file(path, head.size() + junk + 1);
        std::string tail = "data" + test::le32(static_cast<std::uint32_t>(audio.size())) + audio;
        std::FILE* f = std::fopen(path.c_str(), "ab");
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    const std::uint64_t before = file_bytes_read_on_this_thread();
    auto reader = open(path);
    ASSERT_TRUE(reader.ok()) << describe_error(reader.error());
    EXPECT_TRUE(reader->from_memory());
    EXPECT_EQ(reader->len(), 1000u);
    // The first attempt streams through the junk (it skips it by reading); the repair does not.
    EXPECT_LT(file_bytes_read_on_this_thread() - before, 2ull * junk);
}

}  // namespace
}  // namespace tessaloom::wav_io

namespace tessaloom::wav_io {
namespace {

TEST(WavOpen, DamagedBytesNeverBreakTheReader) {
    // Seeded byte mutations of small valid files: every outcome must be an answer (a reader whose
    // samples can all be taken, or a refusal with a text), never a crash or a runaway allocation.
    test::TempDir dir;
    std::mt19937 rng(42);
    const std::string seeds[] = {
        test::wav_bytes(test::sine(440, 8000, 0.01, 0.5, 2), {8000, 2, test::SampleEncoding::pcm16}),
        test::wav_bytes(test::sine(440, 8000, 0.01), {8000, 1, test::SampleEncoding::pcm24, test::FmtForm::extensible40}),
        test::wav_bytes(test::sine(440, 8000, 0.01), {8000, 1, test::SampleEncoding::float32, test::FmtForm::extra18}),
    };
    for (int round = 0; round < 600; ++round) {
        std::string bytes = seeds[round % 3];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % std::min<std::size_t>(bytes.size(), 80);  // mostly the header
            bytes[at] = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng() % 256);
        }
        if (round % 7 == 0) bytes.resize(rng() % bytes.size());
        const auto path = dir / "mutant.wav";
        test::write_bytes(path, bytes);
        auto reader = open(path);
        if (!reader) {
            EXPECT_FALSE(describe_error(reader.error()).empty());
            continue;
        }
        std::vector<float> block(4096);
        std::uint64_t consumed = 0;
        while (reader->samples_left() > 0) {
            const SampleBlock got = reader->read_normalized(block);
            ASSERT_GT(got.consumed, 0u);
            consumed += got.consumed;
        }
        EXPECT_EQ(consumed, reader->len());
    }
}

}  // namespace
}  // namespace tessaloom::wav_io
