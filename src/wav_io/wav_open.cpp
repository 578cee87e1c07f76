// `open` and the header repair.
//
// The repair exists for files whose header our reader refuses but whose audio is plain integer
// PCM or float: format chunks of unusual sizes, extensible headers with odd extra sizes, odd-sized
// chunks followed by a pad byte, long "fact" chunks, and data chunks whose stated size runs past
// the end of the file or is not a whole number of frames. It rebuilds a canonical 44-byte header
// in memory in front of the audio bytes and reads that copy.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "wav_io/file_access.h"
#include "wav_io/wav_io.h"

namespace tessaloom::wav_io {

namespace {

constexpr std::uint64_t riff_header_size = 12;
constexpr std::uint64_t rebuilt_header_size = 44;

std::uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Random access to the damaged file's bytes: either a memory block or the open file. Reads of
// header-sized pieces only, plus one read of the audio into the rebuilt block.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `length` bytes at `offset` (the caller checked they lie inside the file).
    virtual std::optional<WavError> read(std::uint64_t offset, char* destination, std::size_t length) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<WavError> read(std::uint64_t offset, char* destination, std::size_t length) override {
        std::memcpy(destination, bytes_.data() + offset, length);
        return std::nullopt;
    }

private:
    std::string_view bytes_;
};

class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::optional<WavError> read(std::uint64_t offset, char* destination, std::size_t length) override {
        auto got = detail::read_at(fd_, offset, destination, length);
        if (!got) return got.error();
        // The file shrank while we read it.
        if (got.value() != length) return WavError::io(short_read_text);
        return std::nullopt;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// What the scan decided.
struct ScanResult {
    enum class Outcome { keep_first_failure, refuse, rebuild, io_failure } outcome = Outcome::keep_first_failure;
    WavError error;                // refuse / io_failure
    std::string rebuilt;           // rebuild
};

ScanResult scan_and_rebuild(ByteSource& source) {
    ScanResult result;
    const std::uint64_t size = source.size();
    if (size < riff_header_size) return result;
    char head[12];
    if (auto e = source.read(0, head, sizeof head)) return {ScanResult::Outcome::io_failure, *e, {}};
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0 || size < 20) return result;

    bool have_format = false;
    std::uint16_t format_tag = 0;
    char format_fields[14] = {};  // channels, sample rate, byte rate, block align, bits per sample

    std::uint64_t position = riff_header_size;
    for (;;) {
        if (position + 8 > size) return result;
        char header[8];
        if (auto e = source.read(position, header, 8)) return {ScanResult::Outcome::io_failure, *e, {}};
        const std::uint32_t chunk_size = le32(header + 4);
        const std::uint64_t body = position + 8;

        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (chunk_size < 16 || body + 16 > size) return result;
            char fmt[26];
            if (auto e = source.read(body, fmt, 16)) return {ScanResult::Outcome::io_failure, *e, {}};
            std::uint16_t tag = le16(fmt);
            if (tag == 0xFFFE) {
                if (chunk_size < 26 || body + 26 > size) return result;
                if (auto e = source.read(body + 16, fmt + 16, 10)) return {ScanResult::Outcome::io_failure, *e, {}};
                tag = le16(fmt + 24);  // first two bytes of the sub-format GUID
            }
            if (tag == 1 || tag == 3) {
                have_format = true;
                format_tag = tag;
                std::memcpy(format_fields, fmt + 2, sizeof format_fields);
            } else if (tag == 2) {
                return {ScanResult::Outcome::refuse,
                        WavError::format("compressed ADPCM WAV is not supported; convert it to PCM WAV"), {}};
            } else if (tag == 6 || tag == 7) {
                return {ScanResult::Outcome::refuse,
                        WavError::format("A-law/µ-law WAV is not supported; convert it to PCM WAV"), {}};
            } else {
                return result;
            }
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!have_format) return result;
            const std::uint64_t n = rebuilt_audio_length(chunk_size, size - body, le16(format_fields + 10));

            std::string out;
            // Sized from the bytes actually present in the file, never from a header count.
            out.reserve(static_cast<std::size_t>(rebuilt_header_size + n));
            out.append("RIFF");
            put32(out, static_cast<std::uint32_t>(n + 36));
            out.append("WAVE");
            out.append("fmt ");
            put32(out, 16);
            put16(out, format_tag);
            out.append(format_fields, sizeof format_fields);
            out.append("data");
            put32(out, static_cast<std::uint32_t>(n));
            out.resize(static_cast<std::size_t>(rebuilt_header_size + n));
            if (n > 0) {
                if (auto e = source.read(body, out.data() + rebuilt_header_size, static_cast<std::size_t>(n)))
                    return {ScanResult::Outcome::io_failure, *e, {}};
            }
            result.outcome = ScanResult::Outcome::rebuild;
            result.rebuilt = std::move(out);
            return result;
        }
        // Any other chunk is skipped, with the pad byte that follows an odd size.
        position = body + chunk_size + (chunk_size % 2);
    }
}

}  // namespace

std::uint64_t rebuilt_audio_length(std::uint32_t stated_size, std::uint64_t bytes_present, std::uint16_t block_align) {
    // The RIFF size field of the rebuilt file holds n + 36; n is capped so that it cannot wrap.
    constexpr std::uint64_t max_audio = std::numeric_limits<std::uint32_t>::max() - 36u;
    std::uint64_t n = std::min<std::uint64_t>(stated_size, bytes_present);
    n = std::min(n, max_audio);
    const std::uint64_t align = block_align == 0 ? 1 : block_align;
    return n - n % align;
}

RepairOutcome rebuild_header(std::string_view file_bytes) {
    MemorySource source(file_bytes);
    ScanResult scan = scan_and_rebuild(source);
    RepairOutcome outcome;
    if (scan.outcome == ScanResult::Outcome::rebuild) outcome.rebuilt = std::move(scan.rebuilt);
    if (scan.outcome == ScanResult::Outcome::refuse) outcome.refusal = scan.error;
    return outcome;
}

WavResult<WavReader> open(const std::filesystem::path& path) {
    auto input = WavInput::from_file(path);
    if (!input) return input.error();
    auto first = WavReader::create(std::move(input.value()));
    if (first) return first;
    WavError first_failure = first.error();

    // Look again with random access. The first 12 bytes decide whether a repair is possible at
    // all, so an MP3, FLAC or AIFF file of any size costs a few kilobytes here, not a whole read.
    auto fd = detail::open_read_only(path);
    if (!fd) return fd.error();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd.value()};
    struct stat info {};
    if (::fstat(fd.value(), &info) != 0) return WavError::io(detail::os_error_text(errno));
    if (!S_ISREG(info.st_mode)) {
        // A folder or device: nothing to rebuild. Reading a folder fails like a whole-file read would.
        if (S_ISDIR(info.st_mode)) return WavError::io(detail::os_error_text(EISDIR));
        return first_failure;
    }
    FileSource source(fd.value(), static_cast<std::uint64_t>(info.st_size));
    ScanResult scan = scan_and_rebuild(source);
    switch (scan.outcome) {
        case ScanResult::Outcome::keep_first_failure: return first_failure;
        case ScanResult::Outcome::refuse:
        case ScanResult::Outcome::io_failure: return scan.error;
        case ScanResult::Outcome::rebuild: break;
    }
    return WavReader::create(WavInput::from_memory(std::move(scan.rebuilt)));
}

}  // namespace tessaloom::wav_io
