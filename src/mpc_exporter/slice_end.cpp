// Measuring a sample's length from its header, for the slice end of a track-file layer.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "files/readable_file.h"
#include "mpc_exporter/track_records.h"
#include "wav_io/audio_headers.h"
#include "wav_io/wav_io.h"

namespace tessaloom::mpc {

namespace {

using File = ReadableStream;

File open_for_reading(const std::filesystem::path& path) { return open_readable_stream(path); }

bool read_exact(std::FILE* file, void* buffer, std::size_t size) {
    return std::fread(buffer, 1, size, file) == size;
}

bool skip_forward(std::FILE* file, std::uint64_t count) {
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

std::uint32_t little_endian_32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t little_endian_16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t big_endian_32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

bool has_tag(const unsigned char* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

std::optional<std::uint64_t> file_size(std::FILE* file) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, here, SEEK_SET) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

// The sample library's reader, which also repairs damaged headers (and then counts only the
// audio the file really holds).
std::optional<std::uint64_t> frames_from_wav_reader(const std::filesystem::path& path) {
    const auto reader = wav_io::open(path);
    if (!reader) return std::nullopt;
    // The reader never reports zero channels.
    return reader->len() / reader->format().channels;
}

// Walks the RIFF chunks by hand: for WAV files the library reader refuses but whose chunk
// structure is intact.
std::optional<std::uint64_t> frames_from_riff_chunks(const std::filesystem::path& path) {
    const File file = open_for_reading(path);
    if (!file) return std::nullopt;
    unsigned char head[12];
    if (!read_exact(file.get(), head, sizeof head) || !has_tag(head, "RIFF") || !has_tag(head + 8, "WAVE")) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> total_size = file_size(file.get());
    std::uint16_t channels = 1;
    std::uint16_t bits_per_sample = 16;
    std::uint32_t data_size = 0;
    for (;;) {
        unsigned char header[8];
        if (!read_exact(file.get(), header, sizeof header)) break;
        const std::uint32_t size = little_endian_32(header + 4);
        if (has_tag(header, "fmt ")) {
            // Only the first 16 bytes matter. The chunk is taken only when all of it lies in the
            // file, and it is never read whole: a damaged size field must not make us allocate
            // gigabytes.
            const off_t body = ftello(file.get());
            const bool complete = total_size && body >= 0 &&
                                  static_cast<std::uint64_t>(body) + size <= *total_size;
            unsigned char format[16];
            if (complete && size >= 16 && read_exact(file.get(), format, sizeof format)) {
                channels = little_endian_16(format + 2);
                bits_per_sample = little_endian_16(format + 14);
            }
            if (body < 0 || fseeko(file.get(), body + static_cast<off_t>(size), SEEK_SET) != 0) break;
        } else {
            if (has_tag(header, "data")) data_size = size;
            if (!skip_forward(file.get(), size)) break;
        }
        // Chunks are word-aligned: an odd-sized chunk is followed by one pad byte.
        if (size % 2 == 1 && !skip_forward(file.get(), 1)) break;
    }
    if (data_size == 0) return std::nullopt;
    const std::uint64_t bytes_per_sample = std::max<std::uint16_t>(bits_per_sample, 8) / 8;
    const std::uint64_t frame_size = bytes_per_sample * std::max<std::uint16_t>(channels, 1);
    return data_size / frame_size;
}

std::optional<std::uint64_t> frames_from_flac_streaminfo(std::FILE* file) {
    unsigned char info[18];
    if (fseeko(file, 8, SEEK_SET) != 0 || !read_exact(file, info, sizeof info)) return std::nullopt;
    // The 36-bit total sample count: the low 4 bits of byte 13, then bytes 14-17.
    return static_cast<std::uint64_t>(info[13] & 0x0F) << 32 | big_endian_32(info + 14);
}

// Where the frame count of a COMM chunk ends: after the channels (2 bytes) and itself (4).
constexpr std::size_t frames_end_in_common = 6;

std::optional<std::uint64_t> frames_from_aiff_comm(std::FILE* file) {
    for (;;) {
        unsigned char header[8];
        if (!read_exact(file, header, sizeof header)) return std::nullopt;
        const std::uint32_t size = big_endian_32(header + 4);
        if (has_tag(header, "COMM")) {
            // Only the frame count is needed, and it comes right after the channels: a chunk cut
            // short after it still measures (the rest reads as zeros).
            std::string body(wav_io::aiff_common_bytes, '\0');
            if (std::fread(body.data(), 1, body.size(), file) < frames_end_in_common) return std::nullopt;
            return wav_io::read_aiff_common(body)->frames;
        }
        if (!skip_forward(file, static_cast<std::uint64_t>(size) + size % 2)) return std::nullopt;
    }
}

std::optional<std::uint64_t> frames_from_other_headers(const std::filesystem::path& path) {
    const File file = open_for_reading(path);
    if (!file) return std::nullopt;
    unsigned char head[12];
    if (!read_exact(file.get(), head, sizeof head)) return std::nullopt;
    if (has_tag(head, "fLaC")) return frames_from_flac_streaminfo(file.get());
    if (has_tag(head, "FORM") && (has_tag(head + 8, "AIFF") || has_tag(head + 8, "AIFC"))) {
        return frames_from_aiff_comm(file.get());
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t wav_end_frame_for_slice_info(const std::filesystem::path& path) {
    using Measure = std::optional<std::uint64_t> (*)(const std::filesystem::path&);
    static constexpr std::array<Measure, 3> measures = {frames_from_wav_reader, frames_from_riff_chunks,
                                                        frames_from_other_headers};
    for (const Measure measure : measures) {
        const std::optional<std::uint64_t> frames = measure(path);
        if (frames && *frames > 1) return *frames - 1;
    }
    return default_slice_end;
}

}  // namespace tessaloom::mpc
