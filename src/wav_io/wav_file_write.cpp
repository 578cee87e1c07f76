#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <future>
#include <vector>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/lanes.h"
#include "base/numeric.h"
#include "files/staged_file.h"
#include "wav_io/wav_file.h"

namespace tessaloom::wav_io {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_extensible = 0xFFFE;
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

float dither_noise(std::uint64_t state) {
    std::uint64_t bits = (state >> 32) ^ (state >> 50);
    float u = static_cast<float>(bits) * 0x1p-32f;
    return (u - 0.5f) / 32767.0f;
}

void put_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put_tag(std::string& out, const char (&tag)[5]) { out.append(tag, 4); }

// The front speakers first, one bit per channel, as far as the mask has bits.
std::uint32_t channel_mask_for(std::uint16_t channels) {
    if (channels >= 32) {
        return 0xFFFFFFFFu;
    }
    return (std::uint32_t{1} << channels) - 1u;
}

std::string wav_header(std::uint32_t sample_rate, std::uint16_t bits, std::uint16_t channels,
                       std::uint32_t data_bytes) {
    const bool extensible = bits != 16 || channels > 2;
    const std::uint16_t block_align = static_cast<std::uint16_t>(channels * (bits / 8));
    const std::uint32_t byte_rate = sample_rate * block_align;
    std::string header;
    header.reserve(extensible_header_size);
    put_tag(header, "RIFF");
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

std::int16_t dithered_pcm16(float value, std::uint64_t index) {
    const std::uint64_t offset = index * dither_step;
    float v = value + dither_noise(dither_seed_b + offset) + dither_noise(dither_seed_a + offset);
    // NaN stays NaN through the clamp and becomes 0 in the saturating conversion.
    v = clamp_min_max(v, -1.0f, 1.0f) * 32767.0f;
    return saturating_trunc<std::int16_t>(v);
}

std::int32_t pcm24(float value) {
    float v = clamp_min_max(value, -1.0f, 1.0f) * 8388607.0f;
    return saturating_trunc<std::int32_t>(v, -8388608, 8388607);
}

namespace {

using lanes::Float4;
using lanes::Mask4;
typedef std::uint64_t Unsigned2 __attribute__((vector_size(16)));
typedef std::uint32_t Unsigned4 __attribute__((vector_size(16)));
typedef std::int16_t Short4 __attribute__((vector_size(8)));

// clamp_min_max(x, -1, 1) on four lanes, NaN passing through as in the scalar form.
inline Float4 clamp_unit(Float4 x) {
    const Float4 raised = lanes::select(x < lanes::splat(-1.0f), lanes::splat(-1.0f), x);
    return lanes::select(lanes::splat(1.0f) < raised, lanes::splat(1.0f), raised);
}

// dither_noise on four states (two vectors of two), exactly as the scalar form: the 32-bit
// pattern is turned into a float with one rounding (high and low 16 bits are exact as floats,
// so their sum is the correctly rounded value), then scaled.
inline Float4 dither_noise_lanes(Unsigned2 first, Unsigned2 second) {
    const Unsigned2 bits_first = (first >> 32) ^ (first >> 50);
    const Unsigned2 bits_second = (second >> 32) ^ (second >> 50);
    Unsigned4 words_first;
    Unsigned4 words_second;
    std::memcpy(&words_first, &bits_first, sizeof words_first);
    std::memcpy(&words_second, &bits_second, sizeof words_second);
    // The patterns are below 2^32, so each sits in the low word of its 64-bit lane.
    static_assert(std::endian::native == std::endian::little);
    const Unsigned4 words = __builtin_shufflevector(words_first, words_second, 0, 2, 4, 6);
    // Both halves fit a signed word, which converts in one instruction.
    const Float4 high = __builtin_convertvector(__builtin_convertvector(words >> 16, lanes::Int4), Float4);
    const Float4 low = __builtin_convertvector(__builtin_convertvector(words & 0xFFFFu, lanes::Int4), Float4);
    const Float4 u = (high * lanes::splat(65536.0f) + low) * lanes::splat(0x1p-32f);
    return (u - lanes::splat(0.5f)) / lanes::splat(32767.0f);
}

// Adds four samples to the totals in order (see PcmTotals): the sums one sample after the other,
// the peak lane by lane (its result does not depend on the order).
inline void gather_four(PcmTotals& totals, Float4 x, Float4& peak) {
    const lanes::Double2 low = lanes::low_half_to_double(x);
    const lanes::Double2 high = lanes::high_half_to_double(x);
    const lanes::Double2 low_squares = low * low;
    const lanes::Double2 high_squares = high * high;
    totals.sum += low[0];
    totals.sum += low[1];
    totals.sum += high[0];
    totals.sum += high[1];
    totals.sum_of_squares += low_squares[0];
    totals.sum_of_squares += low_squares[1];
    totals.sum_of_squares += high_squares[0];
    totals.sum_of_squares += high_squares[1];
    peak = lanes::max(peak, lanes::abs(x));
}

inline void merge_peak(PcmTotals& totals, Float4 peak) {
    for (int lane = 0; lane < 4; ++lane) totals.peak = std::max(totals.peak, peak[lane]);
}

// Little-endian 16-bit samples `first`..`first + count - 1` of the buffer into `out`; with a
// `totals`, the samples are also added to it, so the writer's pass measures them on the way.
template <bool Gather>
void encode_pcm16(const float* samples, std::size_t count, std::uint64_t first, unsigned char* out,
                  PcmTotals* totals) {
    Float4 peak{};
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t k = first;
        Unsigned2 a_first{dither_seed_a + k * dither_step, dither_seed_a + (k + 1) * dither_step};
        Unsigned2 a_second{dither_seed_a + (k + 2) * dither_step, dither_seed_a + (k + 3) * dither_step};
        Unsigned2 b_first{dither_seed_b + k * dither_step, dither_seed_b + (k + 1) * dither_step};
        Unsigned2 b_second{dither_seed_b + (k + 2) * dither_step, dither_seed_b + (k + 3) * dither_step};
        const std::uint64_t four_steps = 4 * dither_step;  // wraps like the scalar index * step
        for (; i + 4 <= count; i += 4) {
            Float4 x;
            std::memcpy(&x, samples + i, sizeof x);
            if constexpr (Gather) gather_four(*totals, x, peak);
            Float4 v = x + dither_noise_lanes(b_first, b_second) + dither_noise_lanes(a_first, a_second);
            v = clamp_unit(v) * lanes::splat(32767.0f);
            // NaN becomes 0; everything else is within -32767..32767 and truncates exactly.
            v = lanes::select(v == v, v, lanes::splat(0.0f));
            const Short4 values = __builtin_convertvector(__builtin_convertvector(v, lanes::Int4), Short4);
            std::memcpy(out + 2 * i, &values, sizeof values);
            a_first += four_steps;
            a_second += four_steps;
            b_first += four_steps;
            b_second += four_steps;
        }
    }
    if constexpr (Gather) merge_peak(*totals, peak);
    for (; i < count; ++i) {
        if constexpr (Gather) totals->add(samples[i]);
        const auto value = static_cast<std::uint16_t>(dithered_pcm16(samples[i], first + i));
        out[2 * i] = static_cast<unsigned char>(value & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    }
}

template <bool Gather>
void encode_pcm24(const float* samples, std::size_t count, unsigned char* out, PcmTotals* totals) {
    Float4 peak{};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Float4 x;
        std::memcpy(&x, samples + i, sizeof x);
        if constexpr (Gather) gather_four(*totals, x, peak);
        Float4 v = clamp_unit(x) * lanes::splat(8388607.0f);
        v = lanes::select(v == v, v, lanes::splat(0.0f));
        const lanes::Int4 values = __builtin_convertvector(v, lanes::Int4);
        for (int lane = 0; lane < 4; ++lane) {
            const auto value = static_cast<std::uint32_t>(values[lane]);
            unsigned char* p = out + 3 * (i + static_cast<std::size_t>(lane));
            p[0] = static_cast<unsigned char>(value & 0xFF);
            p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
            p[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
        }
    }
    if constexpr (Gather) merge_peak(*totals, peak);
    for (; i < count; ++i) {
        if constexpr (Gather) totals->add(samples[i]);
        const auto value = static_cast<std::uint32_t>(pcm24(samples[i]));
        out[3 * i] = static_cast<unsigned char>(value & 0xFF);
        out[3 * i + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
        out[3 * i + 2] = static_cast<unsigned char>((value >> 16) & 0xFF);
    }
}

// The layout of a file: header and how much of the buffer goes in.
struct WavLayout {
    std::string header;
    std::uint16_t bits = 16;
    std::size_t sample_count = 0;
};

Result<WavLayout> plan_wav(std::size_t samples, std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                           std::uint16_t channels) {
    if (channels == 0) {
        return fail("a WAV file needs at least one channel");
    }
    WavLayout layout;
    layout.bits = source_bit_depth > 23 ? 24 : 16;
    const std::size_t bytes_per_sample = layout.bits / 8;
    // Only whole frames are written, so the data always matches the block alignment.
    layout.sample_count = samples / channels * channels;
    const std::size_t header_size =
        (layout.bits != 16 || channels > 2) ? extensible_header_size : plain_header_size;
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(layout.sample_count) * bytes_per_sample;
    if (data_bytes > std::numeric_limits<std::uint32_t>::max() - (header_size - 8)) {
        return fail("the audio is too long for a WAV file (over 4 GiB)");
    }
    layout.header = wav_header(sample_rate, layout.bits, channels, static_cast<std::uint32_t>(data_bytes));
    return layout;
}

// Encodes samples [first, first + count) of the buffer, adding them to `totals` when given.
void encode_samples(const WavLayout& layout, std::span<const float> samples, std::size_t first,
                    std::size_t count, unsigned char* out, PcmTotals* totals) {
    const float* block = samples.data() + first;
    if (layout.bits == 24) {
        totals ? encode_pcm24<true>(block, count, out, totals) : encode_pcm24<false>(block, count, out, nullptr);
    } else {
        totals ? encode_pcm16<true>(block, count, first, out, totals)
               : encode_pcm16<false>(block, count, first, out, nullptr);
    }
}

// Every few megabytes the disk starts on what is written, while the rest is encoded.
constexpr std::size_t writeback_bytes = std::size_t{4} << 20;

// Encodes and writes the samples a block at a time, so a long file never sits in memory a
// second time; adds them to `totals` when given.
Result<Done> write_encoded(StagedFile& file, const WavLayout& plan, std::span<const float> samples,
                           PcmTotals* totals) {
    constexpr std::size_t block_samples = std::size_t{1} << 15;
    std::vector<unsigned char> block(block_samples * (plan.bits / 8));
    std::size_t unflushed = 0;
    Result<Done> written = Done{};
    for (std::size_t first = 0; written && first < plan.sample_count; first += block_samples) {
        const std::size_t count = std::min(block_samples, plan.sample_count - first);
        encode_samples(plan, samples, first, count, block.data(), totals);
        written = file.write(block.data(), count * (plan.bits / 8));
        unflushed += count * (plan.bits / 8);
        if (written && unflushed >= writeback_bytes && first + count < plan.sample_count) {
            written = file.start_writeback();
            unflushed = 0;
        }
    }
    return written;
}

// Long buffers are encoded on other threads, a few pieces ahead of the one being written: the
// encoding of a sample depends only on the sample and its position, so the pieces are
// independent, and the file still gets them in order. At most `pieces_ahead` + 1 pieces are
// held at once.
constexpr std::size_t encode_beside_from = std::size_t{1} << 20;
constexpr std::size_t piece_samples = std::size_t{1} << 18;
constexpr std::size_t pieces_ahead = 3;

Result<Done> write_encoded_beside(StagedFile& file, const WavLayout& plan, std::span<const float> samples,
                                  const SamplesReady& ready) {
    const std::size_t piece_count = (plan.sample_count + piece_samples - 1) / piece_samples;
    const std::size_t bytes_per_sample = plan.bits / 8;
    struct Piece {
        std::vector<unsigned char> bytes;
        std::future<void> done;
    };
    std::deque<Piece> pending;
    std::size_t next = 0;
    auto start_piece = [&] {
        const std::size_t first = next * piece_samples;
        const std::size_t count = std::min(piece_samples, plan.sample_count - first);
        Piece piece;
        piece.bytes.resize(count * bytes_per_sample);
        unsigned char* out = piece.bytes.data();
        auto encode = [&plan, &ready, samples, first, count, out] {
            if (ready) ready(first + count);
            encode_samples(plan, samples, first, count, out, nullptr);
        };
        try {
            piece.done = std::async(std::launch::async, encode);
        } catch (const std::system_error&) {
            encode();  // no thread to be had: encoded here
        }
        pending.push_back(std::move(piece));
        ++next;
    };
    Result<Done> outcome = Done{};
    std::size_t unflushed = 0;
    for (std::size_t written = 0; written < piece_count; ++written) {
        while (next < piece_count && next <= written + pieces_ahead) start_piece();
        Piece& piece = pending.front();
        if (piece.done.valid()) piece.done.get();
        if (outcome) {
            outcome = file.write(piece.bytes.data(), piece.bytes.size());
            unflushed += piece.bytes.size();
            if (outcome && unflushed >= writeback_bytes && written + 1 < piece_count) {
                outcome = file.start_writeback();
                unflushed = 0;
            }
        }
        pending.pop_front();
        if (!outcome) {
            // The pieces still being encoded read the samples: wait for them before returning.
            for (Piece& rest : pending) {
                if (rest.done.valid()) rest.done.get();
            }
            break;
        }
    }
    return outcome;
}

}  // namespace

Result<std::string> encode_wav_bytes(std::span<const float> samples, std::uint32_t sample_rate,
                                      std::uint16_t source_bit_depth, std::uint16_t channels) {
    Result<WavLayout> layout = plan_wav(samples.size(), sample_rate, source_bit_depth, channels);
    if (!layout.ok()) {
        return fail(layout.error());
    }
    const WavLayout& plan = layout.value();
    std::string bytes = plan.header;
    const std::size_t header_size = bytes.size();
    bytes.resize(header_size + plan.sample_count * (plan.bits / 8));
    encode_samples(plan, samples, 0, plan.sample_count,
                   reinterpret_cast<unsigned char*>(bytes.data() + header_size), nullptr);
    return bytes;
}

Result<StagedFile> stage_wav_f32(const std::filesystem::path& path, std::span<const float> samples,
                                 std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                                 std::uint16_t channels, PcmTotals* totals, const SamplesReady& ready) {
    const std::string name = file_name_text(path);
    if (path.has_parent_path()) {
        // A failure here shows up when the file is created.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    Result<WavLayout> layout = plan_wav(samples.size(), sample_rate, source_bit_depth, channels);
    if (!layout.ok()) {
        return fail("Can't write " + name + ": " + layout.error());
    }
    const WavLayout& plan = layout.value();
    Result<StagedFile> staged = StagedFile::create(path);
    if (!staged.ok()) {
        return fail("Can't write " + name + ": " + staged.error());
    }
    Result<Done> written = staged.value().write(plan.header.data(), plan.header.size());
    if (written) {
        if (totals == nullptr && plan.sample_count >= encode_beside_from) {
            written = write_encoded_beside(staged.value(), plan, samples, ready);
        } else {
            if (ready) ready(samples.size());
            written = write_encoded(staged.value(), plan, samples, totals);
        }
    }
    if (!written) {
        return fail("Can't write " + name + ": " + written.error());
    }
    if (totals != nullptr) {
        // Samples of an incomplete last frame are not written but belong to the buffer.
        for (std::size_t i = plan.sample_count; i < samples.size(); ++i) totals->add(samples[i]);
    }
    return staged;
}

Result<Done> write_wav_f32(const std::filesystem::path& path, std::span<const float> samples,
                           std::uint32_t sample_rate, std::uint16_t source_bit_depth,
                           std::uint16_t channels, PcmTotals* totals, const SamplesReady& ready) {
    Result<StagedFile> staged =
        stage_wav_f32(path, samples, sample_rate, source_bit_depth, channels, totals, ready);
    if (!staged.ok()) {
        return fail(staged.error());
    }
    if (Result<Done> committed = staged.value().commit(); !committed) {
        return fail("Can't write " + file_name_text(path) + ": " + committed.error());
    }
    return Done{};
}

}  // namespace tessaloom::wav_io
