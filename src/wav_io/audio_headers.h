#pragma once
// What a file's first bytes say about it: the container (WAV, AIFF, FLAC, MP3 or none of
// these), and for FLAC and AIFF/AIFC the exact stream figures their headers carry (the FLAC
// STREAMINFO block, the AIFF COMM chunk), for the places that must know a file's length without
// decoding it. Pure functions over bytes, plus file readers that go through ReadableFile.
//
// Threads: no state; call from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaloom::wav_io {

enum class AudioContainer { unknown, wav, aiff, flac, mp3 };

// The container named by the first bytes of a file (12 are enough; fewer give unknown unless
// they already decide it).
AudioContainer sniff_audio_container(std::string_view head);

struct StreamHeader {
    AudioContainer container = AudioContainer::unknown;
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;

    // Seconds, or 0 when the rate is 0.
    double duration() const { return sample_rate == 0 ? 0.0 : static_cast<double>(frames) / sample_rate; }
};

// The STREAMINFO figures of a FLAC file, from its bytes (at least the first 42). Nothing when
// the bytes do not start a FLAC stream or the block is not a STREAMINFO block.
std::optional<StreamHeader> parse_flac_header(std::string_view bytes);

// The body of an AIFF or AIFC COMM chunk: channels (2 bytes), frames (4), sample size in bits
// (2), then the sample rate as an 80-bit IEEE 754 extended number (10), all big-endian. Every
// reader of COMM goes through read_aiff_common, so they agree on what a rate is.
inline constexpr std::size_t aiff_common_bytes = 18;

struct AiffCommon {
    std::uint16_t channels = 0;
    std::uint32_t frames = 0;
    std::uint16_t bits_per_sample = 0;
    // Whole hertz, rounded half away from zero; nothing when the stored number is negative,
    // infinite or not a number, or its value is below 1 or above 2^32 - 1.
    std::optional<std::uint32_t> sample_rate;
};

// The fields of a COMM chunk body: nothing when `body` holds fewer than aiff_common_bytes (what
// follows them, such as an AIFC compression type, is not read).
std::optional<AiffCommon> read_aiff_common(std::string_view body);

// The COMM figures of an AIFF or AIFC file whose whole content (or at least everything up to
// and including the COMM chunk) is `bytes`. Nothing when there is no complete COMM chunk or its
// rate is not a finite positive number.
std::optional<StreamHeader> parse_aiff_header(std::string_view bytes);

// The same, read from a file: only the bytes needed are read (chunks before COMM are skipped).
std::optional<StreamHeader> read_flac_or_aiff_header(const std::filesystem::path& path);

// The container of a file by its content; unknown when it cannot be read.
AudioContainer sniff_audio_file(const std::filesystem::path& path);

}  // namespace tessaloom::wav_io
