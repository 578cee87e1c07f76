/*
 * Supplies WAV bytes to the header parser and sample reader from either an open descriptor or an
 * owned string, told apart by whether `fd_` is negative. `from_file` and `from_memory` set up the
 * two modes, and `read` then hands out bytes in order, refilling the buffer through
 * `detail::read_some`. `detail::read_at` serves the header repair instead, which jumps between
 * offsets. Both helpers retry interrupted calls and add what they got to a per-thread byte
 * counter.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/readable_file.h"
#include "wav_io/file_access.h"
#include "wav_io/wav_io.h"

namespace tessaloom::wav_io {

namespace {
thread_local std::uint64_t file_bytes_read = 0;
}  // namespace

std::uint64_t file_bytes_read_on_this_thread() { return file_bytes_read; }

namespace detail {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

// On success the caller owns the descriptor and has to close it: `WavInput` does so in `close`,
// `open` through its `Closer`.
WavResult<int> open_read_only(const std::filesystem::path& path) {
    // The system call would stop at the first NUL and open some other file.
    if (path.native().find('\0') != std::string::npos) return WavError::io("file name contained an unexpected NUL byte");
    ReadableFile file = ReadableFile::open(path);
    if (!file) return WavError::io(file.error_text());
    return file.release();
}

// Returns after the first successful call, so the count may be below `length`; 0 means end of
// file.
WavResult<std::size_t> read_some(int fd, char* destination, std::size_t length) {
    for (;;) {
        const ssize_t got = ::read(fd, destination, length);
        if (got >= 0) {
            file_bytes_read += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) return WavError::io(os_error_text(errno));
    }
}

// Keeps calling until `length` bytes arrived or the file ended, so a count below `length` means
// the end was reached. `pread` leaves the descriptor's own position alone.
WavResult<std::size_t> read_at(int fd, std::uint64_t offset, char* destination, std::size_t length) {
    std::size_t total = 0;
    while (total < length) {
        const ssize_t got = ::pread(fd, destination + total, length - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return WavError::io(os_error_text(errno));
        }
        if (got == 0) break;
        file_bytes_read += static_cast<std::uint64_t>(got);
        total += static_cast<std::size_t>(got);
    }
    return total;
}

}  // namespace detail

WavResult<WavInput> WavInput::from_file(const std::filesystem::path& path) {
    auto fd = detail::open_read_only(path);
    if (!fd) return fd.error();
    WavInput input;
    // Stored before the buffer is allocated, so the destructor closes the descriptor if `resize`
    // throws.
    input.fd_ = fd.value();
    input.buffer_.resize(file_buffer_size);
    return input;
}

WavInput WavInput::from_memory(std::string bytes) {
    WavInput input;
    input.memory_ = std::move(bytes);
    return input;
}

WavInput::WavInput(WavInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffer_position_(other.buffer_position_),
      buffer_length_(other.buffer_length_),
      memory_(std::move(other.memory_)),
      memory_position_(other.memory_position_) {}

WavInput& WavInput::operator=(WavInput&& other) noexcept {
    // Without this test, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        buffer_position_ = other.buffer_position_;
        buffer_length_ = other.buffer_length_;
        memory_ = std::move(other.memory_);
        memory_position_ = other.memory_position_;
    }
    return *this;
}

WavInput::~WavInput() { close(); }

void WavInput::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

WavResult<std::size_t> WavInput::read(char* destination, std::size_t length) {
    if (length == 0) return std::size_t{0};
    if (is_memory()) {
        // The inner `min` keeps the unsigned subtraction from wrapping.
        const std::size_t left = memory_.size() - std::min(memory_position_, memory_.size());
        const std::size_t count = std::min(length, left);
        std::memcpy(destination, memory_.data() + memory_position_, count);
        memory_position_ += count;
        return count;
    }
    // Refilled only when empty, which keeps the bytes in order. With 100 bytes buffered, a 1 MiB
    // request returns those 100 first; the next call goes to the file.
    if (buffer_position_ == buffer_length_) {
        buffer_position_ = buffer_length_ = 0;
        // Large reads bypass the buffer: no point copying audio twice.
        if (length >= buffer_.size()) return detail::read_some(fd_, destination, length);
        auto got = detail::read_some(fd_, buffer_.data(), buffer_.size());
        // Position and length are both 0 here, so a later call tries the file again.
        if (!got) return got.error();
        buffer_length_ = got.value();
        if (buffer_length_ == 0) return std::size_t{0};
    }
    const std::size_t count = std::min(length, buffer_length_ - buffer_position_);
    std::memcpy(destination, buffer_.data() + buffer_position_, count);
    buffer_position_ += count;
    return count;
}

}  // namespace tessaloom::wav_io
