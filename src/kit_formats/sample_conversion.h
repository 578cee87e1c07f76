#pragma once
// One sound of a portable kit export, brought into the one form every destination gets:
// 44,100 Hz signed 16-bit PCM, as WAV (the source's channel count) or mono AIFF.
//
// Steps, in the order the export runs them: `decode` (WAV through the sample library's reader,
// 16-bit PCM AIFF through the parser here), `check_content`, the export's own duration limits,
// `convert` (windowed-sinc resampling and quantising), then `write_wav` or `write_aiff`.
//
// Plain functions without shared state; safe on any thread. Each sound is held in memory whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tessaloom::kit_formats {

inline constexpr std::uint32_t output_rate = 44'100;
inline constexpr std::uint64_t max_source_file_bytes = 67'108'864;  // 64 MiB per sound
inline constexpr std::uint32_t min_source_rate = 8'000;
inline constexpr std::uint32_t max_source_rate = 192'000;

// Interleaved 32-bit float samples, nominally -1..1, of 1 or 2 channels.
struct DecodedSound {
    std::vector<float> samples;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;

    std::uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
    // frames / rate in 64-bit floating point.
    double duration_seconds() const;
};

// Interleaved signed 16-bit samples at 44,100 Hz.
struct ConvertedSound {
    std::vector<std::int16_t> samples;
    std::uint16_t channels = 0;

    std::uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Reads a WAV or 16-bit PCM AIFF file (chosen by the extension alone). Every failure message
// starts with the file name, a colon and a blank.
Result<DecodedSound> decode(const std::filesystem::path& source);

// Fails with "Audio is empty, incomplete, or contains invalid values." for a sound without
// samples, with a partial frame, or with an infinite or NaN sample.
Result<Done> check_content(const DecodedSound& sound);

// Resamples to 44,100 Hz (mixing to mono when asked) and quantises to 16 bits. Never fails; a
// non-finite sample (which `check_content` refuses first) is written as 0.
ConvertedSound convert(const DecodedSound& sound, bool mono);

// Canonical 44-byte-header PCM WAV. The failure text is the system's (or a size refusal).
Result<Done> write_wav(const std::filesystem::path& path, const ConvertedSound& sound);
// Mono 16-bit 44,100 Hz AIFF, assembled in memory and written in one go.
Result<Done> write_aiff(const std::filesystem::path& path, const ConvertedSound& sound);

// ---- Exposed for tests ----

// The bytes `write_wav` / `write_aiff` put in the file.
Result<std::string> wav_file_bytes(const ConvertedSound& sound);
Result<std::string> aiff_file_bytes(const ConvertedSound& sound);

// Parses a whole AIFF file held in memory (no file-name prefix on failures).
Result<DecodedSound> parse_aiff(std::string_view bytes);

// clamp(value, -1, 1) × 32767, rounded half away from zero; NaN gives 0.
std::int16_t quantise(double value);

}  // namespace tessaloom::kit_formats
