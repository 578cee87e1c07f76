#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::wav_io {
namespace {

using test::FmtFields;
using test::FmtForm;
using test::SampleEncoding;
using test::TempDir;
using test::WavBuilder;

// Values that every encoding stores exactly, so the expected floats are known.
const std::vector<double> exact_values = {0.0, 0.5, -0.5, 0.25, -1.0, 0.75};

std::vector<float> as_floats(const std::vector<double>& values) {
    return std::vector<float>(values.begin(), values.end());
}

struct EncodingCase {
    const char* name;
    SampleEncoding encoding;
    FmtForm form;
    std::uint16_t expected_bits;
};

TEST(ReadWavF32, EveryEncodingIsScaledToPlusMinusOne) {
    const EncodingCase cases[] = {
        {"pcm8", SampleEncoding::pcm8, FmtForm::plain16, 8},
        {"pcm16", SampleEncoding::pcm16, FmtForm::plain16, 16},
        {"pcm24", SampleEncoding::pcm24, FmtForm::plain16, 24},
        {"pcm24 extensible", SampleEncoding::pcm24, FmtForm::extensible40, 24},
        {"pcm32", SampleEncoding::pcm32, FmtForm::plain16, 32},
        {"float32", SampleEncoding::float32, FmtForm::plain16, 32},
        {"float32 extensible", SampleEncoding::float32, FmtForm::extensible40, 32},
    };
    TempDir folder;
    for (const EncodingCase& c : cases) {
        test::WavSpec spec;
        spec.sample_rate = 48000;
        spec.channels = 2;
        spec.encoding = c.encoding;
        spec.form = c.form;
        test::write_wav(folder / "in.wav", exact_values, spec);
        Result<PcmAudio> audio = read_wav_f32(folder / "in.wav");
        ASSERT_TRUE(audio.ok()) << c.name << ": " << audio.error();
        EXPECT_EQ(audio.value().samples, as_floats(exact_values)) << c.name;
        EXPECT_EQ(audio.value().sample_rate, 48000u) << c.name;
        EXPECT_EQ(audio.value().bit_depth, c.expected_bits) << c.name;
        EXPECT_EQ(audio.value().channels, 2u) << c.name;
    }
}

TEST(ReadWavF32, SixteenBitFullScaleMapsToMinusOneAndJustUnderOne) {
    TempDir folder;
    test::write_bytes(folder / "edges.wav",
                      WavBuilder{}
                          .fmt(test::fmt_for(SampleEncoding::pcm16, 1, 44100))
                          .data(test::le16(0x7FFF) + test::le16(0x8000))
                          .build());
    Result<PcmAudio> audio = read_wav_f32(folder / "edges.wav");
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio.value().samples, (std::vector<float>{32767.0f / 32768.0f, -1.0f}));
}

// Headers that the reader refuses but the repair rebuilds: the samples come out as from a clean
// file with the same audio.
TEST(ReadWavF32, DamagedHeadersAreReadThroughTheRepair) {
    const std::string pcm16 = test::encode_samples(exact_values, SampleEncoding::pcm16);
    const FmtFields stereo16 = test::fmt_for(SampleEncoding::pcm16, 2, 22050);
    FmtFields stereo32 = test::fmt_for(SampleEncoding::pcm32, 2, 22050);
    struct DamageCase {
        const char* name;
        std::string bytes;
        std::uint16_t bits;
    };
    const DamageCase cases[] = {
        // Data size running past the end and not a whole number of samples.
        {"data size 0xFFFFFFFF", WavBuilder{}.fmt(stereo16).data(pcm16, 0xFFFFFFFFu).build(), 16},
        // An odd-sized chunk followed by its pad byte before the data.
        {"odd LIST chunk with pad",
         WavBuilder{}.fmt(stereo16).chunk("LIST", "abc").data(pcm16).build(), 16},
        // 32-bit integers with the 18-byte format chunk, which the reader only takes up to 24 bits.
        {"32-bit with 18-byte fmt",
         WavBuilder{}
             .fmt(stereo32, FmtForm::extra18)
             .data(test::encode_samples(exact_values, SampleEncoding::pcm32))
             .build(),
         32},
        // A data chunk that stops inside the last frame: only whole frames are kept.
        {"torn last frame",
         WavBuilder{}.fmt(stereo16).data(pcm16 + std::string("\x01\x02\x03", 3), 15).build(), 16},
    };
    TempDir folder;
    for (const DamageCase& c : cases) {
        test::write_bytes(folder / "damaged.wav", c.bytes);
        Result<PcmAudio> audio = read_wav_f32(folder / "damaged.wav");
        ASSERT_TRUE(audio.ok()) << c.name << ": " << audio.error();
        EXPECT_EQ(audio.value().samples, as_floats(exact_values)) << c.name;
        EXPECT_EQ(audio.value().sample_rate, 22050u) << c.name;
        EXPECT_EQ(audio.value().bit_depth, c.bits) << c.name;
        EXPECT_EQ(audio.value().channels, 2u) << c.name;
    }
}

// A header the reader accepts whose data runs short: reading stops at the end of the data, the
// torn last sample is skipped, and a stated size of billions of samples is not allocated.
TEST(ReadWavF32, ReadingStopsAtTheEndOfTheData) {
    TempDir folder;
    const std::string pcm16 = test::encode_samples(exact_values, SampleEncoding::pcm16);
    const FmtFields mono16 = test::fmt_for(SampleEncoding::pcm16, 1, 44100);
    test::write_bytes(folder / "short.wav",
                      WavBuilder{}.fmt(mono16).chunk("data", pcm16 + "\x7f", 14, false).build());
    Result<PcmAudio> audio = read_wav_f32(folder / "short.wav");
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio.value().samples, as_floats(exact_values));

    test::write_bytes(folder / "huge_claim.wav",
                      WavBuilder{}.fmt(mono16).data(pcm16, 0xFFFFFFF0u).build());
    audio = read_wav_f32(folder / "huge_claim.wav");
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio.value().samples, as_floats(exact_values));
    EXPECT_LT(audio.value().samples.capacity(), 1024u);
}

// The sample library's descriptions reach the user after "Can't read {file name}: ".
TEST(ReadWavF32, RefusalsCarryTheFileNameAndTheLibraryDescription) {
    TempDir folder;
    const FmtFields mono16 = test::fmt_for(SampleEncoding::pcm16, 1, 44100);
    FmtFields adpcm = mono16;
    adpcm.format_tag = 2;
    adpcm.bits_per_sample = 4;
    adpcm.block_align = 256;
    FmtFields mu_law = mono16;
    mu_law.format_tag = 7;
    mu_law.bits_per_sample = 8;
    FmtFields unknown_subformat = mono16;
    unknown_subformat.format_tag = 0x55;
    FmtFields double_floats = test::fmt_for(SampleEncoding::float64, 1, 44100);
    const std::string audio = std::string(8, '\0');
    struct RefusalCase {
        const char* file;
        std::string bytes;
        std::string expected;
    };
    const RefusalCase cases[] = {
        {"song.mp3", "ID3\x03 not a riff file at all",
         "Can't read song.mp3: this is not a WAV file (it is empty, damaged, or a macOS \"._\" "
         "metadata file)"},
        {"._kick.wav", std::string("\x00\x05\x16\x07 AppleDouble", 16),
         "Can't read ._kick.wav: this is not a WAV file (it is empty, damaged, or a macOS \"._\" "
         "metadata file)"},
        {"empty.wav", "", "Can't read empty.wav: could not read the file (Failed to read enough bytes.)"},
        {"adpcm.wav", WavBuilder{}.fmt(adpcm).data(audio).build(),
         "Can't read adpcm.wav: Ill-formed WAVE file: compressed ADPCM WAV is not supported; convert "
         "it to PCM WAV"},
        {"mulaw.wav", WavBuilder{}.fmt(mu_law).data(audio).build(),
         "Can't read mulaw.wav: Ill-formed WAVE file: A-law/µ-law WAV is not supported; convert it "
         "to PCM WAV"},
        {"odd_subformat.wav", WavBuilder{}.fmt(unknown_subformat, FmtForm::extensible40).data(audio).build(),
         "Can't read odd_subformat.wav: this WAV encoding is not supported; export it as 16/24-bit "
         "PCM or 32-bit float"},
        {"data_first.wav", WavBuilder{}.data(audio).fmt(mono16).build(),
         "Can't read data_first.wav: Ill-formed WAVE file: missing fmt chunk"},
        {"doubles.wav", WavBuilder{}.fmt(double_floats).data(audio).build(),
         "Can't read doubles.wav: Ill-formed WAVE file: bits per sample is not 32"},
    };
    for (const RefusalCase& c : cases) {
        test::write_bytes(folder / c.file, c.bytes);
        Result<PcmAudio> result = read_wav_f32(folder / c.file);
        ASSERT_FALSE(result.ok()) << c.file;
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(ReadWavF32, MissingFilesAndFoldersAreReadFailures) {
    TempDir folder;
    Result<PcmAudio> missing = read_wav_f32(folder / "missing.wav");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Can't read missing.wav: could not read the file (No such file or directory)");

    std::filesystem::create_directories(folder / "a folder.wav");
    Result<PcmAudio> directory = read_wav_f32(folder / "a folder.wav");
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().rfind("Can't read a folder.wav: could not read the file (", 0), 0u)
        << directory.error();

    // A path without a last component gives an empty name.
    Result<PcmAudio> root = read_wav_f32("/");
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().rfind("Can't read : could not read the file (", 0), 0u) << root.error();
}

TEST(ReadWavF32, FileNamesThatAreNotUtf8AreShownWithReplacementCharacters) {
    TempDir folder;
    const std::string name = "bad\xff" "name.txt";
    test::write_bytes(folder / name, "not audio");
    Result<PcmAudio> result = read_wav_f32(folder / name);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Can't read bad\xEF\xBF\xBDname.txt: this is not a WAV file", 0), 0u)
        << result.error();
}

}  // namespace
}  // namespace tessaloom::wav_io

namespace tessaloom::wav_io {
namespace {

// A FLAC or AIFF file is named for what it is, not called a damaged WAV; a folder, a named pipe
// or a device is refused at once without being read.
TEST(ReadWavF32, OtherFormatsAndSpecialFilesAreRefusedWithTheirReason) {
    test::TempDir dir;
    test::write_bytes(dir / "hit.flac", std::string("fLaC\x00\x00\x00\x22", 8) + std::string(34, '\x01'));
    test::write_bytes(dir / "hit.aif", std::string("FORM\0\0\0\x04" "AIFF", 12));
    test::write_bytes(dir / "notes.wav", "just some text");
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {dir / "hit.flac", "Can't read hit.flac: FLAC/AIFF files can't be polished yet: convert to WAV"},
        {dir / "hit.aif", "Can't read hit.aif: FLAC/AIFF files can't be polished yet: convert to WAV"},
        {dir / "notes.wav",
         "Can't read notes.wav: this is not a WAV file (it is empty, damaged, or a macOS \"._\" metadata file)"},
        {dir / "pipe.wav", "Can't read pipe.wav: could not read the file (Not a regular file)"},
        {"/dev/zero", "Can't read zero: could not read the file (Not a regular file)"},
        {dir.path(), "Can't read " + dir.path().filename().string() + ": could not read the file (Is a directory)"},
    };
    for (const Case& c : cases) {
        const Result<PcmAudio> audio = read_wav_f32(c.path);
        ASSERT_FALSE(audio.ok()) << c.path;
        EXPECT_EQ(audio.error(), c.message);
    }
}

}  // namespace
}  // namespace tessaloom::wav_io
