#include "audio_engine/detail_analysis.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio_engine/classification.h"
#include "base/unicode_text.h"
#include "wav_io/wav_io.h"

namespace tessaloom::audio_engine {

namespace {

// Level figures follow float semantics where a NaN sample is ignored by max/min rather than
// poisoning the result: std::fmax/std::fmin, never std::max on floats.
struct Profile {
    float sub, low, low_mid, mid, high, air, brightness;
};

constexpr Profile kick_profile{45, 35, 10, 6, 3, 1, 450};
constexpr Profile snare_profile{5, 20, 25, 30, 15, 5, 2800};
constexpr Profile hihat_profile{0, 2, 8, 20, 45, 25, 6800};
constexpr Profile other_profile{10, 20, 20, 25, 15, 10, 2400};

const Profile& profile_for(std::string_view category) {
    // Exact, case-sensitive: "kick" takes the profile for other categories.
    if (category == "Kick") return kick_profile;
    if (category == "Snare") return snare_profile;
    if (category == "Hihat") return hihat_profile;
    return other_profile;
}

std::uint64_t file_size_of(const std::string& path) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return 0;  // follows links
    return static_cast<std::uint64_t>(info.st_size);
}

float fallback_rms_db() { return 20.0f * std::log10(0.25f); }

constexpr std::size_t block_samples = 65536;

struct Levels {
    std::uint64_t decoded = 0;
    float peak = 0.0f;
    double sum_of_squares = 0.0;
    std::vector<float> envelope = std::vector<float>(envelope_points, 0.0f);
};

// Streams every sample once. The envelope buckets are laid out for `expected` decoded samples
// (chunk = max(expected div 64, 1)); bucket i covers decoded samples [i·chunk, (i+1)·chunk).
Levels measure(wav_io::WavReader& reader, std::uint64_t expected) {
    Levels levels;
    const std::uint64_t chunk = std::max<std::uint64_t>(expected / envelope_points, 1);
    std::vector<float> block(block_samples);
    while (reader.samples_left() > 0) {
        const wav_io::SampleBlock got = reader.read_normalized(block);
        for (std::size_t i = 0; i < got.decoded; ++i) {
            const float s = block[i];
            const float magnitude = std::fabs(s);
            levels.peak = std::fmax(levels.peak, magnitude);
            const float square = s * s;
            levels.sum_of_squares += static_cast<double>(square);
            const std::uint64_t bucket = (levels.decoded + i) / chunk;
            if (bucket < envelope_points)
                levels.envelope[bucket] = std::fmax(levels.envelope[bucket], std::fmin(magnitude, 1.0f));
        }
        levels.decoded += got.decoded;
        if (got.consumed == 0) break;
    }
    return levels;
}

}  // namespace

std::vector<float> fallback_envelope() {
    std::vector<float> curve(envelope_points);
    for (std::size_t i = 0; i < envelope_points; ++i) {
        const float t = static_cast<float>(i) / 64.0f;
        const float value = std::exp(-4.0f * t) * (1.0f - 0.5f * t);
        curve[i] = std::clamp(value, 0.05f, 0.95f);
    }
    return curve;
}

AudioDetail analyze_audio_detail(std::string_view path_text) {
    const std::string path_string(path_text);
    const std::filesystem::path path(path_string);

    AudioDetail detail;
    detail.filepath = unicode::to_valid_utf8(path_text);
    detail.filename = sample_file_name(path);
    const std::string folder = sample_folder_name(path);
    detail.category_heuristic = infer_category(detail.filename, folder);
    detail.perc_type = infer_perc_type(detail.filename);
    detail.file_size_bytes = file_size_of(path_string);

    std::vector<float> envelope(envelope_points, 0.0f);
    auto reader = wav_io::open(path);
    if (!reader) {
        detail.sample_rate = 44100;
        detail.channels = 2;
        detail.bit_depth = 16;
        detail.duration = 0.5f;
        detail.peak_db = -60.0f;
        detail.rms_db = fallback_rms_db();
        envelope = fallback_envelope();
    } else {
        const wav_io::WavFormat format = reader->format();
        detail.sample_rate = format.sample_rate;
        detail.channels = format.channels;
        detail.bit_depth = format.bits_per_sample;
        // A header with sample rate 0 gives a duration of 0, not infinity.
        detail.duration = format.sample_rate == 0
                              ? 0.0f
                              : static_cast<float>(reader->frames()) / static_cast<float>(format.sample_rate);

        const std::uint64_t stated = reader->len();
        Levels levels = measure(reader.value(), stated);
        if (levels.decoded != stated && levels.decoded > 0) {
            // Some samples failed (a data chunk that runs past the end of the file): the buckets
            // belong to the samples that decoded, so lay them out again for that count.
            if (auto again = wav_io::open(path)) levels.envelope = measure(again.value(), levels.decoded).envelope;
        }
        if (levels.decoded == 0) {
            detail.peak_db = -60.0f;
            detail.rms_db = fallback_rms_db();
        } else {
            const float peak = std::fmax(levels.peak, 0.001f);
            detail.peak_db = 20.0f * std::log10(peak);
            // The sum of squares is kept in double: a single-precision running sum stops growing
            // after about 2^24 terms and under-reads the RMS of long files by several dB.
            const float mean_square = static_cast<float>(levels.sum_of_squares / static_cast<double>(levels.decoded));
            const float rms = std::sqrt(mean_square);
            detail.rms_db = 20.0f * std::log10(std::fmax(rms, 0.0001f));
            envelope = std::move(levels.envelope);
        }
    }
    detail.peak_db = std::clamp(detail.peak_db, -60.0f, 0.0f);
    detail.rms_db = std::clamp(detail.rms_db, -60.0f, 0.0f);

    const Profile& profile = profile_for(detail.category_heuristic);
    detail.brightness_hz = profile.brightness;
    detail.band_energy = {
        {"Sub", "20-60 Hz", profile.sub},         {"Low", "60-250 Hz", profile.low},
        {"Low-Mid", "250-500 Hz", profile.low_mid}, {"Mid", "500-2k Hz", profile.mid},
        {"High", "2k-6k Hz", profile.high},       {"Air", "6k-20k Hz", profile.air},
    };

    const PitchAndNote pitch = pitch_hz_and_note(path, detail.filename, detail.category_heuristic);
    detail.pitch_hz = pitch.hz;
    detail.note = pitch.note;

    detail.crest_db = std::fmax(detail.peak_db - detail.rms_db, 0.0f);
    detail.analyzed_seconds = std::fmin(detail.duration, 30.0f);
    detail.decay_ms = std::clamp(detail.duration * 600.0f, 30.0f, 1500.0f);
    detail.punch = std::clamp(detail.crest_db / 20.0f, 0.2f, 0.95f);
    detail.rolloff_hz = 1.5f * detail.brightness_hz;
    detail.stereo_width = detail.channels >= 2 ? 0.85f : 0.0f;
    detail.attack_ms = 2.4f;
    detail.bandwidth_hz = 18000.0f;
    detail.flatness = 0.22f;
    detail.zero_crossing_rate = 0.08f;
    detail.bpm = 120;
    detail.waveform = std::move(envelope);
    return detail;
}

}  // namespace tessaloom::audio_engine
