/*
 * Runs inspect_audio_file on generated files and compares the SampleInfo it returns with known
 * values. Three routes show up: WAV files are decoded, FLAC and AIFF files supply their header
 * figures, and files without a usable header are estimated from their size. The category taken
 * from the path can feed pitch, note, brightness and tags, so several tests use a fixed folder
 * name. The last test passes its records on to the kit curation filter, so the durations are also
 * checked where they are used.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_engine/file_probe.h"
#include "kit_generation/curation_params.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_io.h"

namespace tessaloom::audio_engine {
namespace {

using test::SampleEncoding;

TEST(InspectAudioFile, NonWavFilesAreEstimatedFromTheirSize) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    struct Case {
        const char* name;
        std::uint64_t size;
        float duration;
        const char* sample_type;
    };
    // The estimate divides by 176,400 bytes per second, which is 44100 Hz × 2 channels × 2 bytes:
    // 352,800 gives 2 s and 1,764,000 gives 10 s. Twice that size still gives 10 s, the upper
    // limit, and 10 bytes give the lower limit of 0.2 s.
    const Case cases[] = {
        {"Kick.mp3", 352'800, 2.0f, "one_shot"},  // exactly 2 s is not above 2 s
        {"Kick.flac", 1'764'000, 10.0f, "loop"},
        {"Kick.aif", 3'528'000, 10.0f, "loop"},
        {"Kick.ogg", 10, 0.2f, "one_shot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        test::write_bytes(path, "ID3");
        // Growing the file pads it with zeros, so even the .flac and .aif cases hold no valid
        // header and fall to the estimate.
        std::filesystem::resize_file(path, c.size);
        const SampleInfo info = inspect_audio_file(path);
        EXPECT_EQ(info.filename, c.name);
        EXPECT_EQ(info.category_heuristic, "Kick");
        EXPECT_FLOAT_EQ(info.duration, c.duration);
        EXPECT_EQ(info.sample_rate, 44100u);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.bit_depth, 16);
        // Brightness and pitch do not follow the Kick category here; a decoded kick gets 450 in
        // PitchFromSignalNameOrCategory.
        EXPECT_EQ(info.brightness, 2400.0f);
        EXPECT_EQ(info.pitch_hz, 55.0f);
        EXPECT_EQ(info.note, "A1");
        EXPECT_EQ(info.sample_type, c.sample_type);
    }
    EXPECT_FLOAT_EQ(inspect_audio_file(dir / "missing Snare.wav").duration, 0.5f);
}

TEST(InspectAudioFile, WavFileFieldsAndFixedValues) {
    test::TempEnv env;
    const auto path = env.work() / "Drums" / "Snare.wav";
    test::write_wav(path, test::noise_burst(48000, 0.3, 0.1, 0.8, 2), {48000, 2, SampleEncoding::pcm24});
    const SampleInfo info = inspect_audio_file(path);
    EXPECT_EQ(info.filepath, path.string());
    EXPECT_EQ(info.filename, "Snare.wav");
    EXPECT_EQ(info.category_heuristic, "Snare");
    EXPECT_EQ(info.perc_type, std::nullopt);
    EXPECT_FLOAT_EQ(info.duration, 0.3f);
    EXPECT_EQ(info.sample_rate, 48000u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bit_depth, 24);
    EXPECT_EQ(info.bpm, 120u);
    EXPECT_EQ(info.note, "C");
    EXPECT_EQ(info.pitch_hz, 130.81f);
    EXPECT_EQ(info.brightness, 2800.0f);
    EXPECT_EQ(info.peak_db, -0.5f);
    EXPECT_EQ(info.rms_db, -12.0f);
    EXPECT_EQ(info.rating, 0);
    EXPECT_EQ(info.sample_type, "one_shot");
    // The vector comparison fixes the order as well as the text. The tags shorten the figures:
    // 130.81 becomes 130.8Hz and 48000 becomes 48kHz.
    EXPECT_EQ(info.tags, (std::vector<std::string>{"Key: C", "Pitch: 130.8Hz", "Role: Snare", "Envelope: Tight Hit",
                                                   "Timbre: Punchy Mid-Range", "48kHz/24-bit"}));
    // These are optionals tested for presence, so a stored 0 would also fail here. scan_directory
    // fills folder_path; inspecting a single file does not.
    EXPECT_FALSE(info.pad_index || info.quadrant_index || info.quadrant_code || info.quadrant_role || info.folder_path);

    // Written form: perc_type null, absent kit placement and folder left out.
    const Json json = records::encode(info);
    EXPECT_TRUE(json.at("perc_type").is_null());
    EXPECT_FALSE(json.contains("pad_index"));
    EXPECT_FALSE(json.contains("folder_path"));
    EXPECT_EQ(json.at("sample_type"), "one_shot");
}

TEST(InspectAudioFile, PitchFromSignalNameOrCategory) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    test::write_wav(dir / "Kick.wav", test::sine(50, 48000, 0.5), {48000, 1, SampleEncoding::pcm16});
    test::write_wav(dir / "Bass.wav", test::sine(100, 44100, 0.5, 0.5, 2), {44100, 2, SampleEncoding::pcm16});
    test::write_wav(dir / "Kick_C1.wav", test::sine(50, 48000, 0.5), {48000, 1, SampleEncoding::pcm16});
    test::write_wav(dir / "Brass Stab.wav", test::sine(50, 48000, 0.5), {48000, 1, SampleEncoding::float32});

    const SampleInfo kick = inspect_audio_file(dir / "Kick.wav");
    EXPECT_NEAR(*kick.pitch_hz, 50.0f, 0.5f);
    // 50 Hz lies between G1 (49.0 Hz) and G♯1 (51.9 Hz) and is nearer to G1.
    EXPECT_EQ(kick.note, "G1");
    EXPECT_EQ(kick.brightness, 450.0f);

    // In the interleaved stereo data a value appears twice in a row, so reading it as mono would
    // double the period from 441 to 882 values and halve the pitch.
    const SampleInfo bass = inspect_audio_file(dir / "Bass.wav");
    EXPECT_NEAR(*bass.pitch_hz, 100.0f, 1.0f);  // not the 50 Hz of interleaved reading
    EXPECT_EQ(bass.brightness, 350.0f);

    const SampleInfo named = inspect_audio_file(dir / "Kick_C1.wav");
    // A note in the file name outranks the signal: the wave is the same 50 Hz as in Kick.wav, but
    // C1 in the name decides.
    EXPECT_FLOAT_EQ(*named.pitch_hz, 32.70f);
    EXPECT_EQ(named.note, "C1");

    // Not a pitched category: the common fallback, without detection.
    const SampleInfo brass = inspect_audio_file(dir / "Brass Stab.wav");
    EXPECT_EQ(brass.category_heuristic, "Percussion");
    EXPECT_EQ(brass.note, "C");
    EXPECT_EQ(brass.brightness, 3200.0f);
}

TEST(InspectAudioFile, SampleRateZeroGivesZeroDuration) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    test::FmtFields f;
    f.sample_rate = 0;
    f.byte_rate = 0;
    test::write_bytes(dir / "odd.wav", test::WavBuilder{}.fmt(f).data(std::string(400, '\0')).build());
    const SampleInfo info = inspect_audio_file(dir / "odd.wav");
    EXPECT_EQ(info.sample_rate, 0u);
    EXPECT_EQ(info.duration, 0.0f);
    ASSERT_TRUE(info.tags.has_value());
    EXPECT_EQ(info.tags->back(), "0kHz/16-bit");
}

TEST(InspectAudioFile, LongAndLoopFilesAreLoops) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    test::write_wav(dir / "Shaker Loop.wav", test::noise_burst(8000, 0.5, 0.1), {8000, 1, SampleEncoding::pcm8});
    test::write_wav(dir / "Texture.wav", test::silence(8000, 2.5), {8000, 1, SampleEncoding::pcm8});
    // Half a second is far below the 2 s limit, so the word Loop in the name makes this a loop,
    // while Texture.wav qualifies by its 2.5 s. The Loop category does not keep perc_type from
    // being found.
    const SampleInfo shaker = inspect_audio_file(dir / "Shaker Loop.wav");
    EXPECT_EQ(shaker.category_heuristic, "Loop");
    EXPECT_EQ(shaker.perc_type, "Shaker");
    EXPECT_EQ(shaker.sample_type, "loop");
    EXPECT_EQ(inspect_audio_file(dir / "Texture.wav").sample_type, "loop");
}

TEST(InspectAudioFile, InvalidUtf8NamesAreReplaced) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    // The byte 0xFF cannot occur in UTF-8. The two fields treat it differently: the file name is
    // replaced as a whole, while the path swaps just the bad byte for U+FFFD, whose UTF-8 bytes
    // are EF BF BD.
    const std::filesystem::path path = dir / std::string("Kick \xFF.wav");
    test::write_wav(path, test::silence(44100, 0.1), {44100, 1, SampleEncoding::pcm16});
    const SampleInfo info = inspect_audio_file(path);
    EXPECT_EQ(info.filename, "sample");
    EXPECT_EQ(info.filepath, dir.string() + "/Kick \xEF\xBF\xBD.wav");
}

TEST(InspectAudioFile, LargeNonWavFileReadsOnlyAFewKilobytes) {
    test::TempDir temp;
    const std::filesystem::path dir = temp.path() / "Samples";  // a fixed folder name: keywords in it count
    // A pitched category: without the 12-byte check this file would be read whole twice.
    const auto path = dir / "808 Bass Loop.mp3";
    test::write_bytes(path, "ID3\x04" + std::string(100, '\x20'));
    std::filesystem::resize_file(path, 500ull * 1024 * 1024);
    // The counter keeps its total from earlier reads on this thread, so the difference between two
    // readings is what belongs to this call.
    const std::uint64_t before = wav_io::file_bytes_read_on_this_thread();
    const SampleInfo info = inspect_audio_file(path);
    EXPECT_LT(wav_io::file_bytes_read_on_this_thread() - before, 64u * 1024);
    EXPECT_EQ(info.category_heuristic, "Bass");
    // 500 MiB would estimate to about 2,972 s, so the 10 s limit applies.
    EXPECT_FLOAT_EQ(info.duration, 10.0f);
    EXPECT_EQ(info.note, "F1");
}

}  // namespace
}  // namespace tessaloom::audio_engine

namespace tessaloom::audio_engine {
namespace {

// Returns what the command prints to standard output, trailing newline included; the number
// parsers used below stop at that newline. If the pipe cannot be opened the result is empty, and
// std::stod, std::stoi and std::stoul throw on it.
std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// FLAC and AIFF files carry their exact length in their headers: a scan stores what soxi says
// of them, and the 2-second curation of short one-shots leaves the longer ones out.
TEST(InspectAudioFile, FlacAndAiffGetTheirHeadersExactFigures) {
    if (std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    test::TempDir temp;
    struct Case {
        const char* name;
        const char* options;  // rate, depth, channels
        const char* seconds;
    };
    const Case cases[] = {
        {"Hit 16 44 mono.flac", "-r 44100 -b 16 -c 1", "0.59"},
        {"Crash 24 48 stereo.flac", "-r 48000 -b 24 -c 2", "4.76"},
        {"Hat 16 48 stereo.flac", "-r 48000 -b 16 -c 2", "0.31"},
        {"Tom 24 44 mono.flac", "-r 44100 -b 24 -c 1", "2.5"},
        {"Clap 16 44 stereo.aiff", "-r 44100 -b 16 -c 2", "0.42"},
        {"Ride 24 48 mono.aif", "-r 48000 -b 24 -c 1", "3.2"},
        {"Snap 16 48 mono.aifc", "-r 48000 -b 16 -c 1 -t aifc", "1.1"},
    };
    std::vector<SampleInfo> pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (temp / c.name).string();
        // The extension picks the container, except for .aifc, which is named with -t. The path is
        // quoted because the file names contain spaces.
        ASSERT_EQ(std::system(("sox -n " + std::string(c.options) + " '" + path + "' synth " + c.seconds +
                               " sine 440 2>/dev/null").c_str()),
                  0);
        const SampleInfo info = inspect_audio_file(path);
        const double soxi_seconds = std::stod(command_output("soxi -D '" + path + "'"));
        EXPECT_NEAR(info.duration, soxi_seconds, 1e-4);
        EXPECT_EQ(info.sample_rate, std::stoul(command_output("soxi -r '" + path + "'")));
        EXPECT_EQ(info.channels, std::stoi(command_output("soxi -c '" + path + "'")));
        EXPECT_EQ(info.bit_depth, std::stoi(command_output("soxi -b '" + path + "'")));
        EXPECT_EQ(info.sample_type, soxi_seconds > 2.0 ? "loop" : "one_shot");
        pool.push_back(info);
    }
    const std::vector<SampleInfo> kept = kit_generation::filter_pool_by_curation(
        pool, kit_generation::mode_short_one_shots, true, false, "drum", 2.0f);
    // Without this the loop below would pass on an empty result. Four of the seven files are short
    // enough: 0.59, 0.31, 0.42 and 1.1 s.
    ASSERT_FALSE(kept.empty());
    for (const SampleInfo& sample : kept) EXPECT_LE(sample.duration, 2.0f) << sample.filename;
}

}  // namespace
}  // namespace tessaloom::audio_engine
