// Genre mastering: the class of a category, the settings of every class and kick style, the item
// notes, and one file through the chain (bit depths, empty files, failed writes).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "auto_producer/genre_mastering.h"
#include "files/staged_file.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// Runs categories, genres and kick styles through the settings look-up, then feeds such settings
// to the file chain and reads the written master back. The settings tests need no files, and
// compare floats exactly because the expected values are the same constants or exact binary
// fractions. The file tests each work in their own temporary folder and compare whole files as raw
// bytes, which is what the helper here loads. Failure cases check the error text or result, and
// also that nothing is left on disk.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GenreMastering, ClassOfACategory) {
    // Letter case is ignored ("KICK" is a kick), and a word inside a longer category is enough
    // ("Snare Rim" is a snare). Where two words compete the order of the checks decides: "Kick
    // 808" is a kick, not an 808, and "Sub Drop FX" is an 808 although plain "FX" is general.
    const struct {
        const char* category;
        MasteringClass expected;
        const char* vibe_suffix;
    } cases[] = {
        {"Kick", MasteringClass::kick, "Kick"},          {"Bass", MasteringClass::bass_808, "808"},
        {"Snare", MasteringClass::snare, "Snare"},       {"Clap", MasteringClass::clap, "Clap"},
        {"Hihat", MasteringClass::hihat, "HiHat"},       {"Percussion", MasteringClass::perc, "Perc"},
        {"Cymbal", MasteringClass::cymbal, "Cymbal"},    {"Vocal", MasteringClass::general, "General"},
        {"Synth", MasteringClass::general, "General"},   {"FX", MasteringClass::general, "General"},
        {"Sub Drop FX", MasteringClass::bass_808, "808"}, {"Snare Rim", MasteringClass::snare, "Snare"},
        {"Kick 808", MasteringClass::kick, "Kick"},      {"Ride", MasteringClass::cymbal, "Cymbal"},
        {"Tom", MasteringClass::perc, "Perc"},           {"", MasteringClass::general, "General"},
        {"KICK", MasteringClass::kick, "Kick"},          {"Finger Snap", MasteringClass::clap, "Clap"},
        {"Conga", MasteringClass::perc, "Perc"},         {"Crash", MasteringClass::cymbal, "Cymbal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mastering_class(c.category), c.expected) << c.category;
        // The vibe name is the genre text as passed, an underscore and the class suffix. "drill"
        // is not a catalog id and "x" is no kick style, yet "Kick" still gives "drill_Kick".
        EXPECT_EQ(get_mastering_dsp_params("drill", "x", c.category).vibe_name, std::string("drill_") + c.vibe_suffix)
            << c.category;
    }
}

TEST(GenreMastering, ColumnsOfTheSettingsTable) {
    // A few full columns; the others are spot-checked through the notes below.
    const enhancer::EnhancerParams snare = get_mastering_dsp_params("trap", "tight_puncher", "Snare");
    // The values are matched to the fields of EnhancerParams by position, so adding or reordering
    // a field there shifts the numbers here. Equality covers the whole struct, the name included.
    enhancer::EnhancerParams expected{"trap_Snare", -3.0f, 95.0f, 19000.0f, 2.5f, -12.0f, 3.0f, 8.0f, 80.0f,
                                      -1.0f, 5.5f, -0.5f, 0.3f, 0.35f, -0.2f, 4200.0f, 3.5f, 390.0f,
                                      4.5f, 1.6f, 3600.0f, 2.5f, 0.0f, false};
    EXPECT_EQ(snare, expected);
    // The category is the literal "808" here, while the class test reaches the same class through
    // "Bass".
    const enhancer::EnhancerParams bass = get_mastering_dsp_params("trap", "tight_puncher", "808");
    expected = {"trap_808", -1.0f, 26.0f, 6000.0f, 1.5f, -8.0f, 3.5f, 25.0f, 120.0f, -0.8f, 1.5f, 1.5f,
                0.25f,      0.35f, 0.2f,  2000.0f, 1.0f, 220.0f, 2.5f, 1.3f, 3200.0f, 0.0f, 0.0f, true};
    EXPECT_EQ(bass, expected);
    // An empty kick style is fine for this class, because only kicks look at it.
    const enhancer::EnhancerParams cymbal = get_mastering_dsp_params("lofi", "", "Cymbal");
    expected = {"lofi_Cymbal", -6.0f, 450.0f, 20000.0f, 0.5f, -15.0f, 2.0f, 10.0f, 300.0f, -1.5f, 2.5f, 0.0f,
                0.15f,         0.2f,  0.3f,   14000.0f, 3.0f, 550.0f, 2.5f, 1.0f, 4800.0f, 1.5f, 0.0f, false};
    EXPECT_EQ(cymbal, expected);
}

TEST(GenreMastering, KickFieldsFromTheKickStyle) {
    // Rows trace catalog values through the limits. "tight_puncher" has a sub frequency of 65 Hz
    // and gets a high-pass of 32.5, half of it; its mud cut of 6 dB comes out as 3.5, the upper
    // limit. "mellow_filtered" stays below the limits with 2.0 and 2.5 dB. The last three rows
    // fall back to 30 Hz, 5 dB, 320 Hz and 3.5 dB, since genre and style ids must match exactly:
    // "Trap" is not "trap", and "punchy" is only part of an id.
    const struct {
        const char* genre;
        const char* style;
        float highpass;
        float attack;
        float mud_freq;
        float mud_db;
    } cases[] = {
        {"afrobeat", "amapiano_log", 25.0f, 3.5f, 300.0f, 3.5f},   // 24 Hz held up to 25
        {"boombap", "mpc3000_crunch", 35.0f, 5.0f, 340.0f, 3.5f},  // 35, and 4.0 dB held to 3.5
        {"trap", "tight_puncher", 32.5f, 5.0f, 290.0f, 3.5f},      // 8 dB attack held to 5
        {"lofi", "mellow_filtered", 25.0f, 2.0f, 350.0f, 2.5f},
        {"afrobeat", "tight_puncher", 30.0f, 5.0f, 320.0f, 3.5f},  // another genre's style: defaults
        {"Trap", "tight_puncher", 30.0f, 5.0f, 320.0f, 3.5f},
        {"trap", "punchy", 30.0f, 5.0f, 320.0f, 3.5f},
    };
    for (const auto& c : cases) {
        const enhancer::EnhancerParams kick = get_mastering_dsp_params(c.genre, c.style, "Kick");
        EXPECT_EQ(kick.highpass_freq, c.highpass) << c.genre << "/" << c.style;
        EXPECT_EQ(kick.transient_attack_boost, c.attack) << c.genre << "/" << c.style;
        EXPECT_EQ(kick.mud_freq, c.mud_freq) << c.genre << "/" << c.style;
        EXPECT_EQ(kick.mud_cut_db, c.mud_db) << c.genre << "/" << c.style;
        EXPECT_TRUE(kick.strict_mono_sub);
    }
    // Other classes never depend on the kick style.
    EXPECT_EQ(get_mastering_dsp_params("trap", "tight_puncher", "Clap").highpass_freq, 120.0f);
}

TEST(GenreMastering, NotesText) {
    // The cut is held as a positive amount, 3.5, and gets its minus sign only in the text; the
    // attack is printed with an explicit plus.
    EXPECT_EQ(mastering_notes(get_mastering_dsp_params("afrobeat", "punchy_afropop", "Kick")),
              "Notched @ 320Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS");
    EXPECT_EQ(mastering_notes(get_mastering_dsp_params("trap", "tockle_808_kick", "Kick")),
              "Notched @ 280Hz (-3.5dB), Att +5.0dB, Drive 1.5dB, Ceiling -0.8dBFS");
    // Unknown genre and style still give full settings, because the class alone is enough to
    // choose them for a hi-hat.
    EXPECT_EQ(mastering_notes(get_mastering_dsp_params("x", "x", "Hihat")),
              "Notched @ 480Hz (-3.0dB), Att +3.5dB, Drive 1.0dB, Ceiling -1.2dBFS");
    enhancer::EnhancerParams half = get_mastering_dsp_params("x", "x", "Perc");
    // A fractional frequency keeps its decimal, while whole ones above print as "320Hz". The dB
    // values show one decimal either way.
    half.mud_freq = 222.5f;
    EXPECT_EQ(mastering_notes(half), "Notched @ 222.5Hz (-3.5dB), Att +4.5dB, Drive 2.0dB, Ceiling -1.0dBFS");
}

TEST(GenreMastering, BitDepthRateAndChannelsOfTheMaster) {
    test::TempDir dir;
    // The master has 16 or 24 bits: 8-bit input is raised to 16, 16 and 24 stay as they are, and
    // 32-bit integer or float input comes down to 24.
    const struct {
        test::SampleEncoding encoding;
        std::uint16_t channels;
        std::uint16_t expected_bits;
    } cases[] = {
        {test::SampleEncoding::pcm8, 1, 16},     {test::SampleEncoding::pcm16, 2, 16},
        {test::SampleEncoding::pcm24, 1, 24},    {test::SampleEncoding::pcm32, 2, 24},
        {test::SampleEncoding::float32, 2, 24},
    };
    const enhancer::EnhancerParams params = get_mastering_dsp_params("trap", "tight_puncher", "Kick");
    for (const auto& c : cases) {
        const fs::path source = dir / ("in" + std::to_string(test::bits_of(c.encoding)) + ".wav");
        test::WavSpec spec;
        spec.sample_rate = 48000;
        spec.channels = c.channels;
        spec.encoding = c.encoding;
        test::write_wav(source, test::sine(60.0, 48000, 0.2, 0.5, c.channels), spec);
        const std::string original = read_file(source);
        // The test does not create "out", so polish_sample_file has to make the target's folder
        // itself.
        const fs::path target = dir / "out" / source.filename();
        const Result<Done> polished = polish_sample_file(source, target, params);
        // Stops here on failure, as the checks below read the target back.
        ASSERT_TRUE(polished) << polished.error();
        const auto master = wav_io::read_wav_f32(target);
        ASSERT_TRUE(master.ok()) << master.error();
        EXPECT_EQ(master.value().bit_depth, c.expected_bits);
        EXPECT_EQ(master.value().sample_rate, 48000u);
        EXPECT_EQ(master.value().channels, c.channels);
        // 0.2 s at 48000 Hz is 9600 frames, and samples counts values over all channels, so stereo
        // gives 19200. The chain must neither trim nor pad.
        EXPECT_EQ(master.value().samples.size(), std::size_t{9600} * c.channels);
        EXPECT_EQ(read_file(source), original);
    }
}

TEST(GenreMastering, FailuresWriteNothing) {
    test::TempDir dir;
    const enhancer::EnhancerParams params = get_mastering_dsp_params("trap", "", "Snare");
    // A header without samples.
    const fs::path empty = dir / "empty.wav";
    test::write_wav(empty, {}, test::WavSpec{});
    const Result<Done> silent = polish_sample_file(empty, dir / "a.wav", params);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "Sample is empty");
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    // Not a WAV file.
    const fs::path text = dir / "notes.wav";
    std::ofstream(text) << "hello";
    const auto unreadable = polish_sample_file(text, dir / "b.wav", params);
    ASSERT_FALSE(unreadable);
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the colon is the reader's own reason and is left open; the file is given by name, not by
    // full path.
    EXPECT_EQ(unreadable.error().rfind("Can't read notes.wav: ", 0), 0u) << unreadable.error();
    EXPECT_FALSE(fs::exists(dir / "b.wav"));
    // A write that fails half-way leaves no file under the target's name.
    const fs::path source = dir / "hit.wav";
    test::write_wav(source, test::noise_burst(44100, 0.1, 0.1), test::WavSpec{});
    // Armed only once the source is on disk, so that the write which meets "no space left" is the
    // one for the master.
    inject_staged_file_failure(StagedFileStep::write, ENOSPC);
    const auto full = polish_sample_file(source, dir / "c.wav", params);
    ASSERT_FALSE(full);
    EXPECT_FALSE(fs::exists(dir / "c.wav"));
    // An unfinished file would show up here as a name starting with a dot, beside the target. The
    // listing does not include "." and "..", so those can't trip the check.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path();  // no temporary left
    }
}

}  // namespace
}  // namespace tessaloom::auto_producer
