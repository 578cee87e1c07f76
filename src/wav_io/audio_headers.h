#pragma once
// What a file's first bytes say about it: the container (WAV, AIFF, FLAC, MP3 or none of
// these), and for FLAC and AIFF/AIFC the exact stream figures their headers carry (the FLAC
// STREAMINFO block, the AIFF COMM chunk), for the places that must know a file's length without
// decoding it. Pure functions over bytes, plus file readers that go through ReadableFile.
//
// Threads: no state; call from any thread.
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

// The COMM figures of an AIFF or AIFC file whose whole content (or at least everything up to
// and including the COMM chunk) is `bytes`. Nothing when there is no complete COMM chunk or its
// rate is not a finite positive number.
std::optional<StreamHeader> parse_aiff_header(std::string_view bytes);

// The same, read from a file: only the bytes needed are read (chunks before COMM are skipped).
std::optional<StreamHeader> read_flac_or_aiff_header(const std::filesystem::path& path);

// The container of a file by its content; unknown when it cannot be read.
AudioContainer sniff_audio_file(const std::filesystem::path& path);

}  // namespace tessaloom::wav_io
