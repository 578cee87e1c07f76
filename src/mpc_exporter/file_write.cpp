#include "mpc_exporter/file_write.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaloom::mpc {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A temporary file beside `path` that no other writer uses: hidden, with the process id and a
// per-process counter. Removed on destruction unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& path) : final_path_(path) {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path folder = path.parent_path();
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            temporary_ = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)));
            // 0666 before the process's file mode mask, like any new file the user's tools make.
            descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ < 0 && errno != EEXIST) break;
        }
        if (descriptor_ < 0) {
            error_ = last_error();
        } else {
            created_ = true;
        }
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (created_ && !committed_) ::unlink(temporary_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::error_code open_error() const { return error_; }
    int descriptor() const { return descriptor_; }

    // Syncs, closes and renames onto the final path.
    std::error_code commit() {
        std::error_code error;
        if (::fsync(descriptor_) != 0) error = last_error();
        if (::close(descriptor_) != 0 && !error) error = last_error();
        descriptor_ = -1;
        if (!error && ::rename(temporary_.c_str(), final_path_.c_str()) != 0) error = last_error();
        committed_ = !error;
        return error;
    }

private:
    std::filesystem::path final_path_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    bool created_ = false;
    bool committed_ = false;
    std::error_code error_;
};

// Kernel-side copy where the file systems allow it, plain reads and writes otherwise.
std::error_code copy_contents(int from, int to) {
    bool use_copy_range = true;
    while (true) {
        if (use_copy_range) {
            const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
            if (copied == 0) return {};
            if (copied > 0) continue;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM) {
                return last_error();
            }
            use_copy_range = false;
        }
        char buffer[1 << 16];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return {};
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (std::error_code error = write_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return error;
        }
    }
}

}  // namespace

std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    TemporaryFile temporary(path);
    if (temporary.open_error()) return temporary.open_error();
    if (std::error_code error = write_all(temporary.descriptor(), bytes)) return error;
    return temporary.commit();
}

std::error_code copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return last_error();
    struct stat info {};
    std::error_code error;
    if (::fstat(from, &info) != 0) {
        error = last_error();
    } else if (S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error) {
        ::close(from);
        return error;
    }
    TemporaryFile temporary(destination);
    error = temporary.open_error();
    if (!error) error = copy_contents(from, temporary.descriptor());
    ::close(from);
    if (!error) error = temporary.commit();
    return error;
}

}  // namespace tessaloom::mpc
