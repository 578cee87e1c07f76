/*
 * Turns interleaved float samples into a complete PCM WAV image in memory, then puts it on disk
 * through a staged write. The source bit depth picks one of two paths: 24-bit samples are scaled
 * and packed as they are, while 16-bit ones get dither first. The header comes first and the
 * samples are packed behind it, so the header builder and the encoder must agree on when the long
 * header is used. No state is kept between calls, and the dither depends on the sample index
 * alone, so equal input gives equal bytes.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>

#include "sample_enhancer/numeric.h"
#include "staged_file.h"
#include "sample_enhancer/wav_file.h"

namespace tessaloom::enhancer {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_extensible = 0xFFFE;
// The RIFF/WAVE start takes 12 bytes, the fmt chunk 8 + 16 and the data chunk's head 8, which
// makes 44. The long form has a 40-byte fmt body instead, which makes 68.
constexpr std::size_t plain_header_size = 44;
constexpr std::size_t extensible_header_size = 68;

// Two fixed 64-bit sequences stepped by one multiplier: sample k uses start + k * step, so the
// dither of any sample is known without running through the ones before it.
constexpr std::uint64_t dither_seed_a = 0xBD05B0D13A89CFF2ULL;
constexpr std::uint64_t dither_seed_b = 0x14057B7EF767814FULL;
constexpr std::uint64_t dither_step = 0x5851F42D4C957F2DULL;

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, in file byte order.
constexpr std::array<unsigned char, 16> pcm_subformat{0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                      0x00, 0x38, 0x9B, 0x71};

// The upper 32 bits, folded with the top 14, become u between 0 and 1. The result is at most half
// a 16-bit step either way: u = 0.75 gives a quarter step up.
float dither_noise(std::uint64_t state) {
    std::uint64_t bits = (state >> 32) ^ (state >> 50);
    float u = static_cast<float>(bits) * 0x1p-32f;
    return (u - 0.5f) / 32767.0f;
}

void put_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low byte first, as RIFF requires: 44100 (0xAC44) goes out as 44 AC 00 00.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put_tag(std::string& out, const char (&tag)[5]) { out.append(tag, 4); }

// The front speakers first, one bit per channel, as far as the mask has bits.
std::uint32_t channel_mask_for(std::uint16_t channels) {
    // Shifting a 32-bit value by 32 is undefined, so the full mask is returned directly. Below
    // that, 6 channels give 0x3F.
    if (channels >= 32) {
        return 0xFFFFFFFFu;
    }
    return (std::uint32_t{1} << channels) - 1u;
}

std::string wav_header(std::uint32_t sample_rate, std::uint16_t bits, std::uint16_t channels,
                       std::uint32_t data_bytes) {
    // Has to stay the same test as the one behind header_size in encode_wav_bytes, or the samples
    // would start at the wrong offset.
    const bool extensible = bits != 16 || channels > 2;
    const std::uint16_t block_align = static_cast<std::uint16_t>(channels * (bits / 8));
    const std::uint32_t byte_rate = sample_rate * block_align;
    std::string header;
    header.reserve(extensible_header_size);
    put_tag(header, "RIFF");
    // The RIFF size leaves out its own tag and size field: 2000 data bytes behind a plain header
    // give 44 - 8 + 2000 = 2036.
    put_u32(header, static_cast<std::uint32_t>((extensible ? extensible_header_size
                                                           : plain_header_size) -
                                               8 + data_bytes));
    put_tag(header, "WAVE");
    put_tag(header, "fmt ");
    put_u32(header, extensible ? 40 : 16);
    put_u16(header, extensible ? format_extensible : format_pcm);
    put_u16(header, channels);
    put_u32(header, sample_rate);
    put_u32(header, byte_rate);
    put_u16(header, block_align);
    put_u16(header, bits);
    if (extensible) {
        put_u16(header, 22);    // size of the extension
        put_u16(header, bits);  // valid bits: the whole container
        put_u32(header, channel_mask_for(channels));
        header.append(reinterpret_cast<const char*>(pcm_subformat.data()), pcm_subformat.size());
    }
    put_tag(header, "data");
    put_u32(header, data_bytes);
    return header;
}

std::string file_name_text(const std::filesystem::path& path) { return path.filename().string(); }

}  // namespace

// The two noises add up to at most one 16-bit step either way. They are added before the clamp, so
// dither can't push a full-scale sample out of range.
std::int16_t dithered_pcm16(float value, std::uint64_t index) {
    const std::uint64_t offset = index * dither_step;
    float v = value + dither_noise(dither_seed_b + offset) + dither_noise(dither_seed_a + offset);
    // NaN stays NaN through the clamp and becomes 0 in the saturating conversion.
    v = clamp_min_max(v, -1.0f, 1.0f) * 32767.0f;
    return saturating_trunc<std::int16_t>(v);
}

// No dither at this depth. -1.0 becomes -8388607, and the explicit limits are needed because int32
// reaches far beyond 24 bits.
std::int32_t pcm24(float value) {
    float v = clamp_min_max(value, -1.0f, 1.0f) * 8388607.0f;
    return saturating_trunc<std::int32_t>(v, -8388608, 8388607);
}

Result<std::string> encode_wav_bytes(std::span<const float> samples, std::uint32_t sample_rate,
                                      std::uint16_t source_bit_depth, std::uint16_t channels) {
    // Also protects the division by channels below.
    if (channels == 0) {
        return fail("a WAV file needs at least one channel");
    }
    // A depth of 24 or more is written as 24 bits, anything lower as 16, so a 20-bit source
    // becomes 16-bit.
    const std::uint16_t bits = source_bit_depth > 23 ? 24 : 16;
    const std::size_t bytes_per_sample = bits / 8;
    // Only whole frames are written, so the data always matches the block alignment.
    const std::size_t sample_count = samples.size() / channels * channels;
    const std::size_t header_size =
        (bits != 16 || channels > 2) ? extensible_header_size : plain_header_size;
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(sample_count) * bytes_per_sample;
    // The RIFF size field counts the header less 8 bytes as well as the data, and the sum must fit
    // in 32 bits.
    if (data_bytes > std::numeric_limits<std::uint32_t>::max() - (header_size - 8)) {
        return fail("the audio is too long for a WAV file (over 4 GiB)");
    }
    std::string bytes = wav_header(sample_rate, bits, channels, static_cast<std::uint32_t>(data_bytes));
    bytes.resize(header_size + static_cast<std::size_t>(data_bytes));
    // Taken after the resize, which may move the buffer.
    auto* out = reinterpret_cast<unsigned char*>(bytes.data() + header_size);
    if (bits == 24) {
        for (std::size_t i = 0; i < sample_count; ++i, out += 3) {
            // The unsigned conversion keeps the two's complement pattern, so the low three bytes
            // are the 24-bit value: -1 is stored as FF FF FF.
            const auto value = static_cast<std::uint32_t>(pcm24(samples[i]));
            out[0] = static_cast<unsigned char>(value & 0xFF);
            out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
            out[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
        }
    } else {
        for (std::size_t i = 0; i < sample_count; ++i, out += 2) {
            const auto value = static_cast<std::uint16_t>(dithered_pcm16(samples[i], i));
            out[0] = static_cast<unsigned char>(value & 0xFF);
            out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
        }
    }
    return bytes;
}

MaybeError write_wav_f32(const std::filesystem::path& path, std::span<const float> samples,
                         std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                         std::uint16_t channels) {
    const std::string name = file_name_text(path);
    if (path.has_parent_path()) {
        // A failure here shows up when the file is created.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Encoded in full before the write, so refused audio leaves a file already at the path
    // untouched.
    Result<std::string> bytes = encode_wav_bytes(samples, sample_rate, source_bit_depth, channels);
    if (!bytes.ok()) {
        return "Can't write " + name + ": " + bytes.error();
    }
    if (MaybeError error = write_file_staged(path, bytes.value())) {
        return "Can't write " + name + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace tessaloom::enhancer
