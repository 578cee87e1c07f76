#pragma once
// Sample files as 32-bit floats: every sample the enhancer polishes is read this way and every
// result written as integer PCM WAV. Also used by kit sample conversion and quick-build mastering.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "files/staged_file.h"

namespace tessaloom::wav_io {

// What the levels of the enhancer's analyze_pcm need from every sample: the largest magnitude and the sums of
// the samples and of their squares, added in double precision in buffer order. The sums make a
// chain of dependent additions, so a pass of their own costs several cycles per sample; callers
// that walk the samples in order anyway (the chain, the WAV writer) gather them on the way.
struct PcmTotals {
    float peak = 0.0f;
    double sum = 0.0;
    double sum_of_squares = 0.0;

    void add(float x) {
        // As std::max(peak, |x|): a NaN sample leaves the peak as it is.
        const float magnitude = std::fabs(x);
        peak = peak < magnitude ? magnitude : peak;
        sum += x;
        sum_of_squares += static_cast<double>(x) * static_cast<double>(x);
    }
};

// Interleaved samples, nominally -1..1, with the format of the file they came from.
struct PcmAudio {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
    std::uint16_t bit_depth = 0;
    std::uint16_t channels = 0;
};

// Reads any WAV the sample library can open (also files whose header it rebuilds). Integer
// samples are scaled by 2^(bits-1); float samples are taken as they are. Failure message:
// "Can't read {file name}: {description}"; for a FLAC or AIFF file the description is
// flac_aiff_refusal_text.
inline constexpr std::string_view flac_aiff_refusal_text = "FLAC/AIFF files can't be polished yet: convert to WAV";
Result<PcmAudio> read_wav_f32(const std::filesystem::path& path);

// For a buffer that another thread is still finishing from front to back: called with n, returns
// once the first n samples are final. The writer calls it before encoding any sample.
using SamplesReady = std::function<void(std::size_t)>;

// Writes 24-bit PCM when the source had more than 23 bits, otherwise 16-bit PCM with
// deterministic triangular dither, so the same buffer always gives the same bytes. 16-bit files
// of one or two channels get the plain 44-byte header, all others the 68-byte extensible one.
// Missing parent folders are created. The file is staged beside the target and renamed into
// place; on failure nothing is left under the final name. With `totals` (fresh), it also sets
// pcm_totals of `samples`, gathered while encoding, for callers that measure what they write.
// With `ready`, each stretch of samples is encoded once ready says it is final. Fails with
// "Can't write {name}: " and the reason.
Result<Done> write_wav_f32(const std::filesystem::path& path, std::span<const float> samples,
                           std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                           std::uint16_t channels, PcmTotals* totals = nullptr, const SamplesReady& ready = {});

// write_wav_f32 up to the commit: the file is complete in its staged temporary, not yet in
// place. For callers that sync several files at once and commit them in order; dropping the
// StagedFile removes the temporary. Failures carry the same "Can't write {name}: " text.
Result<StagedFile> stage_wav_f32(const std::filesystem::path& path, std::span<const float> samples,
                                 std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                                 std::uint16_t channels, PcmTotals* totals = nullptr,
                                 const SamplesReady& ready = {});

// The bytes write_wav_f32 puts in a file (header and data), for callers that stage or compare
// them themselves. Fails only when the data would not fit the 32-bit RIFF sizes.
Result<std::string> encode_wav_bytes(std::span<const float> samples, std::uint32_t sample_rate,
                                      std::uint16_t source_bit_depth, std::uint16_t channels);

// The 16-bit value written for sample number `index` (counted over the whole interleaved
// buffer) holding `value`, dither included.
std::int16_t dithered_pcm16(float value, std::uint64_t index);

// The 24-bit value written for `value`: trunc(clamp(x, -1, 1) * 8388607); NaN gives 0.
std::int32_t pcm24(float value);

}  // namespace tessaloom::wav_io
