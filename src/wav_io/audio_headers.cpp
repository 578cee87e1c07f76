#include "wav_io/audio_headers.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "files/readable_file.h"

namespace tessaloom::wav_io {

namespace {

constexpr std::size_t flac_header_bytes = 42;  // "fLaC", block header, 34-byte STREAMINFO
// Chunks walked before COMM before we give up: a real file has a handful.
constexpr int most_aiff_chunks = 4096;

std::uint32_t big_endian_32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

std::uint16_t big_endian_16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

bool starts_with(std::string_view bytes, std::size_t offset, std::string_view tag) {
    return bytes.size() >= offset + tag.size() && bytes.substr(offset, tag.size()) == tag;
}

// The 80-bit IEEE 754 extended number AIFF stores its rate in; nothing for zero, negative,
// infinite or not-a-number rates and for rates beyond 32 bits.
std::optional<std::uint32_t> extended_rate(const unsigned char* bytes) {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | bytes[i];
    if (negative || exponent == 0x7FFF || mantissa == 0) return std::nullopt;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    if (!(value >= 1.0) || value > 4294967295.0) return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(value));
}

// The stream figures of a COMM chunk body; nothing when it is short or its rate unusable.
std::optional<StreamHeader> comm_figures(std::string_view body) {
    const std::optional<AiffCommon> common = read_aiff_common(body);
    if (!common || !common->sample_rate) return std::nullopt;
    StreamHeader header;
    header.container = AudioContainer::aiff;
    header.channels = common->channels;
    header.frames = common->frames;
    header.bits_per_sample = common->bits_per_sample;
    header.sample_rate = *common->sample_rate;
    return header;
}

bool is_aiff_form(std::string_view head) {
    return starts_with(head, 0, "FORM") && (starts_with(head, 8, "AIFF") || starts_with(head, 8, "AIFC"));
}

// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
std::string read_at(int descriptor, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t total = 0;
    while (total < length) {
        const ssize_t got = ::pread(descriptor, bytes.data() + total, length - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    bytes.resize(total);
    return bytes;
}

}  // namespace

AudioContainer sniff_audio_container(std::string_view head) {
    if ((starts_with(head, 0, "RIFF") || starts_with(head, 0, "RF64") || starts_with(head, 0, "BW64")) &&
        starts_with(head, 8, "WAVE")) {
        return AudioContainer::wav;
    }
    if (is_aiff_form(head)) return AudioContainer::aiff;
    if (starts_with(head, 0, "fLaC")) return AudioContainer::flac;
    if (starts_with(head, 0, "ID3") && head.size() >= 10) return AudioContainer::mp3;
    if (head.size() >= 4) {
        // An MPEG audio frame header: 11 sync bits, a version other than "reserved", layer
        // III, II or I, and a bit-rate index that is neither "bad" nor the sync bits again.
        const unsigned char* bytes = bytes_of(head);
        const bool sync = bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
        const int version = bytes[1] >> 3 & 0x03;
        const int layer = bytes[1] >> 1 & 0x03;
        const int bitrate = bytes[2] >> 4;
        const int rate = bytes[2] >> 2 & 0x03;
        if (sync && version != 1 && layer != 0 && bitrate != 0x0F && rate != 0x03) return AudioContainer::mp3;
    }
    return AudioContainer::unknown;
}

std::optional<StreamHeader> parse_flac_header(std::string_view bytes) {
    if (bytes.size() < flac_header_bytes || !starts_with(bytes, 0, "fLaC")) return std::nullopt;
    const unsigned char* block = bytes_of(bytes) + 4;
    // The first metadata block must be STREAMINFO (type 0) of 34 bytes.
    if ((block[0] & 0x7F) != 0 || (block[1] << 16 | block[2] << 8 | block[3]) < 34) return std::nullopt;
    const unsigned char* info = block + 4;
    StreamHeader header;
    header.container = AudioContainer::flac;
    header.sample_rate = static_cast<std::uint32_t>(info[10]) << 12 | static_cast<std::uint32_t>(info[11]) << 4 |
                         static_cast<std::uint32_t>(info[12]) >> 4;
    header.channels = static_cast<std::uint16_t>((info[12] >> 1 & 0x07) + 1);
    header.bits_per_sample = static_cast<std::uint16_t>(((info[12] & 0x01) << 4 | info[13] >> 4) + 1);
    header.frames = static_cast<std::uint64_t>(info[13] & 0x0F) << 32 | big_endian_32(info + 14);
    if (header.sample_rate == 0) return std::nullopt;
    return header;
}

std::optional<AiffCommon> read_aiff_common(std::string_view body) {
    if (body.size() < aiff_common_bytes) return std::nullopt;
    const unsigned char* bytes = bytes_of(body);
    AiffCommon common;
    common.channels = big_endian_16(bytes);
    common.frames = big_endian_32(bytes + 2);
    common.bits_per_sample = big_endian_16(bytes + 6);
    common.sample_rate = extended_rate(bytes + 8);
    return common;
}

std::optional<StreamHeader> parse_aiff_header(std::string_view bytes) {
    if (!is_aiff_form(bytes)) return std::nullopt;
    std::size_t offset = 12;
    for (int chunk = 0; chunk < most_aiff_chunks && offset + 8 <= bytes.size(); ++chunk) {
        const unsigned char* head = bytes_of(bytes) + offset;
        const std::uint32_t size = big_endian_32(head + 4);
        if (std::memcmp(head, "COMM", 4) == 0) {
            if (size < aiff_common_bytes) return std::nullopt;
            return comm_figures(bytes.substr(offset + 8, aiff_common_bytes));
        }
        // Chunks are word-aligned: an odd size is followed by a pad byte.
        offset += 8 + static_cast<std::uint64_t>(size) + size % 2;
    }
    return std::nullopt;
}

std::optional<StreamHeader> read_flac_or_aiff_header(const std::filesystem::path& path) {
    const ReadableFile file = ReadableFile::open(path);
    if (!file) return std::nullopt;
    const std::string head = read_at(file.descriptor(), 0, flac_header_bytes);
    if (starts_with(head, 0, "fLaC")) return parse_flac_header(head);
    if (!is_aiff_form(head)) return std::nullopt;
    // Walk the chunk headers in the file itself: sound data can come before COMM.
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < most_aiff_chunks; ++chunk) {
        const std::string chunk_head = read_at(file.descriptor(), offset, 8);
        if (chunk_head.size() < 8) return std::nullopt;
        const std::uint32_t size = big_endian_32(bytes_of(chunk_head) + 4);
        if (starts_with(chunk_head, 0, "COMM")) {
            if (size < aiff_common_bytes) return std::nullopt;
            return comm_figures(read_at(file.descriptor(), offset + 8, aiff_common_bytes));
        }
        offset += 8 + static_cast<std::uint64_t>(size) + size % 2;
        if (offset > file.size()) return std::nullopt;
    }
    return std::nullopt;
}

AudioContainer sniff_audio_file(const std::filesystem::path& path) {
    const ReadableFile file = ReadableFile::open(path);
    if (!file) return AudioContainer::unknown;
    return sniff_audio_container(read_at(file.descriptor(), 0, 12));
}

}  // namespace tessaloom::wav_io
