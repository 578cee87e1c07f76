/*
 * Decodes WAV and 16-bit AIFF files into float samples, converts them to 16-bit sound at the
 * output rate, and writes the result as WAV or AIFF. The usual path is decode, check_content,
 * convert, then write_wav or write_aiff; the steps pass plain values and share no state. Rate
 * changes use a table of windowed-sinc filters, one row per fraction of an input frame. Conversion
 * keeps a fixed order of rounding and adding, so speeding it up must not change the samples.
 */
#include "kit_formats/sample_conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <span>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/readable_file.h"
#include "files/staged_file.h"
#include "wav_io/audio_headers.h"
#include "wav_io/wav_io.h"

namespace tessaloom::kit_formats {

namespace {

constexpr const char* invalid_content_message = "Audio is empty, incomplete, or contains invalid values.";
constexpr const char* aiff_format_message =
    "AIFF import supports 16-bit mono/stereo PCM at 8\u2013192 kHz. Use WAV for other bit depths.";

// ---- Resampling constants ----
constexpr std::size_t phase_count = 1024;
// An even count has no middle tap: 31 lie before the input frame, one on it and 32 after it.
constexpr std::size_t tap_count = 64;
constexpr std::ptrdiff_t taps_before = 31;  // taps at offsets -31 … 32 around the input position
// Puts the cutoff at 94 % of half the lower of the two rates, leaving room for the filter's slope
// before frequencies that would fold back.
constexpr double cutoff_margin = 0.94;

// Two doubles handled together; elementwise operations round exactly like scalar ones.
typedef double double2 __attribute__((vector_size(16)));

bool rate_in_range(std::uint32_t rate) { return rate >= min_source_rate && rate <= max_source_rate; }

std::uint16_t read_be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t read_be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// The four writers below build the bytes by shifting, so the files come out the same on any host
// byte order: little-endian for WAV, big-endian for AIFF.
void put_le16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put_le32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
void put_be16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}
void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// `file_size` only caps the first reservation; how much is decoded depends on the reader.
Result<DecodedSound> decode_wav(const std::filesystem::path& source, const std::string& name,
                                std::uint64_t file_size) {
    auto opened = wav_io::open(source);
    if (!opened) return fail("Can't read " + name + ": " + wav_io::describe_error(opened.error()));
    wav_io::WavReader& reader = opened.value();
    const wav_io::WavFormat& format = reader.format();
    if (!rate_in_range(format.sample_rate) || (format.channels != 1 && format.channels != 2))
        return fail("Use mono or stereo audio at 8\u2013192 kHz.");

    DecodedSound sound;
    sound.channels = format.channels;
    sound.sample_rate = format.sample_rate;
    // The header's sample count is not trusted for the allocation: a lying data size would ask
    // for gigabytes. Room for what the file can hold at most, then grow with what it delivers.
    const std::uint64_t bytes_per_sample = std::max<std::uint64_t>(1, (format.bits_per_sample + 7u) / 8u);
    // A header that claims 1,000,000,000 samples in a 16-bit file of 1,000,044 bytes reserves room
    // for 500,022.
    sound.samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.len(), file_size / bytes_per_sample)));
    constexpr std::size_t block = 1 << 16;
    while (reader.samples_left() > 0) {
        const std::size_t start = sound.samples.size();
        // Grows by at most 65,536 values, lets the reader fill the new part, then cuts back to
        // what was decoded, so no zero-filled tail remains after a short read.
        sound.samples.resize(start + std::min<std::size_t>(block, reader.samples_left()));
        const wav_io::SampleBlock got =
            reader.read_normalized(std::span<float>(sound.samples.data() + start, sound.samples.size() - start));
        // One bad sample fails the whole sound; what was decoded before it is dropped.
        if (got.first_error) return fail(got.first_error->message());
        sound.samples.resize(start + got.decoded);
        // Without this exit, a reader that still reports samples left but delivers none would keep
        // the loop running for ever.
        if (got.consumed == 0) break;
    }
    return sound;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) { return read_regular_file(path); }

// One phase of the interpolation table per 1/1024 of an input frame, each normalised to unit
// gain at zero frequency so that a constant signal passes unchanged.
std::vector<double> interpolation_table(std::uint32_t source_rate) {
    // 1,024 rows of 64 doubles, 512 KiB, built anew for each sound that needs a rate change.
    std::vector<double> table(phase_count * tap_count);
    // The cutoff as a fraction of half the input rate. From 48,000 to 44,100 it is 0.91875 × 0.94
    // = 0.863625; when the rate goes up, the ratio is held at 1 and the result is 0.94.
    const double g = std::min(static_cast<double>(output_rate) / static_cast<double>(source_rate), 1.0) * cutoff_margin;
    for (std::size_t p = 0; p < phase_count; ++p) {
        const double f = static_cast<double>(p) / static_cast<double>(phase_count);
        double* row = table.data() + p * tap_count;
        double sum = 0.0;
        for (std::size_t t = 0; t < tap_count; ++t) {
            const double k = static_cast<double>(static_cast<std::ptrdiff_t>(t) - taps_before);
            // The tap's distance from the wanted position, in input frames times pi. `k` runs from
            // -31 to 32 and `f` is below 1, so the distance stays above -32 and reaches at most
            // 32.
            const double u = std::numbers::pi * (k - f);
            const double gu = g * u;
            // At distance 0, as in row 0 at tap 31, the formula would divide 0 by 0; its limit
            // there is `g`.
            const double s = std::fabs(gu) < 1e-10 ? g : g * std::sin(gu) / gu;
            // A Hann window that falls to 0 at a distance of 32 frames, so the taps fade out and
            // do not stop abruptly.
            const double w = 0.5 + 0.5 * std::cos(u / 32.0);
            row[t] = s * w;
            sum += row[t];
        }
        // Cutting the sinc to 64 taps leaves each row's sum slightly off 1, and by a different
        // amount per row. Without this division the level would ripple with the position.
        for (std::size_t t = 0; t < tap_count; ++t) row[t] /= sum;
    }
    return table;
}

}  // namespace

double DecodedSound::duration_seconds() const {
    if (sample_rate == 0) return 0.0;
    return static_cast<double>(frames()) / static_cast<double>(sample_rate);
}

// Tests the size before reading anything, then picks the decoder by the file's extension, not by
// its content. Failures found here carry the file name in front, so messages stay clear when many
// sounds are handled.
Result<DecodedSound> decode(const std::filesystem::path& source) {
    const std::string name = path_text::file_name_text(source);
    const auto prefixed = [&](const std::string& message) { return fail(name + ": " + message); };

    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return prefixed(path_text::system_error_text(errno));
    if (static_cast<std::uint64_t>(info.st_size) > max_source_file_bytes)
        return prefixed("One sound exceeds the 64 MB import limit.");

    const auto raw_extension = path_text::file_extension(source);
    // An extension that is not valid UTF-8 becomes an empty one and ends in the refusal below.
    const std::string extension = raw_extension && unicode::is_valid_utf8(*raw_extension)
                                      ? unicode::to_lower(*raw_extension)
                                      : std::string();
    // Only a starting value: each branch below either replaces it or returns.
    Result<DecodedSound> decoded = fail("");
    if (extension == "aif" || extension == "aiff") {
        auto bytes = read_whole_file(source);
        if (!bytes) return prefixed(bytes.error());
        decoded = parse_aiff(bytes.value());
    } else if (extension == "wav") {
        decoded = decode_wav(source, name, static_cast<std::uint64_t>(info.st_size));
    } else {
        return prefixed("Use WAV or uncompressed PCM AIFF. Convert other audio before exporting.");
    }
    if (!decoded) return prefixed(decoded.error());
    return decoded;
}

// Walks the chunks once and notes the format and the audio range, and checks them together
// afterwards, so COMM and SSND may come in either order. Other chunks are skipped. If a chunk
// appears twice, the later one counts.
Result<DecodedSound> parse_aiff(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t size = bytes.size();
    // The size stored in the FORM header is not used; chunks are measured against the bytes
    // actually present.
    if (size < 12 || bytes.substr(0, 4) != "FORM" || bytes.substr(8, 4) != "AIFF")
        return fail("Use uncompressed PCM AIFF (AIFC is not supported).");
    if (size < 20) return fail("Missing AIFF format.");

    std::optional<std::uint16_t> channels;
    std::uint16_t sample_size = 0;
    std::uint32_t rate = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> audio;  // [begin, end)

    std::uint64_t offset = 12;
    // The subtraction is unsigned and would wrap to a huge number if `offset` passed `size`; the
    // break at the end of the loop prevents that.
    while (size - offset >= 8) {
        const std::string_view id = bytes.substr(offset, 4);
        const std::uint64_t chunk_size = read_be32(data + offset + 4);
        const std::uint64_t body = offset + 8;
        // Computed in 64 bits, so a chunk size close to 4 GiB cannot wrap round and slip past the
        // test below.
        const std::uint64_t end = body + chunk_size;
        if (end > size) return fail("Invalid AIFF chunk.");
        if (id == "COMM" && chunk_size >= wav_io::aiff_common_bytes) {
            const std::optional<wav_io::AiffCommon> common = wav_io::read_aiff_common(bytes.substr(body, chunk_size));
            channels = common->channels;
            sample_size = common->bits_per_sample;
            // An unusable rate (negative, infinite, beyond 32 bits) is refused below with the rest.
            rate = common->sample_rate.value_or(0);
        } else if (id == "SSND" && chunk_size >= 8) {
            // The chunk body opens with two 4-byte numbers, an offset and a block size, and the
            // samples start after both plus the offset. With the body at byte 46 and offset 0,
            // audio starts at byte 54.
            const std::uint64_t start = body + 8 + std::uint64_t{read_be32(data + body)};
            if (start > end) return fail("Invalid AIFF offset.");
            audio = std::make_pair(start, end);
        }
        // Chunks are padded to an even length, so a body of 5 bytes is followed by one extra byte.
        // If that byte is missing at the end of the file, `offset` becomes `size` + 1 and the walk
        // simply ends.
        offset = end + (chunk_size % 2);
        if (offset > size) break;
    }
    if (!channels) return fail("Missing AIFF format.");
    if (!audio) return fail("Missing AIFF audio.");
    // Must come before the remainder below: it leaves 1 or 2 channels, so the divisor there is 2
    // or 4 and not 0.
    if ((*channels != 1 && *channels != 2) || sample_size != 16 || !rate_in_range(rate)) return fail(aiff_format_message);
    const std::uint64_t audio_bytes = audio->second - audio->first;
    if (audio_bytes % (2u * *channels) != 0) return fail("Incomplete AIFF audio frames.");

    DecodedSound sound;
    sound.channels = *channels;
    sound.sample_rate = rate;
    sound.samples.resize(audio_bytes / 2);
    const unsigned char* p = data + audio->first;
    for (float& sample : sound.samples) {
        const auto value = static_cast<std::int16_t>(read_be16(p));
        // Scales by 1/32768, which a float holds exactly: -32768 becomes -1.0 and 32767 becomes
        // about 0.99997.
        sample = static_cast<float>(value) * 0x1p-15f;
        p += 2;
    }
    return sound;
}

// Neither decode nor convert calls this. Without it, an empty sound passes through as an empty
// result, and quantise turns NaN into silence and infinities into full scale without any error.
Result<Done> check_content(const DecodedSound& sound) {
    if (sound.samples.empty() || sound.channels == 0 || sound.samples.size() % sound.channels != 0)
        return fail(std::string(invalid_content_message));
    for (float sample : sound.samples)
        if (!std::isfinite(sample)) return fail(std::string(invalid_content_message));
    return Done{};
}

std::int16_t quantise(double value) {
    // Has to come first: clamp lets NaN through, and casting NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    // Scaling by 32767 keeps the range symmetric: 1.0 gives 32767, -1.0 gives -32767, and -32768
    // does not occur.
    const double scaled = std::clamp(value, -1.0, 1.0) * 32767.0;
    // Round half away from zero without a library call: |scaled| ≤ 32767, so the truncation
    // fits and the remaining fraction is exact.
    const auto whole = static_cast<std::int32_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    // For example, 0.5 scales to 16383.5 and becomes 16384, and -0.5 becomes -16384.
    if (fraction >= 0.5) return static_cast<std::int16_t>(whole + 1);
    if (fraction <= -0.5) return static_cast<std::int16_t>(whole - 1);
    return static_cast<std::int16_t>(whole);
}

// Expects whole frames, which check_content verifies. Sets up the output size, then takes one of
// three ways: plain quantising when the rates are equal, or the filter in a stereo or a mono form.
// The filter loops rely on the output having one or two channels.
ConvertedSound convert(const DecodedSound& sound, bool mono) {
    ConvertedSound out;
    const std::uint16_t in_channels = sound.channels;
    out.channels = mono ? 1 : in_channels;
    // Avoids dividing by a zero rate or channel count; the result then has no samples.
    if (in_channels == 0 || sound.sample_rate == 0) return out;
    const std::uint64_t frames = sound.frames();
    // Rounds down: 5 frames at 48,000 give 4 at 44,100, and a single frame at 192,000 gives none.
    // The product is taken in 64 bits before dividing, so no precision is lost.
    const std::uint64_t out_frames = frames * output_rate / sound.sample_rate;
    const std::size_t out_channels = out.channels;
    out.samples.resize(static_cast<std::size_t>(out_frames) * out_channels);
    if (out_frames == 0) return out;

    // The input value of output channel c at frame k: the sample itself, or for mono output the
    // frame's mean, summed and divided in single precision.
    const auto input_value = [&](std::size_t c, std::uint64_t k) -> float {
        const float* frame = sound.samples.data() + k * in_channels;
        // For mono output `c` is 0, so a one-channel source returns its sample unchanged, without
        // the averaging.
        if (!mono || in_channels == 1) return frame[c];
        float sum = 0.0f;
        for (std::size_t ch = 0; ch < in_channels; ++ch) sum += frame[ch];
        return sum / static_cast<float>(in_channels);
    };

    // No filtering at equal rates: the samples are only rounded to 16 bits, and the table is not
    // built.
    if (sound.sample_rate == output_rate) {
        for (std::uint64_t n = 0; n < out_frames; ++n)
            for (std::size_t c = 0; c < out_channels; ++c)
                out.samples[n * out_channels + c] = quantise(static_cast<double>(input_value(c, n)));
        return out;
    }

    const std::vector<double> table = interpolation_table(sound.sample_rate);
    const double rate = static_cast<double>(sound.sample_rate);
    // Input position of output frame n: the frame i at or before it and the table row of the
    // fraction in between.
    struct Position {
        std::uint64_t frame;
        std::size_t row;
    };
    const auto position = [&](std::uint64_t n) {
        // Computed from `n` each time and not by adding a step, so rounding errors do not pile up
        // over a long sound. From 48,000 to 44,100, frame 1 gives 1.0884: input frame 1 and phase
        // 90, whose row starts at 90 × 64 = 5760.
        const double x = (rate * static_cast<double>(n)) / static_cast<double>(output_rate);
        const auto i = static_cast<std::uint64_t>(x);
        const auto p = static_cast<std::uint64_t>((x - static_cast<double>(i)) * static_cast<double>(phase_count));
        // The limits keep the last frame and the last row in bounds even if rounding pushes a
        // value up by one.
        return Position{std::min<std::uint64_t>(i, frames - 1), std::min<std::uint64_t>(p, phase_count - 1) * tap_count};
    };

    // The output channels' values, interleaved, with the edge frames repeated 31 times before and
    // 32 times after, so that tap t around input frame i reads frame i + t and never clamps.
    std::vector<float> padded((static_cast<std::size_t>(frames) + tap_count - 1) * out_channels);
    // Entry `m` holds input frame `m` - 31, held to the valid range. With 100 input frames there
    // are 163 entries: 0 to 30 repeat frame 0, 31 to 130 are the sound itself, and 131 to 162
    // repeat frame 99.
    for (std::size_t m = 0; m < padded.size() / out_channels; ++m) {
        const std::int64_t k = static_cast<std::int64_t>(m) - taps_before;
        const auto frame = static_cast<std::uint64_t>(std::clamp<std::int64_t>(k, 0, static_cast<std::int64_t>(frames) - 1));
        for (std::size_t c = 0; c < out_channels; ++c) padded[m * out_channels + c] = input_value(c, frame);
    }

    // Two sums per vector: each lane is one output sample adding its 64 products in tap order,
    // every product rounded before its addition (no fused multiply-add), so the result is the
    // same as one sum at a time. Several vectors in flight keep the adder busy.
    if (out_channels == 2) {
        // Stereo: the two lanes are the two channels of one frame, which share the table row.
        const auto stereo_frame = [&](std::uint64_t n) {
            const Position p = position(n);
            // Because of the 31 leading entries, index p.frame is already the first tap's sample,
            // so no offset is subtracted. The last tap reads p.frame + 63, at most frames + 62,
            // which is the final entry.
            const float* v = padded.data() + p.frame * 2;
            const double* k = table.data() + p.row;
            return std::pair{v, k};
        };
        std::uint64_t n = 0;
        // Four frames at a time; the loop after this one takes the up to three that remain.
        for (; n + 4 <= out_frames; n += 4) {
            const auto [v0, k0] = stereo_frame(n);
            const auto [v1, k1] = stereo_frame(n + 1);
            const auto [v2, k2] = stereo_frame(n + 2);
            const auto [v3, k3] = stereo_frame(n + 3);
            double2 a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
            // The four sums belong to four separate frames and are not combined. Splitting one
            // frame's sum into parts would change the order of its additions and could change the
            // last bit.
            for (std::size_t t = 0; t < tap_count; ++t) {
                a0 = a0 + k0[t] * double2{v0[2 * t], v0[2 * t + 1]};
                a1 = a1 + k1[t] * double2{v1[2 * t], v1[2 * t + 1]};
                a2 = a2 + k2[t] * double2{v2[2 * t], v2[2 * t + 1]};
                a3 = a3 + k3[t] * double2{v3[2 * t], v3[2 * t + 1]};
            }
            const double2 sums[4] = {a0, a1, a2, a3};
            for (std::size_t j = 0; j < 4; ++j) {
                out.samples[(n + j) * 2] = quantise(sums[j][0]);
                out.samples[(n + j) * 2 + 1] = quantise(sums[j][1]);
            }
        }
        // Uses the same products in the same order as the loop above, so a frame's value does not
        // depend on which loop computed it.
        for (; n < out_frames; ++n) {
            const auto [v, k] = stereo_frame(n);
            double2 acc = {0.0, 0.0};
            for (std::size_t t = 0; t < tap_count; ++t) acc = acc + k[t] * double2{v[2 * t], v[2 * t + 1]};
            out.samples[n * 2] = quantise(acc[0]);
            out.samples[n * 2 + 1] = quantise(acc[1]);
        }
        return out;
    }

    // Mono: the two lanes are two consecutive frames, each with its own row and input position.
    std::uint64_t n = 0;
    for (; n + 4 <= out_frames; n += 4) {
        // Neighbouring frames can fall on unrelated rows, so each one needs its own sample and
        // table pointers.
        const Position p0 = position(n), p1 = position(n + 1), p2 = position(n + 2), p3 = position(n + 3);
        const float *v0 = padded.data() + p0.frame, *v1 = padded.data() + p1.frame;
        const float *v2 = padded.data() + p2.frame, *v3 = padded.data() + p3.frame;
        const double *k0 = table.data() + p0.row, *k1 = table.data() + p1.row;
        const double *k2 = table.data() + p2.row, *k3 = table.data() + p3.row;
        // a01 holds frame n in lane 0 and n + 1 in lane 1; a23 holds n + 2 and n + 3 likewise.
        double2 a01 = {0.0, 0.0}, a23 = a01;
        for (std::size_t t = 0; t < tap_count; ++t) {
            a01 = a01 + double2{k0[t], k1[t]} * double2{v0[t], v1[t]};
            a23 = a23 + double2{k2[t], k3[t]} * double2{v2[t], v3[t]};
        }
        out.samples[n] = quantise(a01[0]);
        out.samples[n + 1] = quantise(a01[1]);
        out.samples[n + 2] = quantise(a23[0]);
        out.samples[n + 3] = quantise(a23[1]);
    }
    // The last one to three frames, summed one at a time in the same tap order.
    for (; n < out_frames; ++n) {
        const Position p = position(n);
        const float* v = padded.data() + p.frame;
        const double* k = table.data() + p.row;
        double acc = 0.0;
        for (std::size_t t = 0; t < tap_count; ++t) acc = acc + k[t] * static_cast<double>(v[t]);
        out.samples[n] = quantise(acc);
    }
    return out;
}

// Builds the complete file in memory: a 44-byte header, then the samples. The rate written is the
// output rate, so `sound` must come from convert or already be at that rate.
Result<std::string> wav_file_bytes(const ConvertedSound& sound) {
    const std::uint64_t data_bytes = std::uint64_t{2} * sound.samples.size();
    // The RIFF size field has 32 bits and must hold the data plus 36 bytes; past that the casts
    // below would cut the sizes off.
    if (sound.channels == 0 || data_bytes + 36 > std::numeric_limits<std::uint32_t>::max())
        return fail("The converted sound is too long for a WAV file.");
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    // Counts everything after the first 8 bytes: 44 + data - 8.
    put_le32(out, static_cast<std::uint32_t>(36 + data_bytes));
    out += "WAVEfmt ";
    put_le32(out, 16);
    // Format tag 1 means uncompressed PCM.
    put_le16(out, 1);
    put_le16(out, sound.channels);
    put_le32(out, output_rate);
    // Bytes per second, then bytes per frame on the next line: at 44,100, stereo gives 176,400 and
    // 4.
    put_le32(out, output_rate * 2u * sound.channels);
    put_le16(out, static_cast<std::uint16_t>(2u * sound.channels));
    put_le16(out, 16);
    out += "data";
    put_le32(out, static_cast<std::uint32_t>(data_bytes));
    const std::size_t header = out.size();
    out.resize(header + data_bytes);
    char* p = out.data() + header;
    for (std::int16_t sample : sound.samples) {
        // Made unsigned first, so the shift below brings in zeros and not copies of the sign bit.
        const auto bits = static_cast<std::uint16_t>(sample);
        *p++ = static_cast<char>(bits & 0xFF);
        *p++ = static_cast<char>(bits >> 8);
    }
    return out;
}

Result<std::string> aiff_file_bytes(const ConvertedSound& sound) {
    // The number of samples equals the number of frames only for mono, which the next line
    // enforces.
    const std::uint64_t frames = sound.samples.size();
    if (sound.channels != 1) return fail("AIFF output is mono only.");
    // 46 is what follows the first 8 bytes besides the audio: 4 for "AIFF", 26 for the COMM chunk
    // and 16 for the SSND header with its two numbers.
    if (46 + 2 * frames > std::numeric_limits<std::uint32_t>::max())
        return fail("The converted sound is too long for an AIFF file.");
    // 44,100 as an 80-bit extended number; a constant, so no conversion can get it wrong.
    static constexpr unsigned char rate_44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    std::string out;
    out.reserve(54 + 2 * frames);
    out += "FORM";
    put_be32(out, static_cast<std::uint32_t>(46 + 2 * frames));
    out += "AIFFCOMM";
    // The COMM body: 2 bytes of channels, 4 of frame count, 2 of sample size and 10 of rate.
    put_be32(out, 18);
    put_be16(out, 1);
    put_be32(out, static_cast<std::uint32_t>(frames));
    put_be16(out, 16);
    out.append(reinterpret_cast<const char*>(rate_44100), sizeof rate_44100);
    out += "SSND";
    put_be32(out, static_cast<std::uint32_t>(8 + 2 * frames));
    // Offset and block size are both 0, so the samples follow directly, at byte 54, where
    // parse_aiff would look for them.
    put_be32(out, 0);
    put_be32(out, 0);
    // Two bytes per sample keep the chunk length even, so no padding byte is needed.
    for (std::int16_t sample : sound.samples) put_be16(out, static_cast<std::uint16_t>(sample));
    return out;
}

// The bytes are complete before the path is touched, so a sound that is too long fails without
// creating a file.
Result<Done> write_wav(const std::filesystem::path& path, const ConvertedSound& sound) {
    auto bytes = wav_file_bytes(sound);
    if (!bytes) return fail(bytes.error());
    return write_file_staged(path, bytes.value());
}

// As with write_wav, a stereo or overlong sound is refused before anything is written.
Result<Done> write_aiff(const std::filesystem::path& path, const ConvertedSound& sound) {
    auto bytes = aiff_file_bytes(sound);
    if (!bytes) return fail(bytes.error());
    return write_file_staged(path, bytes.value());
}

}  // namespace tessaloom::kit_formats
