#pragma once
// Read-only measurements of a sample: levels, a coarse eight-band spectrum, the mud frequency
// and an instrument guess (SampleMetrics), and the data of the waveform inspector (WaveformData).
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {

struct SampleMetrics {
    float peak_db = -96.0f;
    float true_peak_db = -96.0f;  // peak_db + 0.3: a fixed margin, no oversampling
    float rms_db = -96.0f;
    float centroid_hz = 0.0f;
    float dc_offset = 0.0f;
    std::uint32_t sample_rate = 0;
    std::uint16_t bit_depth = 0;
    std::uint16_t channels = 0;
    float duration_sec = 0.0f;
    std::vector<float> spectrum_8bands = std::vector<float>(8, 0.0f);
    float detected_mud_hz = 300.0f;
    std::string instrument = "Unknown";

    static auto fields() {
        using Self = SampleMetrics;
        return records::record<Self>(
            "SampleMetrics",
            records::field("peak_db", &Self::peak_db),
            records::field("true_peak_db", &Self::true_peak_db),
            records::field("rms_db", &Self::rms_db),
            records::field("centroid_hz", &Self::centroid_hz),
            records::field("dc_offset", &Self::dc_offset),
            records::field("sample_rate", &Self::sample_rate),
            records::field("bit_depth", &Self::bit_depth),
            records::field("channels", &Self::channels),
            records::field("duration_sec", &Self::duration_sec),
            records::field("spectrum_8bands", &Self::spectrum_8bands),
            records::field("detected_mud_hz", &Self::detected_mud_hz),
            records::field("instrument", &Self::instrument));
    }
};

struct WaveformData {
    std::vector<float> points;      // peak outline, 0..1
    std::vector<float> transients;  // marker positions as fractions of the length, ascending
    float duration_sec = 0.0f;
    float peak_db = -96.0f;
    float rms_db = -96.0f;
    float detected_mud_hz = 300.0f;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;

    static auto fields() {
        using Self = WaveformData;
        return records::record<Self>(
            "WaveformData",
            records::field("points", &Self::points),
            records::field("transients", &Self::transients),
            records::field("duration_sec", &Self::duration_sec),
            records::field("peak_db", &Self::peak_db),
            records::field("rms_db", &Self::rms_db),
            records::field("detected_mud_hz", &Self::detected_mud_hz),
            records::field("sample_rate", &Self::sample_rate),
            records::field("channels", &Self::channels));
    }
};

struct SpectrumBand {
    float low_hz;
    float high_hz;
    float centre_hz;
};

// The eight bands of spectrum_8bands; their centres weight the centroid.
const std::array<SpectrumBand, 8>& spectrum_bands();

// Measures an interleaved buffer (all channels together). Never fails.
SampleMetrics analyze_pcm(std::span<const float> interleaved, std::uint32_t sample_rate,
                          std::uint16_t bit_depth, std::uint16_t channels);

wav_io::PcmTotals pcm_totals(std::span<const float> samples);

// Waits until `samples_done` (published with release and notify_all) reaches at least `end`;
// returns the count it saw.
std::size_t wait_for_samples(const std::atomic<std::size_t>& samples_done, std::size_t end);

// pcm_totals of samples that another thread is still finishing: each sample is added once
// `samples_done` (the number of final samples from the start, published with release and
// notify_all) has passed it. Returns once every sample is added.
wav_io::PcmTotals pcm_totals_following(std::span<const float> samples, const std::atomic<std::size_t>& samples_done);

// analyze_pcm in two parts, for callers that gather the totals elsewhere: everything but the
// levels from the samples, then the levels (peak, true peak, RMS, DC offset) from the totals of
// the same `sample_count` samples. analyze_pcm is exactly the two together.
SampleMetrics analyze_pcm_without_levels(std::span<const float> interleaved, std::uint32_t sample_rate,
                                         std::uint16_t bit_depth, std::uint16_t channels);
void set_levels(SampleMetrics& metrics, const wav_io::PcmTotals& totals, std::size_t sample_count);

// The instrument rules on normalised bands, centroid and duration (first match wins).
std::string guess_instrument(std::span<const float> bands, float centroid_hz, float duration_sec);

// Reads a WAV file and prepares the waveform outline (points limited to 50..1000), transient
// markers and main levels. Fails with the reader's message or "Audio file is empty".
Result<WaveformData> get_waveform_data(const std::filesystem::path& path,
                                        std::uint64_t wanted_points);

// The waveform of samples already in memory (the part of get_waveform_data after the read).
WaveformData waveform_from_samples(std::span<const float> interleaved, std::uint32_t sample_rate,
                                   std::uint16_t bit_depth, std::uint16_t channels,
                                   std::uint64_t wanted_points);

}  // namespace tessaloom::enhancer
