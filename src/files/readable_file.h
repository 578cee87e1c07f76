#pragma once
// The one way the system opens a file a user named (a sample, a kit file, a picture, a
// manifest) for reading. Links are followed; anything that is not a regular file afterwards (a
// folder, a named pipe, a device, a socket) is refused before a read can block on it or a
// device can act on being opened, and a named pipe is never opened blocking.
//
// Threads: a ReadableFile belongs to one thread at a time; any number may be open at once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace tessaloom {

class ReadableFile {
public:
    static ReadableFile open(const std::filesystem::path& path);

    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // Hands the open descriptor to the caller, who closes it.
    int release();
    // The file's size in bytes when it opened.
    std::uint64_t size() const { return size_; }

    // After a failure: the system's error number (ENOENT, EACCES, …; EISDIR for a folder,
    // EINVAL for anything else that is not a regular file) and its text ("Not a regular file"
    // for the last case).
    int error_number() const { return error_number_; }
    std::string error_text() const;
    // True when the path names something that is not a regular file (a folder included).
    bool refused_as_not_regular() const { return not_regular_; }

private:
    ReadableFile() = default;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    int error_number_ = 0;
    bool not_regular_ = false;
};

// Opens a regular file as a C stream ("rb"); null with errno set (as above) otherwise.
struct ReadableStreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ReadableStream = std::unique_ptr<std::FILE, ReadableStreamCloser>;
ReadableStream open_readable_stream(const std::filesystem::path& path);

// The whole content of a regular file of at most `limit` bytes; the failure carries the text
// of ReadableFile, or "File is larger than the {limit}-byte limit".
Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::uint64_t limit = std::uint64_t{1} << 32);

// True when `path` (links followed) is a regular file that could be opened for reading.
bool is_readable_regular_file(const std::filesystem::path& path);

}  // namespace tessaloom
