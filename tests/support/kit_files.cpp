/*
 * Reads the headers of WAV and JPEG data held in memory, and makes the sample files and records
 * that tests feed to kit writers. The WAV reader loads the file through read_file and walks its
 * chunks, while the JPEG reader takes bytes already loaded and walks the marker segments. Both
 * compare offsets with the byte count before reading, and report malformed input through their
 * result: an empty optional, or an info whose valid flag stays false.
 */
#include "support/kit_files.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace tessaloom::test {

namespace {

// Starts at the last byte because the first is the least significant: 80 BB 00 00 gives 0xBB80 =
// 48000. The caller must have checked that the bytes exist, and count may be at most 4 to fit the
// result.
std::uint32_t le(const std::string& bytes, std::size_t offset, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

}  // namespace

// A file that cannot be opened gives an empty string, which read_wav_header then rejects by its
// size.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<WavHeader> read_wav_header(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    WavHeader header;
    bool have_format = false;
    for (std::size_t offset = 12; offset + 8 <= bytes.size();) {
        const std::string id = bytes.substr(offset, 4);
        const std::uint32_t size = le(bytes, offset + 4, 4);
        const std::size_t body = offset + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            header.format_tag = static_cast<std::uint16_t>(le(bytes, body, 2));
            header.channels = static_cast<std::uint16_t>(le(bytes, body + 2, 2));
            header.sample_rate = le(bytes, body + 4, 4);
            header.bits = static_cast<std::uint16_t>(le(bytes, body + 14, 2));
            // An extensible format chunk keeps the real format tag in the first two bytes of its
            // sub-format field, 24 bytes into the body.
            if (header.format_tag == 0xFFFE && body + 26 <= bytes.size()) {
                header.extensible = true;
                header.format_tag = static_cast<std::uint16_t>(le(bytes, body + 24, 2));
            }
            have_format = true;
        } else if (id == "data") {
            header.data_bytes = size;
            // The walk ends at the first data chunk, so the format chunk must come before it. The
            // size is the declared one, not a count of the bytes present.
            return have_format ? std::optional<WavHeader>(header) : std::nullopt;
        }
        // Chunks are padded to an even length, and the pad byte is not part of size: a 5-byte
        // chunk at offset 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        offset = body + size + (size & 1);
    }
    return std::nullopt;
}

JpegInfo read_jpeg_info(const std::string& bytes) {
    JpegInfo info;
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
        return info;
    }
    for (std::size_t offset = 2; offset + 4 <= bytes.size();) {
        if (static_cast<unsigned char>(bytes[offset]) != 0xFF) return info;
        const auto marker = static_cast<unsigned char>(bytes[offset + 1]);
        const std::size_t length = (static_cast<unsigned char>(bytes[offset + 2]) << 8) |
                                   static_cast<unsigned char>(bytes[offset + 3]);
        // C4, C8 and CC lie within the range of the frame headers but are none: they mark Huffman
        // tables, a reserved code and arithmetic conditioning.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (offset + 10 > bytes.size()) return info;
            info.valid = true;
            info.baseline = marker == 0xC0;
            info.progressive = marker == 0xC2;
            info.height = (static_cast<unsigned char>(bytes[offset + 5]) << 8) | static_cast<unsigned char>(bytes[offset + 6]);
            info.width = (static_cast<unsigned char>(bytes[offset + 7]) << 8) | static_cast<unsigned char>(bytes[offset + 8]);
            info.components = static_cast<unsigned char>(bytes[offset + 9]);
            return info;
        }
        // length counts its own two bytes but not the two of the marker, so a segment with length
        // 16 takes up 18 bytes.
        offset += 2 + length;
    }
    return info;
}

std::set<std::string> entry_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void write_one_shot(const std::filesystem::path& path, double seconds, std::uint32_t sample_rate,
                    SampleEncoding encoding, std::uint16_t channels, double hz) {
    std::vector<double> samples = sine(hz, sample_rate, seconds, 0.8, channels);
    const std::size_t frames = samples.size() / channels;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // The level falls by e^-3, to about 5 percent, in each second. The factor depends on the
        // frame, so the interleaved channels of one frame decay together.
        const double decay = std::exp(-3.0 * static_cast<double>(frame) / static_cast<double>(sample_rate));
        for (std::size_t channel = 0; channel < channels; ++channel) samples[frame * channels + channel] *= decay;
    }
    WavSpec layout;
    layout.sample_rate = sample_rate;
    layout.channels = channels;
    layout.encoding = encoding;
    // Integer samples with over two channels or over 16 bits get the extensible form: 24-bit
    // stereo does, while 16-bit stereo and float of any width stay plain.
    layout.form = (channels > 2 || bits_of(encoding) > 16) && !is_float(encoding) ? FmtForm::extensible40 : FmtForm::plain16;
    write_wav(path, samples, layout);
}

SampleInfo sample_record(const std::filesystem::path& path, const std::string& category) {
    SampleInfo info;
    info.filepath = path.string();
    info.filename = path.filename().string();
    info.category_heuristic = category;
    return info;
}

}  // namespace tessaloom::test
