#include "files/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tessaloom {

namespace {

constexpr const char* not_regular_text = "Not a regular file";

int refusal_error_number(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

ReadableFile ReadableFile::open(const std::filesystem::path& path) {
    ReadableFile file;
    // The system call would stop at the first NUL and open some other file.
    if (path.empty() || path.native().find('\0') != std::string::npos) {
        file.error_number_ = ENOENT;
        return file;
    }
    // The type is checked before opening: opening a device can already do something (rewind a
    // tape, arm a watchdog), and opening a named pipe for reading waits for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        file.error_number_ = errno;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.error_number_ = refusal_error_number(info.st_mode);
        file.not_regular_ = true;
        return file;
    }
    // Non-blocking and no controlling terminal, in case the entry was replaced meanwhile; the
    // type is checked again on what was actually opened.
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        file.error_number_ = errno;
        return file;
    }
    if (::fstat(descriptor, &info) != 0) {
        file.error_number_ = errno;
        ::close(descriptor);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        file.error_number_ = refusal_error_number(info.st_mode);
        file.not_regular_ = true;
        return file;
    }
    // Reads of a regular file never wait anyway; clearing the flag keeps later readers plain.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) (void)::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    file.descriptor_ = descriptor;
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      error_number_(other.error_number_),
      not_regular_(other.not_regular_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
        error_number_ = other.error_number_;
        not_regular_ = other.not_regular_;
    }
    return *this;
}

ReadableFile::~ReadableFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int ReadableFile::release() { return std::exchange(descriptor_, -1); }

std::string ReadableFile::error_text() const {
    if (not_regular_ && error_number_ == EINVAL) return not_regular_text;
    return std::error_code(error_number_ != 0 ? error_number_ : EIO, std::generic_category()).message();
}

ReadableStream open_readable_stream(const std::filesystem::path& path) {
    ReadableFile file = ReadableFile::open(path);
    if (!file) {
        errno = file.error_number();
        return nullptr;
    }
    std::FILE* stream = ::fdopen(file.descriptor(), "rb");
    if (stream == nullptr) return nullptr;  // errno from fdopen; `file` closes the descriptor
    (void)file.release();
    return ReadableStream(stream);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
    ReadableFile file = ReadableFile::open(path);
    if (!file) return fail(file.error_text());
    if (file.size() > limit) return fail("File is larger than the " + std::to_string(limit) + "-byte limit");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.descriptor(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::error_code(errno, std::generic_category()).message());
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) return fail("File is larger than the " + std::to_string(limit) + "-byte limit");
    }
    return bytes;
}

bool is_readable_regular_file(const std::filesystem::path& path) {
    return static_cast<bool>(ReadableFile::open(path));
}

}  // namespace tessaloom
