/*
 * Generates audio samples and turns them into WAV bytes, intact or deliberately damaged. Signal
 * functions return interleaved doubles, encode_samples packs them, and WavBuilder wraps the result
 * in chunks. wav_bytes joins these steps and write_wav puts the outcome on disk. Damage comes in
 * either while building, through stated sizes that differ from the real ones, or afterwards, by
 * patching or cutting finished bytes.
 */
#include "support/test_wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace tessaloom::test {

namespace {

// Rounds to the nearest frame, halves upwards: 0.5 s at 11025 Hz is 5512.5 and gives 5513 frames.
// Zero or negative durations give none.
std::size_t frame_count(std::uint32_t sample_rate, double seconds) {
    if (seconds <= 0.0) return 0;
    return static_cast<std::size_t>(std::llround(seconds * static_cast<double>(sample_rate)));
}

// Writes the low bytes of the two's complement form, lowest first, so negative samples need no
// special case: -2 in 3 bytes becomes FE FF FF.
void append_int(std::string& out, std::int64_t value, int bytes) {
    auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<double> sine(double hz, std::uint32_t sample_rate, double seconds, double amplitude,
                         std::uint16_t channels) {
    return sine_per_channel(std::vector<double>(channels, hz), sample_rate, seconds, amplitude);
}

std::vector<double> sine_per_channel(const std::vector<double>& hz_per_channel, std::uint32_t sample_rate,
                                     double seconds, double amplitude) {
    const std::size_t frames = frame_count(sample_rate, seconds);
    const std::size_t channels = hz_per_channel.size();
    std::vector<double> out(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        // Time is computed from the frame index rather than accumulated, so rounding errors don't
        // build up over long signals.
        const double t = static_cast<double>(f) / static_cast<double>(sample_rate);
        for (std::size_t c = 0; c < channels; ++c)
            out[f * channels + c] = amplitude * std::sin(2.0 * std::numbers::pi * hz_per_channel[c] * t);
    }
    return out;
}

std::vector<double> noise_burst(std::uint32_t sample_rate, double seconds, double burst_seconds, double amplitude,
                                std::uint16_t channels, std::uint32_t seed) {
    const std::size_t frames = frame_count(sample_rate, seconds);
    // A burst longer than the signal is cut to it, and the fade then spans the shortened burst.
    // With a burst of 0 the loop never runs, so the division by burst is not reached.
    const std::size_t burst = std::min(frames, frame_count(sample_rate, burst_seconds));
    std::vector<double> out(frames * channels, 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (std::size_t f = 0; f < burst; ++f) {
        // The gain starts at 1 and falls by 1/burst a frame: for 4 frames it is 1, 0.75, 0.5,
        // 0.25, and silence follows.
        const double fade = 1.0 - static_cast<double>(f) / static_cast<double>(burst);
        // Each channel draws its own random value, so channels differ, and changing the channel
        // count changes the sequence every channel gets.
        for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = amplitude * fade * dist(rng);
    }
    return out;
}

std::vector<double> clicks(std::uint32_t sample_rate, double seconds, const std::vector<std::size_t>& frames,
                           double amplitude, std::uint16_t channels) {
    std::vector<double> out = silence(sample_rate, seconds, channels);
    for (std::size_t f : frames) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t i = f * channels + c;
            // Positions past the end are dropped, so the length depends on seconds alone.
            if (i < out.size()) out[i] = amplitude;
        }
    }
    return out;
}

std::vector<double> silence(std::uint32_t sample_rate, double seconds, std::uint16_t channels) {
    return std::vector<double>(frame_count(sample_rate, seconds) * channels, 0.0);
}

std::uint16_t bits_of(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::pcm8: return 8;
        case SampleEncoding::pcm16: return 16;
        case SampleEncoding::pcm24: return 24;
        case SampleEncoding::pcm32: return 32;
        case SampleEncoding::float32: return 32;
        case SampleEncoding::float64: return 64;
    }
    // Reached only by a value outside the enumerators.
    return 16;
}

bool is_float(SampleEncoding encoding) {
    return encoding == SampleEncoding::float32 || encoding == SampleEncoding::float64;
}

std::string encode_samples(const std::vector<double>& interleaved, SampleEncoding encoding) {
    std::string out;
    const int bytes = bits_of(encoding) / 8;
    out.reserve(interleaved.size() * static_cast<std::size_t>(bytes));
    for (double v : interleaved) {
        switch (encoding) {
            // Float encodings store the value as it is, without scaling or clamping, so samples
            // beyond [-1, 1] survive.
            case SampleEncoding::float32: {
                const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
                append_int(out, bits, 4);
                break;
            }
            case SampleEncoding::float64: {
                const auto bits = std::bit_cast<std::uint64_t>(v);
                for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                break;
            }
            default: {
                const int b = bits_of(encoding);
                // For 16 bits full is 32768: 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0
                // would be 32768 and is clamped to 32767, the largest value that fits.
                const double full = std::ldexp(1.0, b - 1);
                double scaled = std::round(v * full);
                scaled = std::clamp(scaled, -full, full - 1.0);
                auto value = static_cast<std::int64_t>(scaled);
                // Added after clamping, so -128..127 maps onto 0..255.
                if (encoding == SampleEncoding::pcm8) value += 128;  // 8-bit WAV is unsigned
                append_int(out, value, bytes);
            }
        }
    }
    return out;
}

std::string le16(std::uint16_t value) {
    std::string s;
    append_int(s, value, 2);
    return s;
}

std::string le32(std::uint32_t value) {
    std::string s;
    append_int(s, value, 4);
    return s;
}

std::string fmt_body(const FmtFields& f, FmtForm form, std::optional<std::uint16_t> extra_size) {
    const std::uint16_t block_align =
        f.block_align != 0 ? f.block_align : static_cast<std::uint16_t>(f.channels * f.bits_per_sample / 8);
    // Uses the block alignment chosen above, so overriding only that also changes the byte rate.
    // By default, stereo 24-bit at 48000 Hz gives an alignment of 6 and a rate of 288000.
    const std::uint32_t byte_rate = f.byte_rate != 0 ? f.byte_rate : block_align * f.sample_rate;
    std::string body;
    body += le16(form == FmtForm::extensible40 ? 0xFFFE : f.format_tag);
    body += le16(f.channels);
    body += le32(f.sample_rate);
    body += le32(byte_rate);
    body += le16(block_align);
    body += le16(f.bits_per_sample);
    if (form == FmtForm::extra18) {
        body += le16(extra_size.value_or(0));
    } else if (form == FmtForm::extensible40) {
        // 22 counts what follows this field: 2 bytes of valid bits, 4 of mask and 16 of GUID. With
        // the 16 common bytes and the field itself that makes 40. Overriding it changes only the
        // number, not the bytes written.
        body += le16(extra_size.value_or(22));
        body += le16(f.bits_per_sample);  // valid bits
        body += le32(f.channels == 1 ? 0x4 : 0x3);
        // Sub-format GUID: the real tag, then the fixed tail 0000-0010-8000-00AA00389B71.
        body += le16(f.format_tag);
        static const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.append(reinterpret_cast<const char*>(tail), sizeof tail);
    }
    return body;
}

FmtFields fmt_for(SampleEncoding encoding, std::uint16_t channels, std::uint32_t sample_rate) {
    FmtFields f;
    f.format_tag = is_float(encoding) ? 3 : 1;
    f.channels = channels;
    f.sample_rate = sample_rate;
    f.bits_per_sample = bits_of(encoding);
    return f;
}

WavBuilder& WavBuilder::chunk(std::string id, std::string body, std::optional<std::uint32_t> stated_size,
                              bool pad_odd) {
    // Chunks are written in the order they were added, with no check for duplicates or missing
    // ones, so a test can build any layout.
    chunks.push_back(WavChunk{std::move(id), std::move(body), stated_size, pad_odd});
    return *this;
}

WavBuilder& WavBuilder::fmt(const FmtFields& fields, FmtForm form, std::optional<std::uint16_t> extra_size) {
    return chunk("fmt ", fmt_body(fields, form, extra_size));
}

WavBuilder& WavBuilder::data(std::string bytes, std::optional<std::uint32_t> stated_size) {
    return chunk("data", std::move(bytes), stated_size);
}

std::string WavBuilder::build() const {
    // The form id is part of the counted body. Two mono 16-bit samples with a plain format chunk
    // give 4 + 24 + 12 = 40 as the RIFF size, in a file of 48 bytes.
    std::string body = form_id;
    for (const WavChunk& c : chunks) {
        std::string id = c.id;
        // Forces the id to four bytes, padding short ones with spaces and cutting long ones, so
        // the size field stays in place.
        id.resize(4, ' ');
        body += id;
        // A stated size alters only this field; the whole body is still written.
        body += le32(c.stated_size.value_or(static_cast<std::uint32_t>(c.body.size())));
        body += c.body;
        // The pad byte is not counted in the chunk's own size but is in the RIFF size: a 3-byte
        // body states 3 and takes up 4.
        if (c.pad_odd && c.body.size() % 2 == 1) body.push_back('\0');
    }
    std::string out = riff_id;
    out.resize(4, ' ');
    out += le32(riff_size.value_or(static_cast<std::uint32_t>(body.size())));
    out += body;
    return out;
}

std::string wav_bytes(const std::vector<double>& interleaved, const WavSpec& spec) {
    WavBuilder b;
    b.fmt(fmt_for(spec.encoding, spec.channels, spec.sample_rate), spec.form);
    b.data(encode_samples(interleaved, spec.encoding));
    return b.build();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The first check catches a file that can't be opened, the one after the write a failed write.
    if (!out) throw std::runtime_error("cannot write fixture " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

void write_wav(const std::filesystem::path& path, const std::vector<double>& interleaved, const WavSpec& spec) {
    write_bytes(path, wav_bytes(interleaved, spec));
}

namespace {
void put_le32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    // Bytes too short to hold the field come back unchanged.
    if (offset + 4 > bytes.size()) return;
    const std::string v = le32(value);
    bytes.replace(offset, 4, v);
}
}  // namespace

std::string with_data_size(std::string wav, std::uint32_t stated) {
    // Walk the chunks the honest way to find the first data header.
    std::size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        std::uint32_t size = 0;
        // Reads the little-endian size from its highest byte down. The unsigned cast keeps bytes
        // above 0x7F from being sign-extended.
        for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(wav[pos + 4 + i]);
        if (wav.compare(pos, 4, "data") == 0) {
            put_le32(wav, pos + 4, stated);
            return wav;
        }
        // Skips header, body and the pad byte of an odd size. In a plain file the walk goes from
        // 12 over the 16-byte format body to 36, so the data size is at 40. If no data chunk is
        // found, the bytes are returned unchanged.
        pos += 8 + size + (size % 2);
    }
    return wav;
}

std::string with_riff_size(std::string wav, std::uint32_t stated) {
    // The RIFF size follows the four-byte id.
    put_le32(wav, 4, stated);
    return wav;
}

std::string truncated(std::string bytes, std::size_t keep) {
    // Only ever shortens; a larger keep adds no bytes.
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
}

}  // namespace tessaloom::test
