/*
 * Checks how a sample is placed into track data: copied byte for byte, converted to another rate
 * or depth, or cut with fades. Most tests write a source into a temporary directory, run
 * copy_or_truncate_sample_to_track_data and then inspect both the returned duration and truncated
 * flag and the file it wrote. Equal bytes prove an untouched copy, while converted files are
 * judged by header and cut ones mostly by decoding. The resampler is tested separately on short
 * ramps, and the last tests cover missing sources and links between source and destination.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "mpc_exporter/sample_conversion.h"
#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::mpc {
namespace {

namespace fs = std::filesystem;
using test::SampleEncoding;

TEST(Resample, CopiesWhenNothingToDoAndInterpolatesLinearly) {
    const std::vector<float> one = {0.5f};
    // A single frame has no neighbour to interpolate with, so it comes back unchanged even though
    // the rates differ.
    EXPECT_EQ(resample_interleaved_f32(one, 1, 48000, 44100), one);
    const std::vector<float> ramp = {0.0f, 1.0f, 2.0f, 3.0f};
    EXPECT_EQ(resample_interleaved_f32(ramp, 1, 44100, 44100), ramp);

    // Each output frame steps 48000 / 44100 = 1.0884 source frames. The ramp's values equal their
    // indices, so output 1 reads 1.0884, while output 3 would sit at 3.265, past the last source
    // frame.
    const std::vector<float> down = resample_interleaved_f32(ramp, 1, 48000, 44100);
    ASSERT_EQ(down.size(), 4u);  // round(4 / 1.0884)
    EXPECT_FLOAT_EQ(down[0], 0.0f);
    EXPECT_NEAR(down[1], 48000.0 / 44100.0, 1e-6);
    EXPECT_FLOAT_EQ(down[3], 3.0f);  // the last source frame holds

    // Nine values make four whole stereo frames, and the 99 is dropped. Halving the rate keeps
    // source frames 0 and 2, with left and right still paired.
    const std::vector<float> stereo = {0, 10, 1, 11, 2, 12, 3, 13, 99};  // a trailing half frame
    EXPECT_EQ(resample_interleaved_f32(stereo, 2, 44100, 22050), (std::vector<float>{0, 10, 2, 12}));
}

// One source format and the output it must give. The expected fields describe the header of the
// placed file; channels and seconds must survive unchanged.
struct PlacementCase {
    const char* label;
    SampleEncoding encoding;
    std::uint32_t rate;
    std::uint16_t channels;
    double seconds;
    bool byte_copy;
    std::uint32_t expected_rate;
    std::uint16_t expected_bits;
    std::uint32_t expected_frames;
};

TEST(SamplePlacement, CopiesMpcFormatsAndConvertsTheRest) {
    // 16 and 24-bit PCM at 44.1 or 48 kHz is copied. In the converted rows a rate of 44.1 or 48
    // kHz is kept and others become 44.1 kHz, while the depth stays 24 for 24-bit sources and
    // becomes 16 otherwise. One second at 96 kHz thus gives 44,100 frames at 24 bits.
    const PlacementCase cases[] = {
        {"16-bit 44.1 kHz", SampleEncoding::pcm16, 44100, 1, 0.5, true, 44100, 16, 22050},
        {"24-bit 48 kHz stereo", SampleEncoding::pcm24, 48000, 2, 0.25, true, 48000, 24, 12000},
        {"float 44.1 kHz", SampleEncoding::float32, 44100, 1, 0.5, false, 44100, 16, 22050},
        {"24-bit 96 kHz", SampleEncoding::pcm24, 96000, 1, 1.0, false, 44100, 24, 44100},
        {"8-bit 48 kHz", SampleEncoding::pcm8, 48000, 1, 0.5, false, 48000, 16, 24000},
        {"float 96 kHz stereo", SampleEncoding::float32, 96000, 2, 0.5, false, 44100, 16, 22050},
        {"32-bit 44.1 kHz", SampleEncoding::pcm32, 44100, 1, 0.5, false, 44100, 16, 22050},
        {"16-bit 22.05 kHz", SampleEncoding::pcm16, 22050, 1, 0.5, false, 44100, 16, 22050},
    };
    test::TempDir dir;
    for (const PlacementCase& item : cases) {
        SCOPED_TRACE(item.label);
        const fs::path source = dir / "source.wav";
        // The same two paths serve every row, so from the second row on the placement must also
        // replace an existing destination.
        const fs::path destination = dir / "placed.wav";
        test::write_one_shot(source, item.seconds, item.rate, item.encoding, item.channels);
        // No length limit and no onset trim, so the format alone decides between copying and
        // converting.
        Result<SamplePlacement> placed = copy_or_truncate_sample_to_track_data(source, destination, std::nullopt, false);
        ASSERT_TRUE(placed.ok()) << placed.error();
        EXPECT_FALSE(placed.value().truncated);
        EXPECT_NEAR(placed.value().duration, item.seconds, 1e-6);
        if (item.byte_copy) {
            EXPECT_EQ(test::read_file(destination), test::read_file(source));
        }
        const auto header = test::read_wav_header(destination);
        ASSERT_TRUE(header);
        // Tag 1 is integer PCM; float sources must not keep their float tag.
        EXPECT_EQ(header->format_tag, 1);
        EXPECT_EQ(header->sample_rate, item.expected_rate);
        EXPECT_EQ(header->bits, item.expected_bits);
        EXPECT_EQ(header->channels, item.channels);
        EXPECT_EQ(header->frames(), item.expected_frames);
    }
}

TEST(SamplePlacement, NonWavFilesAreCopiedWithNoDuration) {
    test::TempDir dir;
    const std::string mp3 = "ID3\x03" + std::string(2000, '\x55');
    test::write_bytes(dir / "beat.mp3", mp3);
    Result<SamplePlacement> placed =
        copy_or_truncate_sample_to_track_data(dir / "beat.mp3", dir / "001_beat.mp3", 1.0f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed.value().duration, 0.0f);
    EXPECT_FALSE(placed.value().truncated);
    EXPECT_EQ(test::read_file(dir / "001_beat.mp3"), mp3);
}

// A tone that starts after `quiet_seconds` of silence.
void write_late_tone(const fs::path& path, double seconds, double quiet_seconds) {
    std::vector<double> samples = test::sine(220.0, 44100, seconds, 0.8);
    const auto quiet = static_cast<std::size_t>(std::llround(quiet_seconds * 44100));
    // Silence overwrites the start of the tone rather than being put before it, so `seconds` stays
    // the total length: 0.5 s with 0.020 s of quiet is 22,050 frames, the first 882 of them zero.
    for (std::size_t i = 0; i < quiet && i < samples.size(); ++i) samples[i] = 0.0;
    test::write_wav(path, samples, test::WavSpec{});
}

std::vector<float> decode(const fs::path& path) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
    // here and an empty vector is returned.
    EXPECT_TRUE(audio.ok());
    return audio.ok() ? audio.value().samples : std::vector<float>{};
}

TEST(SamplePlacement, LengthLimitCutsWithFades) {
    test::TempDir dir;
    const fs::path out = dir / "out.wav";

    // Within the limit plus 20 ms: untouched.
    test::write_one_shot(dir / "a.wav", 1.015, 44100, SampleEncoding::pcm16);
    auto placed = copy_or_truncate_sample_to_track_data(dir / "a.wav", out, 1.0f, false);
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(placed.value().truncated);
    EXPECT_EQ(test::read_file(out), test::read_file(dir / "a.wav"));

    // Beyond it: exactly one second kept, faded out to silence over 1,323 frames.
    test::write_one_shot(dir / "b.wav", 1.03, 44100, SampleEncoding::pcm16);
    placed = copy_or_truncate_sample_to_track_data(dir / "b.wav", out, 1.0f, false);
    ASSERT_TRUE(placed.ok());
    EXPECT_TRUE(placed.value().truncated);
    EXPECT_FLOAT_EQ(placed.value().duration, 1.0f);
    std::vector<float> cut = decode(out);
    const std::vector<float> whole = decode(dir / "b.wav");
    ASSERT_EQ(cut.size(), 44100u);
    EXPECT_NEAR(cut.back(), 0.0f, 1.0f / 16384);
    // The fade covers the last 1,323 frames, 30 ms at 44.1 kHz, so this is the last frame before
    // it, index 42,776. It must match the source to within two 16-bit steps.
    const std::size_t before_fade = 44100 - 1323 - 1;
    EXPECT_NEAR(cut[before_fade], whole[before_fade], 2.0f / 32768);
    // At 700 frames from the end the fade has run 623 of its 1,323 frames, so the level must have
    // dropped clearly. The small constant keeps the strict comparison true if the tone is near
    // zero there.
    EXPECT_LT(std::fabs(cut[44100 - 700]), std::fabs(whole[44100 - 700]) * 0.8f + 1e-3f);

    // Limits of 0.05 s and less never cut.
    placed = copy_or_truncate_sample_to_track_data(dir / "b.wav", out, 0.05f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(placed.value().truncated);
    EXPECT_EQ(test::read_file(out), test::read_file(dir / "b.wav"));
}

TEST(SamplePlacement, OnsetTrimNeedsFifteenMillisecondsOfQuiet) {
    test::TempDir dir;
    const fs::path out = dir / "out.wav";
    write_late_tone(dir / "late.wav", 0.5, 0.020);
    // The 2 s limit is longer than the file, so any cut comes from the onset trim alone; that too
    // sets the truncated flag.
    auto placed = copy_or_truncate_sample_to_track_data(dir / "late.wav", out, 2.0f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_TRUE(placed.value().truncated);
    // The onset lies at 882 frames; 88 frames (2 ms) of pre-roll stay.
    const std::size_t start = 882 - 88;
    // The duration is that of the kept part: 22,050 - 794 = 21,256 frames, about 0.482 s.
    EXPECT_FLOAT_EQ(placed.value().duration, static_cast<float>(22050 - start) / 44100.0f);
    const std::vector<float> cut = decode(out);
    ASSERT_EQ(cut.size(), 22050 - start);
    EXPECT_NEAR(cut.front(), 0.0f, 1.0f / 16384);
    // The 66-frame fade-in is over by frame 88 + a few: the tone comes through at full level.
    const std::vector<float> whole = decode(dir / "late.wav");
    // Index 200 lies beyond both the 88 frames of pre-roll and the fade-in. Adding start maps it
    // back to the same moment in the source.
    EXPECT_NEAR(cut[200], whole[start + 200], 2.0f / 32768);

    // 10 ms of quiet is below the 15 ms needed, so the file is copied untouched even with trimming
    // on.
    write_late_tone(dir / "early.wav", 0.5, 0.010);
    placed = copy_or_truncate_sample_to_track_data(dir / "early.wav", out, 2.0f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(placed.value().truncated);
    EXPECT_EQ(test::read_file(out), test::read_file(dir / "early.wav"));
}

TEST(SamplePlacement, SilentFilesAreCutFromTheStartOnlyWhenTooLong) {
    test::TempDir dir;
    // Silence has no onset to trim to, so the length rule decides alone: 1.03 s exceeds the 1 s
    // limit plus 20 ms, 1.01 s does not.
    test::write_wav(dir / "long.wav", test::silence(44100, 1.03), test::WavSpec{});
    test::write_wav(dir / "short.wav", test::silence(44100, 1.01), test::WavSpec{});
    auto placed = copy_or_truncate_sample_to_track_data(dir / "long.wav", dir / "out1.wav", 1.0f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_TRUE(placed.value().truncated);
    EXPECT_EQ(test::read_wav_header(dir / "out1.wav")->frames(), 44100u);
    placed = copy_or_truncate_sample_to_track_data(dir / "short.wav", dir / "out2.wav", 1.0f, true);
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(placed.value().truncated);
}

TEST(SamplePlacement, MissingSources) {
    test::TempDir dir;
    // Source and destination are the same path here, and the missing file gets a message naming
    // it.
    auto placed = copy_or_truncate_sample_to_track_data(dir / "gone.wav", dir / "gone.wav", std::nullopt, false);
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(placed.error(), "Sample file not found: " + (dir / "gone.wav").string());

    // With different paths the error carries the system's text instead, and the directory must
    // stay empty.
    placed = copy_or_truncate_sample_to_track_data(dir / "gone.wav", dir / "copy.wav", std::nullopt, false);
    ASSERT_FALSE(placed.ok());
    EXPECT_NE(placed.error().find("No such file or directory"), std::string::npos) << placed.error();
    EXPECT_FALSE(fs::exists(dir / "copy.wav"));
    EXPECT_EQ(test::entry_names(dir.path()).size(), 0u);  // no temporary file left behind
}

TEST(SamplePlacement, LinksBetweenSourceAndDestinationNeverTruncateTheSource) {
    test::TempDir dir;
    const fs::path original = dir / "original.wav";
    test::write_one_shot(original, 0.3, 44100, SampleEncoding::pcm16);
    const std::string bytes = test::read_file(original);

    // The destination is a link to the source.
    fs::create_symlink(original, dir / "link_dest.wav");
    auto placed = copy_or_truncate_sample_to_track_data(original, dir / "link_dest.wav", std::nullopt, false);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(test::read_file(original), bytes);
    EXPECT_EQ(test::read_file(dir / "link_dest.wav"), bytes);

    // The source is a link to the destination.
    fs::create_symlink(original, dir / "link_source.wav");
    placed = copy_or_truncate_sample_to_track_data(dir / "link_source.wav", original, std::nullopt, false);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(test::read_file(original), bytes);

    // A hard link, and a conversion written through a link: the original float file survives.
    fs::create_hard_link(original, dir / "hard.wav");
    // Both names refer to the same file data. Cutting to 0.1 s must put a new file at the
    // destination name; writing in place would shorten hard.wav as well.
    placed = copy_or_truncate_sample_to_track_data(dir / "hard.wav", original, 0.1f, false);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_TRUE(placed.value().truncated);
    EXPECT_EQ(test::read_file(dir / "hard.wav"), bytes);

    const fs::path float_source = dir / "float.wav";
    test::write_one_shot(float_source, 0.3, 96000, SampleEncoding::float32);
    const std::string float_bytes = test::read_file(float_source);
    fs::create_symlink(float_source, dir / "float_link.wav");
    placed = copy_or_truncate_sample_to_track_data(float_source, dir / "float_link.wav", std::nullopt, false);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(test::read_file(float_source), float_bytes);
    // The converted audio takes the place of the link as a regular file, so the 96 kHz float
    // source it pointed to keeps its bytes.
    EXPECT_FALSE(fs::is_symlink(dir / "float_link.wav"));
    EXPECT_EQ(test::read_wav_header(dir / "float_link.wav")->sample_rate, 44100u);
}

}  // namespace
}  // namespace tessaloom::mpc
