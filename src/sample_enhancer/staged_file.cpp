/*
 * Writes a file under a temporary name and renames it onto the final path once it is complete. The
 * order is `create`, any number of `write` calls, then one `commit`; destroying the object without
 * a commit removes the temporary file. `file_` and `temporary_path_` carry the state: a null
 * handle means nothing more can be written, and an empty path means there is nothing left to
 * remove.
 */
#include "sample_enhancer/staged_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tessaloom::enhancer {

namespace {

std::string system_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

std::filesystem::path temporary_name_for(const std::filesystem::path& final_path) {
    static std::atomic<unsigned long long> counter{0};
    // Hidden, unique per process and call, and in the same folder so the rename stays on one
    // file system. The final name is not repeated: a long name plus a suffix could pass the
    // file system's name limit.
    std::string name = ".tessaloom-staged-" +
                       std::to_string(static_cast<long long>(::getpid())) + "-" +
                       std::to_string(counter.fetch_add(1));
    // For a bare file name the parent path is empty, so the temporary file lands in the current
    // directory, as the final one does.
    return final_path.parent_path() / name;
}

}  // namespace

Result<StagedFile> StagedFile::create(const std::filesystem::path& final_path) {
    StagedFile staged;
    staged.final_path_ = final_path;
    staged.temporary_path_ = temporary_name_for(final_path);
    // "x": never follow or reuse an existing entry under the temporary name.
    staged.file_ = std::fopen(staged.temporary_path_.c_str(), "wbx");
    if (staged.file_ == nullptr) {
        return fail(system_error_text(errno));
    }
    return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(other.file_),
      final_path_(std::move(other.final_path_)),
      temporary_path_(std::move(other.temporary_path_)) {
    // Both are reset so the destructor of the moved-from object neither closes the handle nor
    // removes the file that the new owner holds.
    other.file_ = nullptr;
    other.temporary_path_.clear();
}

StagedFile::~StagedFile() { discard(); }

// Can be called repeatedly: each part is cleared once handled, so the destructor finds nothing to
// do after an earlier discard.
void StagedFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_path_, ignored);
        temporary_path_.clear();
    }
}

MaybeError StagedFile::write(const void* data, std::size_t size) {
    if (file_ == nullptr) {
        return system_error_text(EBADF);
    }
    // Zero bytes skip `fwrite`, so `data` may be null then.
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        return system_error_text(errno != 0 ? errno : EIO);
    }
    return std::nullopt;
}

MaybeError StagedFile::commit() {
    if (file_ == nullptr) {
        return system_error_text(EBADF);
    }
    // Cleared so that an older error is not reported as the flush's own.
    errno = 0;
    bool flushed = std::fflush(file_) == 0;
    // Saved at once, since `fclose` may overwrite errno; the flush error takes precedence because
    // it came first.
    int flush_error = errno;
    bool closed = std::fclose(file_) == 0;
    int close_error = errno;
    // `fclose` releases the stream even when it fails, so the handle must be gone before `discard`
    // could close it a second time.
    file_ = nullptr;
    if (!flushed || !closed) {
        int error_number = !flushed ? flush_error : close_error;
        discard();
        return system_error_text(error_number != 0 ? error_number : EIO);
    }
    std::error_code error;
    std::filesystem::rename(temporary_path_, final_path_, error);
    if (error) {
        discard();
        return error.message();
    }
    // The temporary name no longer exists after the rename; an empty path keeps the destructor
    // from trying to remove it.
    temporary_path_.clear();
    return std::nullopt;
}

MaybeError write_file_staged(const std::filesystem::path& path, std::string_view bytes) {
    Result<StagedFile> staged = StagedFile::create(path);
    if (!staged.ok()) {
        return staged.error();
    }
    // On this early return `staged` is destroyed, which removes the partly written file.
    if (MaybeError error = staged.value().write(bytes.data(), bytes.size())) {
        return error;
    }
    return staged.value().commit();
}

}  // namespace tessaloom::enhancer
