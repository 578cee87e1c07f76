/*
 * Turns a sequential byte source into a checked WAV format and then into decoded samples.
 * `WavReader::create` walks the chunks through `HeaderStream`, lets `read_fmt_chunk` and its tail
 * functions validate the format, and stops at the first audio byte, where sample reading takes
 * over. The integer, float and normalized reads, single or in blocks, end up in `read_block`,
 * which checks once whether the file suits the request, stages raw bytes and converts them in
 * runs. `samples_read_` and `at_end_` carry the progress from call to call, so the different reads
 * advance through one stream.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "wav_io/wav_io.h"

namespace tessaloom::wav_io {

// `detail` adds something only for io and format failures; the other kinds have a fixed sentence.
std::string WavError::message() const {
    switch (kind) {
        case Kind::io: return detail;
        case Kind::format: return "Ill-formed WAVE file: " + detail;
        case Kind::unsupported: return "The wave format of the file is not supported.";
        case Kind::too_wide: return "The sample has more bits than the destination type.";
        case Kind::unfinished_sample:
            return "The number of samples written is not a multiple of the number of channels.";
        case Kind::sample_format_mismatch: return "The sample format differs from the destination format.";
    }
    return detail;
}

std::string describe_error(const WavError& error) {
    switch (error.kind) {
        case WavError::Kind::io: return "could not read the file (" + error.detail + ")";
        case WavError::Kind::format:
            // Compared with the exact reason `WavReader::create` gives, so rewording it there
            // means rewording it here, or users get the plain ill-formed text.
            if (error.detail == "no RIFF tag found")
                return "this is not a WAV file (it is empty, damaged, or a macOS \"._\" metadata file)";
            return error.message();
        case WavError::Kind::unsupported:
            return "this WAV encoding is not supported; export it as 16/24-bit PCM or 32-bit float";
        default: return error.message();
    }
}

namespace {

constexpr std::uint16_t tag_pcm = 0x0001;
constexpr std::uint16_t tag_adpcm = 0x0002;
constexpr std::uint16_t tag_ieee_float = 0x0003;
constexpr std::uint16_t tag_extensible = 0xFFFE;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: the tag in the first two bytes, then a fixed tail.
constexpr std::array<std::uint8_t, 16> subtype_pcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::array<std::uint8_t, 16> subtype_float = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Sequential header reads over a WavInput: each read must be complete, a short one is an I/O
// failure with the short-read text.
class HeaderStream {
public:
    // Keeps a reference, so the input has to outlive this object and stay where it is while the
    // header is being read.
    explicit HeaderStream(WavInput& input) : input_(input) {}

    // Loops because `WavInput::read` may return less than asked at the edge of its buffer: with 3
    // bytes buffered and 4 wanted, the first pass takes 3 and the second 1.
    std::optional<WavError> read_exact(char* destination, std::size_t length) {
        std::size_t total = 0;
        while (total < length) {
            auto got = input_.read(destination + total, length - total);
            if (!got) return got.error();
            if (got.value() == 0) return WavError::io(short_read_text);
            total += got.value();
        }
        return std::nullopt;
    }

    std::optional<WavError> u16(std::uint16_t& value) {
        unsigned char b[2];
        if (auto e = read_exact(reinterpret_cast<char*>(b), 2)) return e;
        // Little-endian: bytes 0x44 0xAC give 0xAC44, which is 44100. `value` is left alone when
        // the read fails.
        value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return std::nullopt;
    }

    std::optional<WavError> u32(std::uint32_t& value) {
        unsigned char b[4];
        if (auto e = read_exact(reinterpret_cast<char*>(b), 4)) return e;
        // Each byte is widened to 32 unsigned bits before the shift; otherwise a top byte of 0x80
        // or more would be shifted into the sign bit of an `int`.
        value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return std::nullopt;
    }

    // The input cannot seek, so skipped bytes are read and dropped, at most 1024 at a time. A
    // chunk that claims more bytes than the file holds therefore ends in the short-read failure.
    std::optional<WavError> skip(std::uint64_t length) {
        char scratch[1024];
        while (length > 0) {
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof scratch));
            auto got = input_.read(scratch, step);
            if (!got) return got.error();
            if (got.value() == 0) return WavError::io(short_read_text);
            length -= got.value();
        }
        return std::nullopt;
    }

private:
    WavInput& input_;
};

// Leaves the enclosing function with the failure, if there is one. The `WavError` converts to both
// return types used here, `std::optional<WavError>` and `WavResult`. The `do`/`while` wrapper
// makes it one statement, so it also works after an unbraced `if`.
#define TESSALOOM_TRY(expression)            \
    do {                                     \
        if (auto failure_ = (expression)) {  \
            return std::move(*failure_);     \
        }                                    \
    } while (false)

// The container size is kept apart from the bit count because they can differ: 24-bit samples in
// 4-byte containers have 24 here and 4 there.
struct FormatInfo {
    WavFormat format;
    std::uint16_t bytes_per_sample = 0;
};

// Starts after the 16 common bytes and has to consume exactly the rest of the chunk, since
// `create` takes the very next bytes as a chunk header.
std::optional<WavError> read_pcm_tail(HeaderStream& in, std::uint32_t chunk_length, const WavFormat& format) {
    bool has_extra_size = false;
    switch (chunk_length) {
        case 16: break;
        case 18:
        case 40: has_extra_size = true; break;
        default: return WavError::format("unexpected fmt chunk size");
    }
    if (has_extra_size) {
        std::uint16_t extra_size = 0;  // ignored for integer PCM; non-zero values occur in practice
        TESSALOOM_TRY(in.u16(extra_size));
        // Applies to the longer forms only. Plain 32-bit PCM passes with a 16-byte chunk but is
        // refused here with 18 bytes; `open` can still repair that file, because the rebuilt
        // header uses the 16-byte form.
        if (format.bits_per_sample != 8 && format.bits_per_sample != 16 && format.bits_per_sample != 24)
            return WavError::format("bits per sample is not 8 or 16");
    }
    // 22 bytes are what remains of 40 after the 16 common bytes and the 2-byte extra size.
    if (chunk_length == 40) TESSALOOM_TRY(in.skip(22));
    return std::nullopt;
}

// Stricter than the PCM tail: the 40-byte form is refused and the extra size has to be 0.
std::optional<WavError> read_float_tail(HeaderStream& in, std::uint32_t chunk_length, WavFormat& format) {
    const bool has_extra_size = chunk_length == 18;
    if (!has_extra_size && chunk_length != 16) return WavError::format("unexpected fmt chunk size");
    if (has_extra_size) {
        std::uint16_t extra_size = 0;
        TESSALOOM_TRY(in.u16(extra_size));
        if (extra_size != 0) return WavError::format("unexpected WAVEFORMATEX size");
    }
    if (format.bits_per_sample != 32) return WavError::format("bits per sample is not 32");
    // The caller filled in integer as the default, so this is what makes `decoding` pick the float
    // path.
    format.sample_format = SampleFormat::floating;
    return std::nullopt;
}

// Reads 24 bytes after the common 16, exactly filling a 40-byte chunk. The channel mask is read
// only to get past it.
std::optional<WavError> read_extensible_tail(HeaderStream& in, std::uint32_t chunk_length, WavFormat& format) {
    if (chunk_length < 40) return WavError::format("unexpected fmt chunk size");
    std::uint16_t extra_size = 0;
    TESSALOOM_TRY(in.u16(extra_size));
    if (extra_size != 22) return WavError::format("unexpected WAVEFORMATEXTENSIBLE size");
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
    std::array<std::uint8_t, 16> subformat{};
    TESSALOOM_TRY(in.u16(valid_bits));
    TESSALOOM_TRY(in.u32(channel_mask));
    TESSALOOM_TRY(in.read_exact(reinterpret_cast<char*>(subformat.data()), subformat.size()));
    // Bytes of a format chunk longer than 40 are not skipped: such a file fails on the next chunk
    // header and goes through the repair, which reads the chunk by its stated size.
    SampleFormat sample_format;
    // All 16 bytes have to match. A sub-format with a familiar tag but another tail is refused
    // here, while the repair in `open` looks at its first two bytes alone and may accept it.
    if (subformat == subtype_pcm) sample_format = SampleFormat::integer;
    else if (subformat == subtype_float) sample_format = SampleFormat::floating;
    else return WavError::unsupported();
    // The valid-bits field wins when set (24 bits in 4-byte containers); 0 is a common mistake.
    if (valid_bits > 0) format.bits_per_sample = valid_bits;
    // Checked after the valid-bits field was applied, so it is the effective width that has to be
    // 32.
    if (sample_format == SampleFormat::floating && format.bits_per_sample != 32)
        return WavError::format("bits per sample is not 32");
    format.sample_format = sample_format;
    return std::nullopt;
}

// Checks the common 16 bytes for consistency, then lets the tail function for the tag read the
// rest and adjust the format. For 16-bit stereo at 44100 Hz the block align is 4, which gives 2
// bytes per sample, and the byte rate has to be 4 × 44100 = 176400.
WavResult<FormatInfo> read_fmt_chunk(HeaderStream& in, std::uint32_t chunk_length) {
    if (chunk_length < 16) return WavError::format("invalid fmt chunk size");
    std::uint16_t format_tag = 0, channels = 0, block_align = 0, bits_per_sample = 0;
    std::uint32_t sample_rate = 0, byte_rate = 0;
    TESSALOOM_TRY(in.u16(format_tag));
    TESSALOOM_TRY(in.u16(channels));
    TESSALOOM_TRY(in.u32(sample_rate));
    TESSALOOM_TRY(in.u32(byte_rate));
    TESSALOOM_TRY(in.u16(block_align));
    TESSALOOM_TRY(in.u16(bits_per_sample));

    // Has to come before the division by `channels`.
    if (channels == 0) return WavError::format("file contains zero channels");
    const std::uint16_t bytes_per_sample = static_cast<std::uint16_t>(block_align / channels);
    // Fewer bits than the container holds is allowed (24 bits in 4 bytes).
    if (static_cast<std::uint32_t>(bits_per_sample) > static_cast<std::uint32_t>(bytes_per_sample) * 8u)
        return WavError::format("sample bits exceeds size of sample");
    // Multiplied in 64 bits: a 16-bit times a 32-bit value can exceed 32 bits, and a wrapped
    // product could match a wrong byte rate.
    if (static_cast<std::uint64_t>(byte_rate) != static_cast<std::uint64_t>(block_align) * sample_rate)
        return WavError::format("inconsistent fmt chunk");
    if (bits_per_sample % 8 != 0) return WavError::format("bits per sample is not a multiple of 8");
    // Together with the container check above, this guarantees at least one byte per sample, which
    // `create` relies on as a divisor. A block align of 1 with 2 channels gives 0 bytes, and any
    // non-zero bit count exceeds that.
    if (bits_per_sample == 0) return WavError::format("bits per sample is 0");

    FormatInfo info;
    info.format = WavFormat{channels, sample_rate, bits_per_sample, SampleFormat::integer};
    info.bytes_per_sample = bytes_per_sample;
    switch (format_tag) {
        case tag_pcm: TESSALOOM_TRY(read_pcm_tail(in, chunk_length, info.format)); break;
        case tag_adpcm: return WavError::unsupported();
        case tag_ieee_float: TESSALOOM_TRY(read_float_tail(in, chunk_length, info.format)); break;
        case tag_extensible: TESSALOOM_TRY(read_extensible_tail(in, chunk_length, info.format)); break;
        default: return WavError::unsupported();
    }
    return info;
}

}  // namespace

WavReader::WavReader(WavInput input, WavFormat format, std::uint16_t bytes_per_sample, std::uint32_t num_samples)
    : input_(std::move(input)), format_(format), bytes_per_sample_(bytes_per_sample), num_samples_(num_samples) {}

// Succeeds only when a format chunk came before the data chunk. It returns right after the data
// size, so the next byte `input_` delivers is the first audio byte.
WavResult<WavReader> WavReader::create(WavInput input) {
    HeaderStream in(input);
    char tag[4];
    TESSALOOM_TRY(in.read_exact(tag, 4));
    if (std::memcmp(tag, "RIFF", 4) != 0) return WavError::format("no RIFF tag found");
    std::uint32_t riff_size = 0;  // not relied on: many writers get it wrong
    TESSALOOM_TRY(in.u32(riff_size));
    TESSALOOM_TRY(in.read_exact(tag, 4));
    if (std::memcmp(tag, "WAVE", 4) != 0) return WavError::format("no WAVE tag found");

    std::optional<FormatInfo> format;
    for (;;) {
        char id[4];
        std::uint32_t length = 0;
        TESSALOOM_TRY(in.read_exact(id, 4));
        TESSALOOM_TRY(in.u32(length));
        if (std::memcmp(id, "fmt ", 4) == 0) {
            auto info = read_fmt_chunk(in, length);
            if (!info) return info.error();
            format = info.value();  // a later format chunk replaces an earlier one
        } else if (std::memcmp(id, "fact", 4) == 0) {
            // Only the sample count at its start is read; its value is redundant for PCM, and a
            // failed read here shows up at the next chunk header.
            std::uint32_t ignored = 0;
            (void)in.u32(ignored);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The sample count below is computed from the format, so a data chunk that comes first
            // cannot be interpreted.
            if (!format) return WavError::format("missing fmt chunk");
            const std::uint32_t bytes_per_sample = format->bytes_per_sample;
            const std::uint32_t num_samples = length / bytes_per_sample;
            // Catches a cut-off sample: 4001 bytes at 2 bytes per sample give 2000 samples, and
            // 2000 × 2 is not 4001. The product cannot wrap, as it is at most `length`.
            if (num_samples * bytes_per_sample != length)
                return WavError::format("data chunk length is not a multiple of sample size");
            // Whole frames only: 6 bytes of 16-bit stereo are 3 samples and are refused. This
            // keeps the division in `frames` exact.
            if (num_samples % format->format.channels != 0) return WavError::format("invalid data chunk length");
            // Moving the input carries along its buffer and position, so audio bytes fetched
            // together with the header are not lost. `in` still refers to the old object and must
            // not be used after this.
            return WavReader(std::move(input), format->format, format->bytes_per_sample, num_samples);
        } else {
            // Unknown chunks are skipped by their stated length, without a pad byte; files that
            // need the pad byte go through the repair.
            TESSALOOM_TRY(in.skip(length));
        }
    }
}

// Picks the layout from container size and bit count together, since neither is enough alone: 4
// bytes may hold 24 or 32 bits. A header can pass `create` and still end up unsupported here, for
// example with 20 valid bits in a 3-byte container; its samples then fail on reading.
WavReader::Decoding WavReader::decoding() const {
    const auto bits = format_.bits_per_sample;
    if (format_.sample_format == SampleFormat::floating)
        return bytes_per_sample_ == 4 && bits == 32 ? Decoding::f32 : Decoding::unsupported;
    switch (bytes_per_sample_) {
        case 1: return bits == 8 ? Decoding::u8 : Decoding::unsupported;
        case 2: return bits == 16 ? Decoding::s16 : Decoding::unsupported;
        case 3: return bits == 24 ? Decoding::s24 : Decoding::unsupported;
        case 4: return bits == 24 ? Decoding::s24_in_32 : bits == 32 ? Decoding::s32 : Decoding::unsupported;
        default: return Decoding::unsupported;
    }
}

namespace {

// `kind` is the numeric value of `WavReader::Decoding`, so these cases depend on the order of its
// enumerators; integer kind 4, `s32`, takes the default branch.
inline std::int32_t decode_int(const unsigned char* p, int kind) {
    switch (kind) {
        // 8-bit samples are stored unsigned around 128: 0 becomes -128, 128 becomes 0 and 255
        // becomes 127.
        case 0: return static_cast<std::int32_t>(p[0]) - 128;
        // The cast to 16 signed bits makes the widening carry the sign: FF FF is 65535 unsigned
        // and comes out as -1.
        case 1: return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        case 2: {
            const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                    (static_cast<std::uint32_t>(p[2]) << 16);
            // Moves the 24-bit sign into bit 31, then shifts back arithmetically to spread it. FF
            // FF FF becomes 0xFFFFFF00 and then -1; 00 00 80 becomes -8388608.
            return static_cast<std::int32_t>(u << 8) >> 8;
        }
        case 3: {
            // The sample sits in the low three bytes; the fourth is padding and is ignored,
            // whatever it holds.
            const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                    (static_cast<std::uint32_t>(p[2]) << 16);
            return static_cast<std::int32_t>(u << 8) >> 8;
        }
        default: {
            const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                    (static_cast<std::uint32_t>(p[2]) << 16) |
                                    (static_cast<std::uint32_t>(p[3]) << 24);
            return static_cast<std::int32_t>(u);
        }
    }
}

// Reinterprets the stored bits without clamping, so values beyond ±1, infinities and NaN reach the
// caller as they are.
inline float decode_float(const unsigned char* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return std::bit_cast<float>(u);
}

// Converts `count` stored samples with the decoding chosen once for the whole run, so the loop
// has no per-sample branch and a constant sample width. Kinds as in `Decoding`.
template <typename Out, typename Convert>
void convert_run(Out* out, const unsigned char* bytes, std::size_t count, int kind, const Convert& convert) {
    // The kind is passed as a type, so each call below instantiates its own loop in which the
    // converter sees a compile-time constant.
    auto run = [&](auto constant_kind, std::size_t width) {
        for (std::size_t i = 0; i < count; ++i) out[i] = convert(bytes + i * width, constant_kind);
    };
    // The numbers have to follow the order of `WavReader::Decoding`, and each width has to equal
    // the container size `decoding` requires for that kind, or the loop would step out of line
    // with the samples.
    switch (kind) {
        case 0: run(std::integral_constant<int, 0>{}, 1); break;
        case 1: run(std::integral_constant<int, 1>{}, 2); break;
        case 2: run(std::integral_constant<int, 2>{}, 3); break;
        case 3: run(std::integral_constant<int, 3>{}, 4); break;
        case 4: run(std::integral_constant<int, 4>{}, 4); break;
        case 5: run(std::integral_constant<int, 5>{}, 4); break;
        default: break;  // undecodable layouts are refused before any sample is converted
    }
}

}  // namespace

// Shared block loop. `convert(bytes, decoding)` turns one stored sample into the output type;
// which samples fail is decided before any byte is read, as for single-sample reads.
template <typename Out, typename Convert>
SampleBlock WavReader::read_block(std::span<Out> out, Convert convert) {
    SampleBlock block;
    // Clipping to the samples left keeps `samples_read_` from passing `num_samples_`, and since
    // that count has 32 bits, the casts of `wanted` below lose nothing.
    const std::size_t wanted = std::min<std::size_t>(out.size(), samples_left());
    if (wanted == 0) return block;

    const Decoding kind = decoding();
    const bool file_is_float = format_.sample_format == SampleFormat::floating;
    std::optional<WavError> refusal;
    // The mismatch is tested first, so asking for integers from a float file reports the mismatch
    // even when its layout is also undecodable.
    if (file_is_float ? !Convert::accepts_floats : !Convert::accepts_integers)
        refusal = WavError{WavError::Kind::sample_format_mismatch, {}};
    else if (kind == Decoding::unsupported)
        refusal = WavError::unsupported();
    if (refusal) {
        // Refused samples still count as taken, though no byte is read; a caller looping until
        // `samples_left` is 0 therefore finishes.
        samples_read_ += static_cast<std::uint32_t>(wanted);
        block.consumed = wanted;
        block.first_error = std::move(refusal);
        return block;
    }
    if (at_end_) {
        samples_read_ += static_cast<std::uint32_t>(wanted);
        block.consumed = wanted;
        block.first_error = WavError::io(short_read_text);
        return block;
    }

    const std::size_t width = bytes_per_sample_;
    const std::size_t bytes_wanted = wanted * width;
    // Staging holds at most 1 MiB, whatever the header claims.
    const std::size_t staging_wanted = std::min<std::size_t>(bytes_wanted, std::size_t{1} << 20);
    // Grows only and is kept between calls, so repeated blocks of similar size do not allocate
    // again.
    if (staging_.size() < staging_wanted) staging_.resize(staging_wanted);

    std::size_t done = 0;  // samples consumed
    while (done < wanted) {
        // Rounded down to whole samples: 1048576 bytes of staging hold 349525 samples of 3 bytes,
        // and one byte stays unused.
        const std::size_t samples_now = std::min(wanted - done, staging_.size() / width);
        const std::size_t bytes_now = samples_now * width;
        std::size_t got = 0;
        std::optional<WavError> read_error;
        // A single read may be short without the file being at its end, so the loop goes on until
        // the run is full, the input ends or an error occurs.
        while (got < bytes_now) {
            auto step = input_.read(staging_.data() + got, bytes_now - got);
            if (!step) {
                read_error = step.error();
                break;
            }
            if (step.value() == 0) {
                at_end_ = true;
                break;
            }
            got += step.value();
        }
        // Bytes of an incomplete last sample are dropped: 7 bytes at width 2 make 3 samples.
        const std::size_t whole = got / width;
        const auto* bytes = reinterpret_cast<const unsigned char*>(staging_.data());
        // Written at `decoded`, not at `done`: the two drift apart after a failed sample, and the
        // output has to stay without gaps.
        convert_run(out.data() + block.decoded, bytes, whole, static_cast<int>(kind), convert);
        block.decoded += whole;
        done += whole;
        if (whole < samples_now) {
            // The sample that was cut short fails; with the end reached, so does every later one.
            // After an operating-system error the next sample tries again.
            if (!block.first_error) block.first_error = read_error ? *read_error : WavError::io(short_read_text);
            // Suppose 100 samples of 2 bytes are wanted and the file ends after 101 bytes. 50 are
            // decoded, the 51st is cut short, and `done` jumps to 100, so the block reports 100
            // consumed, 50 decoded and the short-read error.
            done += 1;
            if (at_end_) done = wanted;
        }
    }
    // The loop ends only once all wanted samples were decoded or failed, so the whole request
    // counts as consumed.
    samples_read_ += static_cast<std::uint32_t>(wanted);
    block.consumed = wanted;
    return block;
}

namespace {

// The two flags tell `read_block` which files this converter suits; a file of the other sort is
// refused before the call operator runs.
struct IntConvert {
    static constexpr bool accepts_integers = true;
    static constexpr bool accepts_floats = false;
    std::int32_t operator()(const unsigned char* p, auto kind) const { return decode_int(p, static_cast<int>(kind)); }
};

// Ignores the kind, because `f32` is the only decodable layout of a float file.
struct FloatConvert {
    static constexpr bool accepts_integers = false;
    static constexpr bool accepts_floats = true;
    float operator()(const unsigned char* p, auto) const { return decode_float(p); }
};

struct NormalizedConvert {
    static constexpr bool accepts_integers = true;
    static constexpr bool accepts_floats = true;
    // 2^-(bits - 1). Dividing by a power of two and multiplying by its reciprocal give the same
    // bits (the integer widths decoded here never come near the subnormal range), and the
    // multiplication is far cheaper.
    float inverse_scale = 1.0f;
    // With 16 bits the factor is 2^-15: -32768 becomes -1.0 and 16384 becomes 0.5. Integers of 32
    // bits are first rounded to single precision, so 2147483647 comes out as exactly 1.0, while
    // narrower widths convert exactly.
    float operator()(const unsigned char* p, auto kind) const {
        const int k = static_cast<int>(kind);
        if (k == 5) return decode_float(p);  // Decoding::f32
        return static_cast<float>(decode_int(p, k)) * inverse_scale;
    }
};

}  // namespace

SampleBlock WavReader::read_ints(std::span<std::int32_t> out) { return read_block(out, IntConvert{}); }

SampleBlock WavReader::read_floats(std::span<float> out) { return read_block(out, FloatConvert{}); }

SampleBlock WavReader::read_normalized(std::span<float> out) {
    // The scale follows the bit count, not the container: 24 bits in 4 bytes use 2^-23, just like
    // packed 24-bit samples. Float files pass through `FloatConvert`'s decoding routine unscaled.
    NormalizedConvert convert;
    // One over 2^(bits − 1), the full-scale value of a signed sample of that width.
    // (A header may state any width; layouts we cannot decode never use the scale.)
    convert.inverse_scale = std::ldexp(1.0f, 1 - std::max<int>(format_.bits_per_sample, 1));
    return read_block(out, convert);
}

// A block of one sample, so it fails under the same rules as `read_ints` and moves the same
// position. With at least one sample left, the block holds either a decoded value or an error,
// which is why `first_error` can be dereferenced without a test.
std::optional<WavResult<std::int32_t>> WavReader::next_int() {
    if (samples_left() == 0) return std::nullopt;
    std::int32_t value = 0;
    const SampleBlock block = read_ints(std::span<std::int32_t>(&value, 1));
    if (block.decoded == 1) return WavResult<std::int32_t>(value);
    return WavResult<std::int32_t>(*block.first_error);
}

// The float counterpart of `next_int`: on an integer file each call yields the mismatch error and
// still uses up one sample.
std::optional<WavResult<float>> WavReader::next_float() {
    if (samples_left() == 0) return std::nullopt;
    float value = 0;
    const SampleBlock block = read_floats(std::span<float>(&value, 1));
    if (block.decoded == 1) return WavResult<float>(value);
    return WavResult<float>(*block.first_error);
}

}  // namespace tessaloom::wav_io
