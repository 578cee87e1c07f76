#pragma once
// Detailed analysis of one sample file for the detail scanner and the loop and duplicate tools:
// what the file system and the WAV header say, level figures and a 64-point peak envelope
// measured from the decoded samples, the name-based classification, and descriptive figures from
// fixed per-category profiles.
//
// A plain function without shared state; any number may run at once. It reads the file in
// blocks, so memory stays bounded whatever the file's length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom::audio_engine {

struct BandEnergy {
    std::string band;
    std::string range;
    float pct = 0.0f;

    static auto fields() {
        using Self = BandEnergy;
        return records::record<Self>("BandEnergy", records::field("band", &Self::band),
                                     records::field("range", &Self::range), records::field("pct", &Self::pct));
    }
};

struct AudioDetail {
    std::string filepath;
    std::string filename;
    std::uint64_t file_size_bytes = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bit_depth = 0;
    float duration = 0.0f;
    float analyzed_seconds = 0.0f;
    float peak_db = 0.0f;
    float rms_db = 0.0f;
    float crest_db = 0.0f;
    float attack_ms = 0.0f;
    float decay_ms = 0.0f;
    float punch = 0.0f;
    float brightness_hz = 0.0f;
    float rolloff_hz = 0.0f;
    float bandwidth_hz = 0.0f;
    float flatness = 0.0f;
    float zero_crossing_rate = 0.0f;
    std::vector<BandEnergy> band_energy;
    float pitch_hz = 0.0f;
    std::string note;
    std::uint32_t bpm = 0;
    std::optional<float> stereo_width;
    std::string category_heuristic;
    std::optional<std::string> perc_type;
    std::vector<float> waveform;

    // Every key is always written; the two optional fields as null when empty.
    static auto fields() {
        using Self = AudioDetail;
        return records::record<Self>(
            "AudioDetail", records::field("filepath", &Self::filepath), records::field("filename", &Self::filename),
            records::field("file_size_bytes", &Self::file_size_bytes),
            records::field("sample_rate", &Self::sample_rate), records::field("channels", &Self::channels),
            records::field("bit_depth", &Self::bit_depth), records::field("duration", &Self::duration),
            records::field("analyzed_seconds", &Self::analyzed_seconds), records::field("peak_db", &Self::peak_db),
            records::field("rms_db", &Self::rms_db), records::field("crest_db", &Self::crest_db),
            records::field("attack_ms", &Self::attack_ms), records::field("decay_ms", &Self::decay_ms),
            records::field("punch", &Self::punch), records::field("brightness_hz", &Self::brightness_hz),
            records::field("rolloff_hz", &Self::rolloff_hz), records::field("bandwidth_hz", &Self::bandwidth_hz),
            records::field("flatness", &Self::flatness),
            records::field("zero_crossing_rate", &Self::zero_crossing_rate),
            records::field("band_energy", &Self::band_energy), records::field("pitch_hz", &Self::pitch_hz),
            records::field("note", &Self::note), records::field("bpm", &Self::bpm),
            records::optional_field("stereo_width", &Self::stereo_width),
            records::field("category_heuristic", &Self::category_heuristic),
            records::optional_field("perc_type", &Self::perc_type), records::field("waveform", &Self::waveform));
    }
};

inline constexpr std::size_t envelope_points = 64;

// Never fails: a file that is missing or does not open as WAV gets a complete record of fallback
// values. `path` is used as given (no cleaning).
AudioDetail analyze_audio_detail(std::string_view path);

// The envelope shown for a file that does not open as WAV: e^(−4t)·(1 − t/2), t = i/64, held to
// [0.05, 0.95].
std::vector<float> fallback_envelope();

}  // namespace tessaloom::audio_engine
