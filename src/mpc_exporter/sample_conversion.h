#pragma once
// Placing one sample in a kit's sample folder. The MPC plays 44.1 and 48 kHz integer WAV files:
// sources that already are 16- or 24-bit integer PCM at those rates are copied byte for byte;
// other WAV files are converted (linear-interpolation resampling, 16-bit or 24-bit PCM); files
// that do not decode as WAV (AIFF, MP3, FLAC) are copied unchanged. With a length limit,
// one-shots are cut to the limit (or trimmed to their onset) with short fades.
//
// Every write replaces the destination through a temporary file, so a failure never leaves
// half a sample, and the source is never written unless it is the destination itself.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace tessaloom::mpc {

struct SamplePlacement {
    float duration = 0.0f;   // seconds after placement; 0 when the file does not decode as WAV
    bool truncated = false;  // the sample was cut
};

// `max_duration` nothing (or 0.05 s and less) never cuts. Fails only when the source cannot be
// copied ("Sample file not found: {}" when it is the destination itself and missing).
Result<SamplePlacement> copy_or_truncate_sample_to_track_data(const std::filesystem::path& source,
                                                               const std::filesystem::path& destination,
                                                               std::optional<float> max_duration, bool trim_onset);

// Linear interpolation from `source_rate` to `target_rate`; a copy when the rates are equal or
// the buffer holds at most one frame. Samples after the last whole frame are not used.
std::vector<float> resample_interleaved_f32(std::span<const float> samples, std::uint16_t channels,
                                            std::uint32_t source_rate, std::uint32_t target_rate);

// Two paths name the same file: equal component by component, or the same file on disk (a
// link, a hard link). False when either cannot be looked at and the texts differ.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tessaloom::mpc
