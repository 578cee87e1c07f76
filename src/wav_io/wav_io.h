#pragma once
// Reading WAV files: our own RIFF/WAVE reader, the byte source behind it (`WavInput`) and
// `open`, which rebuilds a clean header in memory when a file's own header is refused.
//
// Accepted: integer PCM of 8, 16, 24 (in 3- or 4-byte containers) and 32 bits and 32-bit IEEE
// float, with the plain 16-byte format chunk, the 18-byte form with an extra-size field, or the
// extensible form whose sub-format is integer PCM or IEEE float. Everything else is refused with
// the texts in `WavError::message`; those texts reach users, so they are fixed.
//
// Threads: no shared state. Each reader owns its `WavInput`; readers are not thread-safe, but any
// number of them may be used on different threads at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom::wav_io {

// ---- Failures ----

struct WavError {
    enum class Kind {
        io,                      // the operating system's error, or a short read
        format,                  // ill-formed header; `detail` holds the reason
        unsupported,             // an encoding we do not decode
        too_wide,                // sample wider than the destination type
        unfinished_sample,       // frame cut short (writers)
        sample_format_mismatch,  // integer samples read as float or the other way round
    };
    Kind kind = Kind::io;
    std::string detail;  // io: the error's own text; format: the reason; otherwise empty

    static WavError io(std::string text) { return {Kind::io, std::move(text)}; }
    static WavError format(std::string reason) { return {Kind::format, std::move(reason)}; }
    static WavError unsupported() { return {Kind::unsupported, {}}; }

    // The reader's own text for this failure.
    std::string message() const;
    bool operator==(const WavError&) const = default;
};

// The text a short read gives, as users see it inside "could not read the file (...)".
inline constexpr const char* short_read_text = "Failed to read enough bytes.";

// One line for the user describing a failure of `open`.
std::string describe_error(const WavError& error);

// A value or a failure.
template <typename T>
class WavResult {
public:
    WavResult(T value) : value_(std::move(value)) {}
    WavResult(WavError error) : error_(std::move(error)) {}
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& value() const& { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const WavError& error() const { return error_; }

private:
    std::optional<T> value_;
    WavError error_;
};

// ---- Byte source ----

// Sequential bytes from a file (behind an 8192-byte read buffer) or from an owned memory block.
// No seeking. Move-only; the file is closed when the input is destroyed.
class WavInput {
public:
    static constexpr std::size_t file_buffer_size = 8192;

    static WavResult<WavInput> from_file(const std::filesystem::path& path);
    static WavInput from_memory(std::string bytes);

    WavInput(WavInput&& other) noexcept;
    WavInput& operator=(WavInput&& other) noexcept;
    WavInput(const WavInput&) = delete;
    WavInput& operator=(const WavInput&) = delete;
    ~WavInput();

    // Reads up to `length` bytes into `destination`; 0 means the end. A request at least as large
    // as the buffer, made while the buffer is empty, goes straight to the file.
    WavResult<std::size_t> read(char* destination, std::size_t length);

    bool is_memory() const { return fd_ < 0; }

private:
    WavInput() = default;
    void close();

    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t buffer_position_ = 0;
    std::size_t buffer_length_ = 0;
    std::string memory_;
    std::size_t memory_position_ = 0;
};

// ---- Reader ----

enum class SampleFormat { integer, floating };

struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    SampleFormat sample_format = SampleFormat::integer;
};

// What a block read did: `consumed` samples were taken from the stream, of which `decoded` were
// written to the front of the output in order (failed samples are skipped); `first_error` is the
// first failure met, if any.
struct SampleBlock {
    std::size_t consumed = 0;
    std::size_t decoded = 0;
    std::optional<WavError> first_error;
};

class WavReader {
public:
    // Reads the header from `input` up to the data chunk.
    static WavResult<WavReader> create(WavInput input);

    const WavFormat& format() const { return format_; }
    // Samples of all channels together, as the data chunk states them.
    std::uint32_t len() const { return num_samples_; }
    // Whole frames (len ÷ channels).
    std::uint32_t frames() const { return num_samples_ / format_.channels; }
    std::uint32_t samples_left() const { return num_samples_ - samples_read_; }
    bool from_memory() const { return input_.is_memory(); }

    // One sample at a time; nothing when all samples were taken. A failed sample still counts.
    std::optional<WavResult<std::int32_t>> next_int();
    std::optional<WavResult<float>> next_float();

    // Blocks of up to out.size() samples.
    SampleBlock read_ints(std::span<std::int32_t> out);
    SampleBlock read_floats(std::span<float> out);
    // Integer samples divided by 2^(bits − 1) in single precision, float samples as stored.
    SampleBlock read_normalized(std::span<float> out);

private:
    enum class Decoding { u8, s16, s24, s24_in_32, s32, f32, unsupported };

    WavReader(WavInput input, WavFormat format, std::uint16_t bytes_per_sample, std::uint32_t num_samples);
    Decoding decoding() const;
    template <typename Out, typename Convert>
    SampleBlock read_block(std::span<Out> out, Convert convert);

    WavInput input_;
    WavFormat format_;
    std::uint16_t bytes_per_sample_ = 0;
    std::uint32_t num_samples_ = 0;
    std::uint32_t samples_read_ = 0;
    bool at_end_ = false;  // a read came back short: every later sample fails the same way
    std::vector<char> staging_;
};

// ---- Opening ----

// Opens `path` as WAV. When the reader refuses the header of a file that starts "RIFF"…"WAVE",
// rebuilds a 44-byte header from its format and data chunks and reads that copy from memory.
// Never writes.
WavResult<WavReader> open(const std::filesystem::path& path);

// The repair step on its own, over a file's bytes: returns the rebuilt file (44-byte header and
// the audio bytes), or nothing when it cannot be rebuilt; a refusal of the encoding comes back as
// a format failure. Exposed for tests; `open` works on the file without holding it twice.
struct RepairOutcome {
    std::optional<std::string> rebuilt;
    std::optional<WavError> refusal;  // the ADPCM or A-law/µ-law reason
};
RepairOutcome rebuild_header(std::string_view file_bytes);

// Audio bytes kept by the repair: the stated size cut to the bytes present, capped so that the
// rebuilt RIFF size (n + 36) fits 32 bits, then cut to whole blocks (a block align of 0 counts as 1).
std::uint64_t rebuilt_audio_length(std::uint32_t stated_size, std::uint64_t bytes_present, std::uint16_t block_align);

// Test seam: bytes this thread has read from files through this module (buffered reads and the
// repair scan). Lets tests check that a large non-WAV file is not read whole.
std::uint64_t file_bytes_read_on_this_thread();

}  // namespace tessaloom::wav_io
