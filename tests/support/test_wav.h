#pragma once
// WAV fixtures for tests and benchmarks, generated in code: signals of a known shape (sines of a
// given pitch, noise bursts, clicks, silence), every sample encoding the reader accepts or refuses,
// and a chunk-level builder for damaged headers (lying sizes, odd chunks, truncation).
//
// Plain functions without shared state; safe to call from any thread. No GoogleTest dependency,
// so the benchmarks can link this file as well.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom::test {

// ---- Signals: interleaved samples in [-1, 1], frames × channels values ----

// A sine of `hz`, the same in every channel.
std::vector<double> sine(double hz, std::uint32_t sample_rate, double seconds, double amplitude = 0.5,
                         std::uint16_t channels = 1);
// A sine given per channel (one frequency per channel), for channel-mixing tests.
std::vector<double> sine_per_channel(const std::vector<double>& hz_per_channel, std::uint32_t sample_rate,
                                     double seconds, double amplitude = 0.5);
// White noise (fixed seed, so fixtures are reproducible) for `burst_seconds`, then silence up to
// `seconds`, with a linear fade-out over the burst.
std::vector<double> noise_burst(std::uint32_t sample_rate, double seconds, double burst_seconds,
                                double amplitude = 0.8, std::uint16_t channels = 1, std::uint32_t seed = 1);
// Single full-height impulses (value `amplitude`) at the given frame positions, silence elsewhere.
std::vector<double> clicks(std::uint32_t sample_rate, double seconds, const std::vector<std::size_t>& frames,
                           double amplitude = 1.0, std::uint16_t channels = 1);
std::vector<double> silence(std::uint32_t sample_rate, double seconds, std::uint16_t channels = 1);

// ---- Encodings ----

enum class SampleEncoding { pcm8, pcm16, pcm24, pcm32, float32, float64 };

std::uint16_t bits_of(SampleEncoding encoding);
bool is_float(SampleEncoding encoding);

// Samples as stored in a data chunk: integers scaled by 2^(bits-1) and clamped (8-bit is
// unsigned, offset 128), floats as IEEE little-endian.
std::string encode_samples(const std::vector<double>& interleaved, SampleEncoding encoding);

// The format chunk's forms: the plain 16-byte one, the 18-byte one with an extra-size field, and
// the 40-byte extensible one (tag 0xFFFE, sub-format GUID starting with the real tag).
enum class FmtForm { plain16, extra18, extensible40 };

struct FmtFields {
    std::uint16_t format_tag = 1;  // 1 integer PCM, 3 IEEE float, or anything for refusal tests
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 44100;
    std::uint32_t byte_rate = 0;    // 0: computed as block_align × sample_rate
    std::uint16_t block_align = 0;  // 0: computed as channels × bits / 8
    std::uint16_t bits_per_sample = 16;
};

// Body of a format chunk. For extensible40 `format_tag` goes into the sub-format GUID and the
// outer tag is 0xFFFE; `extra_size` overrides the extra-size field (18 and 40-byte forms).
std::string fmt_body(const FmtFields& fields, FmtForm form = FmtForm::plain16,
                     std::optional<std::uint16_t> extra_size = std::nullopt);
FmtFields fmt_for(SampleEncoding encoding, std::uint16_t channels, std::uint32_t sample_rate);

// ---- Chunk-level builder for well-formed and damaged files ----

struct WavChunk {
    std::string id;                                  // four characters
    std::string body;                                // bytes written after the header
    std::optional<std::uint32_t> stated_size;        // size field; default body.size()
    bool pad_odd = true;                             // add a pad byte after an odd-sized body
};

struct WavBuilder {
    std::string riff_id = "RIFF";
    std::string form_id = "WAVE";
    std::optional<std::uint32_t> riff_size;  // default: the true size − 8
    std::vector<WavChunk> chunks;

    WavBuilder& chunk(std::string id, std::string body, std::optional<std::uint32_t> stated_size = std::nullopt,
                      bool pad_odd = true);
    WavBuilder& fmt(const FmtFields& fields, FmtForm form = FmtForm::plain16,
                    std::optional<std::uint16_t> extra_size = std::nullopt);
    WavBuilder& data(std::string bytes, std::optional<std::uint32_t> stated_size = std::nullopt);
    std::string build() const;
};

// ---- Whole files ----

struct WavSpec {
    std::uint32_t sample_rate = 44100;
    std::uint16_t channels = 1;
    SampleEncoding encoding = SampleEncoding::pcm16;
    FmtForm form = FmtForm::plain16;
};

// A complete, well-formed file for the given interleaved samples.
std::string wav_bytes(const std::vector<double>& interleaved, const WavSpec& spec);

// Writers; they throw std::runtime_error when the file cannot be written (tests only).
void write_bytes(const std::filesystem::path& path, const std::string& bytes);
void write_wav(const std::filesystem::path& path, const std::vector<double>& interleaved, const WavSpec& spec);

// Typical damage, applied to a well-formed file's bytes.
std::string with_data_size(std::string wav, std::uint32_t stated);  // rewrites the first data size
std::string with_riff_size(std::string wav, std::uint32_t stated);
std::string truncated(std::string bytes, std::size_t keep);

// Little-endian helpers for hand-built fixtures.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);

}  // namespace tessaloom::test
