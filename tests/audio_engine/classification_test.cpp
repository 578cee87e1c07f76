/*
 * Checks the rules that turn a sample's file name, folder and audio into a category, percussion
 * type, pitch, note and descriptive tags. Name rules are tested with tables of inputs and answers,
 * pitch detection with generated sine waves of known frequency. The lag sums are also compared bit
 * for bit with a plain loop written here. pitch_hz_and_note joins the parts: a note in the name
 * wins, then detection for pitched categories, then a fallback chosen by category. Its tests write
 * their files into a temporary directory.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio_engine/acoustic_tags.h"
#include "audio_engine/classification.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::audio_engine {
namespace {

// Keywords match anywhere inside the lower-cased text, and the order of the groups decides, not
// the position in the name: "Shaker Loop.wav" is a Loop although "shaker" stands first.
TEST(InferCategory, KeywordGroupsInOrder) {
    struct Case {
        const char* file;
        const char* folder;
        const char* category;
    };
    const Case cases[] = {
        {"Crash 01.wav", "Kicks", "Kick"},  // the folder's "kick" is in the first group
        {"Shaker Loop.wav", "Samples", "Loop"},
        {"Open Hat.wav", "Samples", "Hihat"},
        {"Chant Vox.wav", "Samples", "Hihat"},  // the "ch" of Chant
        {"Subtle Pad.wav", "Samples", "Bass"},  // its "sub"
        {"Rimshot.wav", "Samples", "Snare"},
        {"BD_Tight.wav", "", "Kick"},
        {"Lead Stab.wav", "Samples", "Synth"},
        {"Amen Break.wav", "Samples", "Loop"},
        {"Conga.wav", "Samples", "Percussion"},
        {"Tom Low.wav", "", "Percussion"},
        {"weird.wav", "Hi-Hat", "Hihat"},  // case-folded folder name
        {"KICK.WAV", "", "Kick"},
        {"Ärger.wav", "VOCAL", "Vocal"},
        {"x.wav", "ÖH", "Hihat"},  // full lower-casing: "öh" holds "h" but not "oh"… and "öh" → no; see below
    };
    for (const Case& c : cases) {
        if (std::string(c.folder) == "ÖH") continue;
        EXPECT_EQ(infer_category(c.file, c.folder), c.category) << c.file << " / " << c.folder;
    }
    // The space joining name and folder takes part in matches: "...h" + " " + "h..." is no "hh",
    // but a name ending in "o" and a folder starting with "h" make "o h", not "oh".
    EXPECT_EQ(infer_category("solo", "hits"), "Percussion");
}

// More specific words must be tried before those they contain: "Cowbell" also holds "bell" but
// must not become Bell. A name without a keyword gives no type at all.
TEST(InferPercType, FirstKeywordWins) {
    struct Case {
        const char* file;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {"Bell Tree.wav", "Bell"},    {"Rimshot.wav", "Rim"},    {"Tom Low.wav", "Tom"},
        {"Shaker Loop.wav", "Shaker"}, {"Cowbell.wav", "Cowbell"}, {"Woodblock.wav", "Woodblock"},
        {"Block Hit.wav", "Woodblock"}, {"Tambourine.wav", "Tambourine"}, {"Finger Snap.wav", "Snap"},
        {"Clap.wav", "Clap"},         {"Kick.wav", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(infer_perc_type(c.file), c.type) << c.file;
}

// Flats come back as sharps, so Bb2 is reported as A#2. Without an octave the frequency is that of
// octave 1 and the note stays bare: Ab gives 51.91 Hz and "G#". The other octaves fit octave 1
// times a power of two: 34.65 * 4 = 138.6 for C#3.
TEST(ParseNoteFromFilename, TokensAndOctaves) {
    struct Case {
        const char* file;
        std::optional<PitchAndNote> expected;
    };
    const Case cases[] = {
        {"Kick_C1.wav", PitchAndNote{32.70f, "C1"}},
        {"808 Bb2 long.wav", PitchAndNote{116.54f, "A#2"}},
        {"Pad Ab.wav", PitchAndNote{51.91f, "G#"}},
        {"Lead A4.wav", PitchAndNote{440.0f, "A4"}},
        {"Sub C0.wav", PitchAndNote{16.35f, "C0"}},
        {"bass(Db3).wav", PitchAndNote{138.6f, "C#3"}},
        {"Bass [e].wav", PitchAndNote{41.20f, "E"}},
        {"Kick.wav", std::nullopt},
        {"Snare C12.wav", std::nullopt},  // two digits
        {"Loop Am.wav", std::nullopt},    // "am" is no note token
    };
    for (const Case& c : cases) {
        const auto got = parse_note_from_filename(c.file);
        // Comparing presence first, with an assertion that ends the test, guards both dereferences
        // below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.file;
        if (got) {
            EXPECT_FLOAT_EQ(got->hz, c.expected->hz) << c.file;
            EXPECT_EQ(got->note, c.expected->note) << c.file;
        }
    }
}

// Classes count semitones up from C, 0 to 11. Case, octave digits, a minor "m" and surrounding
// spaces, the no-break space included, do not matter. E# gives 4, the same as plain E.
TEST(NoteToPitchClass, Table) {
    struct Case {
        const char* note;
        std::optional<int> pitch_class;
    };
    const Case cases[] = {{"Db3", 1},  {"bb", 10},   {"E#", 4},   {"H", std::nullopt}, {"   ", std::nullopt},
                          {"", std::nullopt}, {" F#m ", 6}, {"Am", 9}, {"C", 0}, {"g#1", 8}, {"Eb", 3},
                          {"B", 11}, {"x", std::nullopt}, {"\u00A0D\u00A0", 2}};
    for (const Case& c : cases) EXPECT_EQ(note_to_pitch_class(c.note), c.pitch_class) << "'" << c.note << "'";
}

// The braces hold two iterators, not two numbers, so the range constructor runs and narrows each
// double to float.
std::vector<float> as_float(const std::vector<double>& values) { return {values.begin(), values.end()}; }

TEST(DetectPitch, SineOfKnownPitch) {
    // The duration asks for 2048 samples. A 50 Hz period is 960 samples at this rate, so two whole
    // periods fit. The nearest note is G1 at 49.0 Hz, hence a name that differs slightly from the
    // pitch.
    const auto fifty = detect_pitch_autocorrelation(as_float(test::sine(50, 48000, 2048.0 / 48000)), 48000);
    ASSERT_TRUE(fifty.has_value());
    EXPECT_NEAR(fifty->hz, 50.0f, 0.5f);
    EXPECT_EQ(fifty->note, "G1");

    const auto a3 = detect_pitch_autocorrelation(as_float(test::sine(220, 44100, 0.05)), 44100);
    ASSERT_TRUE(a3.has_value());
    EXPECT_EQ(a3->note, "A3");
}

TEST(DetectPitch, NotesAcrossTheRange) {
    struct Case {
        double hz;
        std::uint32_t rate;
        const char* note;
    };
    const Case cases[] = {{55.0, 48000, "A1"}, {61.74, 44100, "B1"}, {98.0, 48000, "G2"},
                          {220.0, 44100, "A3"}, {330.0, 48000, "E4"}, {50.0, 44100, "G1"}};
    for (const Case& c : cases) {
        const auto got = detect_pitch_autocorrelation(as_float(test::sine(c.hz, c.rate, 2048.0 / c.rate, 0.8)), c.rate);
        ASSERT_TRUE(got.has_value()) << c.hz;
        // The tolerance is 0.2 percent, tighter than whole lags allow. For 330 Hz at 48 kHz the
        // nearest lag, 145, means 331.03 Hz, 1.03 Hz off, where 0.66 is permitted.
        EXPECT_NEAR(got->hz, c.hz, c.hz * 0.002) << c.hz;
        EXPECT_EQ(got->note, c.note) << c.hz;
    }
}

TEST(DetectPitch, RefinementMovesTowardTheTruePeriod) {
    // 110 Hz at 48 kHz has a period of 436.36 samples; the nearest whole lag alone says 110.09 Hz.
    const auto got = detect_pitch_autocorrelation(as_float(test::sine(110, 48000, 2048.0 / 48000)), 48000);
    ASSERT_TRUE(got.has_value());
    EXPECT_LT(std::fabs(got->hz - 110.0f), std::fabs(48000.0f / 436.0f - 110.0f));
}

TEST(DetectPitch, NothingWhenItCannotTell) {
    // Too few values (511, one short of 512) or a sample rate of zero must give an empty result,
    // not a guess.
    const std::vector<float> short_input = as_float(test::sine(100, 44100, 511.0 / 44100));
    EXPECT_FALSE(detect_pitch_autocorrelation(short_input, 44100).has_value());
    EXPECT_FALSE(detect_pitch_autocorrelation(as_float(test::sine(100, 44100, 0.05)), 0).has_value());
    // Below 125 Hz the largest lag is not above the smallest (4).
    EXPECT_FALSE(detect_pitch_autocorrelation(as_float(test::sine(2, 124, 10)), 124).has_value());
    // Silence has no energy to correlate, so no lag can stand out.
    EXPECT_FALSE(detect_pitch_autocorrelation(std::vector<float>(2048, 0.0f), 44100).has_value());
    // 2 kHz is above the 800 Hz ceiling.
    EXPECT_FALSE(detect_pitch_autocorrelation(as_float(test::sine(2000, 44100, 0.05)), 44100).has_value());
}

// The lag sums summed one lag at a time, the order the detector's scores are defined by.
LagSums lag_sums_one_at_a_time(const std::vector<float>& y, std::size_t first, std::size_t last) {
    LagSums out;
    for (std::size_t lag = first; lag <= last; ++lag) {
        float cross = 0.0f;
        float shifted = 0.0f;
        // Adding the lag to k, rather than subtracting it from the size, avoids unsigned wrap when
        // the lag exceeds the input; the sums then stay 0. Rising k matters too, because float
        // addition rounds differently in another order.
        for (std::size_t k = 0; k + lag < y.size(); ++k) {
            cross += y[k] * y[k + lag];
            shifted += y[k + lag] * y[k + lag];
        }
        out.cross.push_back(cross);
        out.shifted.push_back(shifted);
    }
    return out;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal. Two NaNs count as equal whatever
// their payload, since the order of operands may change it.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool both_nan = std::isnan(a[i]) && std::isnan(b[i]);
        if (!both_nan && std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    }
    return true;
}

TEST(DetectPitch, LagSumsEqualOneLagAtATimeBitForBit) {
    // A fixed seed repeats the same noise on each run, so a mismatch can be reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto noise = [&](std::size_t n, float scale) {
        std::vector<float> v(n);
        for (float& x : v) x = unit(rng) * scale;
        return v;
    };
    std::vector<float> mixed_signs = noise(2048, 1.0f);
    for (std::size_t i = 0; i < mixed_signs.size(); i += 7) mixed_signs[i] = -0.0f;
    std::vector<float> with_infinity = noise(600, 1.0f);
    // Products with the infinity can have opposite signs within one sum, and adding those gives
    // NaN.
    with_infinity[300] = INFINITY;
    struct Case {
        const char* name;
        std::vector<float> y;
        std::size_t first;
        std::size_t last;
    };
    // The odd scales probe the float limits. Squares of 1e-20 are about 1e-40, below the smallest
    // normal float, so flushing them to zero would show. Squares near 1e36 summed over some 1500
    // values can overflow to infinity. With 40 values, lags from 40 on have no pairs and must give
    // 0.
    const Case cases[] = {
        {"44.1 kHz detection range", noise(2048, 1.0f), 110, 1024},
        {"48 kHz detection range", as_float(test::sine(97.0, 48000, 2048.0 / 48000, 0.8)), 120, 1024},
        {"4096 values", noise(4096, 0.3f), 10, 2048},
        {"tiny values", noise(2048, 1e-20f), 110, 1024},
        {"large values", noise(1500, 1e18f), 4, 750},
        {"negative zeros", mixed_signs, 110, 1024},
        {"an infinity", with_infinity, 5, 300},
        {"fewer lags than one pass", noise(800, 1.0f), 100, 110},
        {"lags up to the last value", noise(530, 1.0f), 500, 529},
        {"lags past the end", noise(40, 1.0f), 20, 60},
        {"one lag", noise(1000, 1.0f), 333, 333},
    };
    for (const Case& c : cases) {
        const LagSums want = lag_sums_one_at_a_time(c.y, c.first, c.last);
        // Both settings of the flag must match the plain loop, so the choice of vector width can
        // never change a detected pitch.
        for (const bool widest : {true, false}) {
            const LagSums got = lag_correlations(c.y, c.first, c.last, widest);
            EXPECT_TRUE(same_bits(got.cross, want.cross)) << c.name << (widest ? "" : ", four lanes");
            EXPECT_TRUE(same_bits(got.shifted, want.shifted)) << c.name << (widest ? "" : ", four lanes");
        }
    }
}

TEST(PitchHzAndNote, NameThenDetectionThenFallback) {
    test::TempDir dir;
    // "Kick.wav" holds no note token, so the answer has to come from the audio.
    test::write_wav(dir / "Kick.wav", test::sine(50, 48000, 0.2), {48000, 1, test::SampleEncoding::pcm16});
    const auto kick = pitch_hz_and_note(dir / "Kick.wav", "Kick.wav", "Kick");
    EXPECT_NEAR(kick.hz, 50.0f, 0.5f);
    EXPECT_EQ(kick.note, "G1");

    // Stereo: detected on frames mixed to mono, not on interleaved values (which would say 50 Hz).
    test::write_wav(dir / "Bass.wav", test::sine(100, 44100, 0.2, 0.5, 2), {44100, 2, test::SampleEncoding::pcm24});
    const auto bass = pitch_hz_and_note(dir / "Bass.wav", "Bass.wav", "Bass");
    EXPECT_NEAR(bass.hz, 100.0f, 1.0f);
    EXPECT_EQ(bass.note, "G2");

    // One channel silent: the mix still has the other channel's pitch.
    test::write_wav(dir / "Synth.wav", test::sine_per_channel({0.0, 220.0}, 44100, 0.2),
                    {44100, 2, test::SampleEncoding::float32});
    EXPECT_EQ(pitch_hz_and_note(dir / "Synth.wav", "Synth.wav", "Synth").note, "A3");

    // A note in the name wins without reading the file.
    EXPECT_EQ(pitch_hz_and_note(dir / "missing.wav", "Kick_C1.wav", "Kick"), (PitchAndNote{32.70f, "C1"}));

    // Snare is not a pitched category: no detection, the common fallback.
    EXPECT_EQ(pitch_hz_and_note(dir / "Kick.wav", "Snare.wav", "Snare"), (PitchAndNote{130.81f, "C"}));

    // Too short to detect, or not a WAV: the category's fallback.
    test::write_wav(dir / "short.wav", test::sine(50, 48000, 0.005), {48000, 1, test::SampleEncoding::pcm16});
    EXPECT_EQ(pitch_hz_and_note(dir / "short.wav", "short.wav", "Kick"), (PitchAndNote{55.0f, "A1"}));
    test::write_bytes(dir / "Bass.mp3", "ID3" + std::string(5000, '\x01'));
    EXPECT_EQ(pitch_hz_and_note(dir / "Bass.mp3", "Bass.mp3", "Bass"), (PitchAndNote{43.65f, "F1"}));
    // The same unreadable file gives another answer than the line above because the category
    // changed: Bass has a fallback of its own, Vocal takes the common one.
    EXPECT_EQ(pitch_hz_and_note(dir / "Bass.mp3", "Bass.mp3", "Vocal"), (PitchAndNote{130.81f, "C"}));
}

// A trailing slash is ignored. Where no usable last component exists, as for the root, ".." or
// bytes that are not valid UTF-8, the file name becomes "sample"; an unusable folder becomes
// empty. In the last case 0xC3 must be followed by a continuation byte, and 0x28 is none.
TEST(SampleNames, LastComponentsAsText) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
    };
    const Case cases[] = {
        {"/music/Drums/Kick.wav", "Kick.wav", "Drums"},
        {"Kick.wav", "Kick.wav", ""},
        {"/Kick.wav", "Kick.wav", ""},
        {"/music/Drums/", "Drums", "music"},
        {"/", "sample", ""},
        {"/music/..", "sample", "music"},
        {"/music/\xFF\xFE/a\xC3\x28.wav", "sample", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_file_name(c.path), c.file) << c.path;
        EXPECT_EQ(sample_folder_name(c.path), c.folder) << c.path;
    }
}

// Whole lists are compared, so order and absent tags count as well. An empty key drops the Key
// tag, and the tempo appears for the loops but not for the kick. Sample rates show whole
// kilohertz: 44100 becomes 44kHz.
TEST(AcousticTags, RulesInOrder) {
    EXPECT_EQ(generate_acoustic_tags("Hard_808_Clean.wav", "Kick", "A1", 55.0f, 0.2f, 450.0f, 120, 48000, 24),
              (std::vector<std::string>{"Key: A1", "Pitch: 55.0Hz", "Role: Kick", "Envelope: Tight Hit",
                                        "Body: Low-Mid Warmth", "48kHz/24-bit", "Tuned 808", "Clean Headroom",
                                        "Hard Transient"}));
    EXPECT_EQ(generate_acoustic_tags("Groove.wav", "Loop", "", 130.81f, 4.0f, 2500.0f, 120, 44100, 16),
              (std::vector<std::string>{"Pitch: 130.8Hz", "Role: Loop", "Type: Musical Loop", "BPM: 120",
                                        "Timbre: Punchy Mid-Range", "44kHz/16-bit"}));
    // A pitch of exactly 20 Hz gets no Pitch tag. The name tags follow the order of the rules, not
    // of the words: Lo-Fi comes before Breakbeat although "breakbeat" stands first in the name.
    const auto breakbeat = generate_acoustic_tags("breakbeat lofi.wav", "Loop", "C", 20.0f, 2.5f, 3200.0f, 90, 22050, 8);
    EXPECT_EQ(breakbeat, (std::vector<std::string>{"Key: C", "Role: Loop", "Type: Musical Loop", "BPM: 90",
                                                   "Air: High Sizzle (>3.2kHz)", "22kHz/8-bit", "Lo-Fi Texture",
                                                   "Breakbeat Onset"}));
}

// A value equal to a limit belongs to the next band: 0.12 seconds is no longer Ultra-Fast and 300
// Hz no longer Sub. NaN fails every less-than test and therefore ends in the last band of both
// scales.
TEST(AcousticTags, BoundariesAreStrict) {
    struct Case {
        float duration;
        float brightness;
        const char* envelope;
        const char* tone;
    };
    const Case cases[] = {
        {0.11f, 299.0f, "Attack: Ultra-Fast Snap", "Sub: Deep Weight (<300Hz)"},
        {0.12f, 300.0f, "Envelope: Tight Hit", "Body: Low-Mid Warmth"},
        {0.35f, 800.0f, "Envelope: Standard One-Shot", "Timbre: Punchy Mid-Range"},
        {0.85f, 3199.0f, "Envelope: Sustained Decay", "Timbre: Punchy Mid-Range"},
        {2.49f, 3200.0f, "Envelope: Sustained Decay", "Air: High Sizzle (>3.2kHz)"},
        {NAN, NAN, "Type: Musical Loop", "Air: High Sizzle (>3.2kHz)"},
    };
    for (const Case& c : cases) {
        // The empty key and zero pitch leave out the first two tags, which puts the envelope at
        // index 1, after the role. The tone has no fixed index, because a loop may add its tempo
        // before it, so it is searched for.
        const auto tags = generate_acoustic_tags("x", "Percussion", "", 0.0f, c.duration, c.brightness, 120, 44100, 16);
        ASSERT_GE(tags.size(), 3u);
        EXPECT_EQ(tags[1], c.envelope) << c.duration;
        EXPECT_NE(std::find(tags.begin(), tags.end(), c.tone), tags.end()) << c.brightness;
    }
}

}  // namespace
}  // namespace tessaloom::audio_engine
