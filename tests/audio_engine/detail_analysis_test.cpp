/*
 * Writes audio files with known content into a temporary folder, runs analyze_audio_detail on them
 * and compares the returned AudioDetail with figures worked out by hand. Some fields follow the
 * header or the decoded samples, such as duration, peak, RMS and the 64-bucket waveform. Others,
 * such as brightness and band energy, follow the category taken from the file name, so the names
 * chosen here are part of the test input. Missing, non-WAV, empty and truncated input covers the
 * edge cases, and the last test follows a record on into its JSON form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio_engine/detail_analysis.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::audio_engine {
namespace {

using test::SampleEncoding;

// About −12.04 dB, the RMS expected when there are no samples to measure. It is computed in float
// because the tests compare it with EXPECT_EQ, which a rounded literal could fail.
const float fallback_rms = 20.0f * std::log10(0.25f);

class DetailAnalysis : public ::testing::Test {
protected:
    // Declared before dir, since members are initialised in declaration order and dir is built
    // from temp.path().
    test::TempDir temp;
    // A fixed folder name, so that no keyword in a random temporary name changes the category.
    std::filesystem::path dir = temp.path() / "Samples";
    std::string at(const char* name) const { return (dir / name).string(); }
};

TEST_F(DetailAnalysis, MissingFileGetsTheFallbackRecord) {
    const AudioDetail d = analyze_audio_detail(at("nothing.wav"));
    EXPECT_EQ(d.file_size_bytes, 0u);
    EXPECT_EQ(d.sample_rate, 44100u);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.bit_depth, 16);
    EXPECT_EQ(d.duration, 0.5f);
    EXPECT_EQ(d.waveform, fallback_envelope());
    EXPECT_EQ(d.filename, "nothing.wav");
    EXPECT_EQ(d.filepath, at("nothing.wav"));
}

TEST_F(DetailAnalysis, NonWavFileKeepsItsRealSize) {
    test::write_bytes(dir / "Loop.mp3", "ID3" + std::string(997, '\x11'));
    const AudioDetail d = analyze_audio_detail(at("Loop.mp3"));
    EXPECT_EQ(d.file_size_bytes, 1000u);
    EXPECT_EQ(d.sample_rate, 44100u);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.bit_depth, 16);
    EXPECT_EQ(d.duration, 0.5f);
    EXPECT_EQ(d.analyzed_seconds, 0.5f);
    EXPECT_EQ(d.peak_db, -60.0f);
    EXPECT_EQ(d.rms_db, fallback_rms);
    // Peak minus RMS would be about −48 dB here (−60 against −12.04), yet the record must show 0.
    EXPECT_EQ(d.crest_db, 0.0f);
    EXPECT_EQ(d.punch, 0.2f);
    EXPECT_EQ(d.decay_ms, 300.0f);
    EXPECT_EQ(d.stereo_width, 0.85f);
    const std::vector<float> curve = d.waveform;
    ASSERT_EQ(curve.size(), 64u);
    EXPECT_EQ(curve[0], 0.95f);
    EXPECT_NEAR(curve[16], 0.3219f, 0.0001f);
    EXPECT_NEAR(curve[32], 0.1015f, 0.0001f);
    for (std::size_t i = 42; i < 64; ++i) EXPECT_EQ(curve[i], 0.05f) << i;
}

TEST_F(DetailAnalysis, EmptyDataChunk) {
    test::write_wav(dir / "empty.wav", {}, {44100, 1, SampleEncoding::pcm16});
    const AudioDetail d = analyze_audio_detail(at("empty.wav"));
    EXPECT_EQ(d.duration, 0.0f);
    EXPECT_EQ(d.decay_ms, 30.0f);
    EXPECT_EQ(d.peak_db, -60.0f);
    // With no samples the RMS takes the fallback value, unlike DigitalSilence, where real zero
    // samples give −60.
    EXPECT_EQ(d.rms_db, fallback_rms);
    EXPECT_EQ(d.punch, 0.2f);
    EXPECT_EQ(d.waveform, std::vector<float>(64, 0.0f));
    EXPECT_EQ(d.stereo_width, 0.0f);
}

TEST_F(DetailAnalysis, TenSamplesFillTheFirstTenBuckets) {
    const std::vector<double> values = {0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8, 0.9, -0.95};
    test::write_wav(dir / "ten.wav", values, {44100, 1, SampleEncoding::float32});
    const AudioDetail d = analyze_audio_detail(at("ten.wav"));
    // Ten samples cannot fill 64 buckets, so sample i lands alone in bucket i as an absolute
    // value: −0.95 becomes 0.95 in bucket 9. Float32 encoding avoids PCM rounding, which
    // EXPECT_FLOAT_EQ would reject.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(d.waveform[i], std::fabs(static_cast<float>(values[i])));
    for (std::size_t i = 10; i < 64; ++i) EXPECT_EQ(d.waveform[i], 0.0f);
}

TEST_F(DetailAnalysis, DigitalSilence) {
    test::write_wav(dir / "silence.wav", test::silence(44100, 0.5), {44100, 1, SampleEncoding::pcm16});
    const AudioDetail d = analyze_audio_detail(at("silence.wav"));
    EXPECT_EQ(d.peak_db, -60.0f);
    EXPECT_EQ(d.rms_db, -60.0f);
    EXPECT_EQ(d.crest_db, 0.0f);
    EXPECT_EQ(d.punch, 0.2f);
}

TEST_F(DetailAnalysis, FloatAboveFullScaleIsHeldAtTheTop) {
    // Left alone, 1.5 would read 20·log10(1.5), about +3.52 dB. Held at 1.0 it gives exactly 0 dB
    // for peak and RMS alike.
    test::write_wav(dir / "hot.wav", std::vector<double>(640, 1.5), {44100, 1, SampleEncoding::float32});
    const AudioDetail d = analyze_audio_detail(at("hot.wav"));
    EXPECT_EQ(d.peak_db, 0.0f);
    EXPECT_EQ(d.rms_db, 0.0f);
    EXPECT_EQ(d.waveform, std::vector<float>(64, 1.0f));
}

TEST_F(DetailAnalysis, LevelsAndDerivedFigures) {
    // A 0.5 full-scale square wave, stereo 16-bit: peak −6.02 dB, RMS −6.02 dB.
    std::vector<double> square(2 * 4800);
    // i / 2 is the frame, so both channels get the same value, and the sign flips after 50 frames:
    // values 0 to 99 are 0.5, values 100 to 199 are −0.5. The 4800 frames last 0.1 s at 48 kHz.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 2 / 50) % 2 == 0 ? 0.5 : -0.5;
    test::write_wav(dir / "Kick square.wav", square, {48000, 2, SampleEncoding::pcm16});
    const AudioDetail d = analyze_audio_detail(at("Kick square.wav"));
    EXPECT_EQ(d.category_heuristic, "Kick");
    EXPECT_NEAR(d.peak_db, -6.0206f, 0.001f);
    EXPECT_NEAR(d.rms_db, -6.0206f, 0.001f);
    EXPECT_FLOAT_EQ(d.duration, 0.1f);
    EXPECT_FLOAT_EQ(d.decay_ms, 60.0f);
    EXPECT_EQ(d.punch, 0.2f);
    EXPECT_EQ(d.stereo_width, 0.85f);
    // This comes from the kick profile, not the signal: the silent kick in DurationCapsAndProfiles
    // must give the same 450.
    EXPECT_EQ(d.brightness_hz, 450.0f);
    EXPECT_EQ(d.rolloff_hz, 675.0f);
    EXPECT_EQ(d.band_energy[0].band, "Sub");
    EXPECT_EQ(d.band_energy[0].pct, 45.0f);
    EXPECT_EQ(d.attack_ms, 2.4f);
    EXPECT_EQ(d.bpm, 120u);
    for (float v : d.waveform) EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(DetailAnalysis, DurationCapsAndProfiles) {
    test::write_wav(dir / "kick long.wav", test::silence(1000, 45), {1000, 1, SampleEncoding::pcm8});
    test::write_wav(dir / "Snare 12.wav", test::silence(1000, 12), {1000, 1, SampleEncoding::pcm8});
    const AudioDetail long_file = analyze_audio_detail(at("kick long.wav"));
    EXPECT_EQ(long_file.analyzed_seconds, 30.0f);
    EXPECT_EQ(long_file.decay_ms, 1500.0f);
    // The category is "Kick" (inferred), so the kick profile applies.
    EXPECT_EQ(long_file.brightness_hz, 450.0f);
    const AudioDetail twelve = analyze_audio_detail(at("Snare 12.wav"));
    EXPECT_EQ(twelve.analyzed_seconds, 12.0f);
    EXPECT_EQ(twelve.brightness_hz, 2800.0f);
}

TEST_F(DetailAnalysis, SampleRateZeroGivesZeroDuration) {
    test::FmtFields f;
    // Both rates are zero, so neither can serve as a divisor; the duration must come out as 0, not
    // infinity.
    f.sample_rate = 0;
    f.byte_rate = 0;
    test::write_bytes(dir / "zero.wav", test::WavBuilder{}.fmt(f).data(std::string(200, '\x10')).build());
    const AudioDetail d = analyze_audio_detail(at("zero.wav"));
    EXPECT_EQ(d.sample_rate, 0u);
    EXPECT_EQ(d.duration, 0.0f);
    EXPECT_EQ(d.decay_ms, 30.0f);
}

TEST_F(DetailAnalysis, TruncatedDataKeepsHeaderDurationAndSpreadsTheEnvelopeOverWhatDecoded) {
    // The header states 6400 samples; 640 are present. Duration follows the header; the envelope
    // buckets cover the 640 samples that decoded (10 per bucket).
    std::vector<double> ramp(640);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i) / 1000.0;
    test::write_bytes(dir / "cut.wav", test::WavBuilder{}
                                           .fmt(test::fmt_for(SampleEncoding::float32, 1, 6400))
                                           .data(test::encode_samples(ramp, SampleEncoding::float32), 6400 * 4)
                                           .build());
    const AudioDetail d = analyze_audio_detail(at("cut.wav"));
    EXPECT_FLOAT_EQ(d.duration, 1.0f);
    // The samples rise steadily, so a bucket's peak is its last sample: bucket 0 covers samples 0
    // to 9 and gives 0.009, bucket 63 gives 0.639. Spread over the declared 6400, the samples
    // would all fall in the first seven buckets.
    for (std::size_t i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(d.waveform[i], static_cast<float>((i * 10 + 9) / 1000.0)) << i;
}

TEST_F(DetailAnalysis, RmsOfLongFilesDoesNotStall) {
    // 20 million samples of ±0.5: a single-precision running sum of squares would stop growing
    // at 2^22 and read about −6.8 dB.
    const std::size_t count = 20'000'000;
    std::string data(count, '\0');
    // Unsigned 8-bit PCM is centred on 128, so 192 and 64 decode to +0.5 and −0.5.
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>(i % 2 == 0 ? 128 + 64 : 128 - 64);
    test::write_bytes(dir / "long.wav", test::WavBuilder{}.fmt(test::fmt_for(SampleEncoding::pcm8, 1, 8000)).data(data).build());
    const AudioDetail d = analyze_audio_detail(at("long.wav"));
    EXPECT_NEAR(d.rms_db, -6.0206f, 0.001f);
}

TEST_F(DetailAnalysis, RecordIsWrittenWithEveryKeyInOrder) {
    test::write_wav(dir / "Clap.wav", test::noise_burst(44100, 0.2, 0.05), {44100, 1, SampleEncoding::pcm16});
    const Json json = records::encode(analyze_audio_detail(at("Clap.wav")));
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "filepath", "filename", "file_size_bytes", "sample_rate", "channels", "bit_depth", "duration",
                        "analyzed_seconds", "peak_db", "rms_db", "crest_db", "attack_ms", "decay_ms", "punch",
                        "brightness_hz", "rolloff_hz", "bandwidth_hz", "flatness", "zero_crossing_rate",
                        "band_energy", "pitch_hz", "note", "bpm", "stereo_width", "category_heuristic", "perc_type",
                        "waveform"}));
    // The float is widened, so the JSON holds 2.4000000953674316; a comparison with the double 2.4
    // would fail.
    EXPECT_EQ(json.at("attack_ms").get<double>(), static_cast<double>(2.4f));
    EXPECT_EQ(json.at("perc_type"), "Clap");
    EXPECT_EQ(json.at("stereo_width").get<double>(), 0.0);
    EXPECT_EQ(json.at("band_energy").size(), 6u);
    EXPECT_EQ(json.at("band_energy")[5].dump(), R"({"band":"Air","range":"6k-20k Hz","pct":5.0})");  // "clap" makes a Snare
}

}  // namespace
}  // namespace tessaloom::audio_engine
