#include "files/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "files/staged_folder.h"

namespace tessaloom {

namespace {

struct InjectedFailure {
    StagedFileStep step;
    int error_number;
};
thread_local std::optional<InjectedFailure> injected_failure;

// True (with errno set) when the test seam asks this step to fail.
bool injected_at(StagedFileStep step) {
    if (injected_failure && injected_failure->step == step) {
        errno = injected_failure->error_number;
        injected_failure.reset();
        return true;
    }
    return false;
}

std::string system_error_text(int error_number) {
    return std::error_code(error_number != 0 ? error_number : EIO, std::generic_category()).message();
}

std::filesystem::path temporary_name_for(const std::filesystem::path& final_path) {
    static std::atomic<unsigned long long> counter{0};
    // Hidden, unique per process and call, and in the same folder so the rename stays on one
    // file system. The final name is not repeated: a long name plus a suffix could pass the
    // file system's name limit.
    const std::string name = std::string(staged_file_prefix) + std::to_string(static_cast<long long>(::getpid())) +
                             "-" + std::to_string(counter.fetch_add(1));
    return final_path.parent_path() / name;
}

}  // namespace

void sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path target = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void inject_staged_file_failure(StagedFileStep step, int error_number) {
    injected_failure = InjectedFailure{step, error_number};
}

Result<StagedFile> StagedFile::create(const std::filesystem::path& final_path) {
    StagedFile staged = open(final_path);
    if (staged.failure_) {
        return fail(*staged.failure_);
    }
    return staged;
}

StagedFile StagedFile::open(const std::filesystem::path& final_path) {
    StagedFile staged;
    staged.final_path_ = final_path;
    if (injected_at(StagedFileStep::create)) {
        (void)staged.fail_and_discard(errno);
        return staged;
    }
    // "x": never follow or reuse an entry under the temporary name (another process's staging
    // or a planted link); a taken name just moves on to the next one. "e": a program the app
    // launches does not inherit the open file. The file is made 0666 before the process's file
    // mode mask, like any new file the user's tools make.
    const std::filesystem::path folder =
        final_path.parent_path().empty() ? std::filesystem::path(".") : final_path.parent_path();
    staged.folder_syncs_ = is_inside_live_staging_folder(folder);
    // Leftovers of writers that were killed go first (a staging folder of ours has none).
    if (!staged.folder_syncs_) sweep_stale_staging_now_and_then(folder);
    for (int attempt = 0; attempt < 16; ++attempt) {
        staged.temporary_path_ = temporary_name_for(final_path);
        register_live_staging(staged.temporary_path_);
        staged.file_ = std::fopen(staged.temporary_path_.c_str(), "wbxe");
        if (staged.file_ != nullptr || errno != EEXIST) {
            break;
        }
        const int error_number = errno;
        unregister_live_staging(staged.temporary_path_);
        errno = error_number;
    }
    if (staged.file_ == nullptr) {
        const int error_number = errno;
        unregister_live_staging(staged.temporary_path_);
        staged.temporary_path_.clear();  // nothing of ours to remove
        (void)staged.fail_and_discard(error_number);
    }
    return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(other.file_),
      final_path_(std::move(other.final_path_)),
      temporary_path_(std::move(other.temporary_path_)),
      failure_(std::move(other.failure_)),
      failure_error_number_(other.failure_error_number_),
      synced_(other.synced_),
      folder_syncs_(other.folder_syncs_) {
    other.file_ = nullptr;
    other.temporary_path_.clear();
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_path_, ignored);
        unregister_live_staging(temporary_path_);
        temporary_path_.clear();
    }
}

Failure StagedFile::fail_and_discard(int error_number) {
    failure_error_number_ = error_number != 0 ? error_number : EIO;
    failure_ = system_error_text(failure_error_number_);
    discard();
    return fail(*failure_);
}

Result<Done> StagedFile::write(const void* data, std::size_t size) {
    if (failure_) {
        return fail(*failure_);
    }
    if (file_ == nullptr) {
        return fail(system_error_text(EBADF));
    }
    errno = 0;
    synced_ = synced_ && size == 0;
    if (injected_at(StagedFileStep::write) ||
        (size != 0 && std::fwrite(data, 1, size, file_) != size)) {
        return fail_and_discard(errno);
    }
    return Done{};
}

Result<Done> StagedFile::copy_from(int descriptor) {
    if (failure_) {
        return fail(*failure_);
    }
    if (file_ == nullptr) {
        return fail(system_error_text(EBADF));
    }
    errno = 0;
    synced_ = false;
    // Bytes already written through the stream go first.
    if (injected_at(StagedFileStep::write) || std::fflush(file_) != 0) {
        return fail_and_discard(errno);
    }
    const int target = ::fileno(file_);
    bool use_copy_range = true;
    while (true) {
        if (use_copy_range) {
            const ssize_t copied = ::copy_file_range(descriptor, nullptr, target, nullptr, std::size_t{1} << 30, 0);
            if (copied == 0) break;
            if (copied > 0 || errno == EINTR) continue;
            // These say the kernel cannot copy between these two files, not that reading or
            // writing failed: the plain copy below can still do it.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM) {
                return fail_and_discard(errno);
            }
            use_copy_range = false;
        }
        char buffer[1 << 16];
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_and_discard(errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(target, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail_and_discard(errno);
            }
            done += written;
        }
    }
    // The copy moved the descriptor behind the stream's back; later writes go after it.
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        return fail_and_discard(errno);
    }
    return Done{};
}

Result<Done> StagedFile::start_writeback() {
    if (failure_) {
        return fail(*failure_);
    }
    if (file_ == nullptr) {
        return fail(system_error_text(EBADF));
    }
    errno = 0;
    if (injected_at(StagedFileStep::flush) || std::fflush(file_) != 0) {
        return fail_and_discard(errno);
    }
    // Only a hint: whatever it does not start, the sync before the commit still writes.
    (void)::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
    return Done{};
}

Result<Done> StagedFile::sync() {
    if (failure_) {
        return fail(*failure_);
    }
    if (file_ == nullptr) {
        return fail(system_error_text(EBADF));
    }
    if (synced_) {
        return Done{};
    }
    errno = 0;
    if (injected_at(StagedFileStep::flush) || std::fflush(file_) != 0) {
        return fail_and_discard(errno);
    }
    // The data must be on disk before the name points at it; otherwise a power cut after the
    // rename can leave an empty or partial file under the final name. Inside a staging folder the
    // folder's sync waits for it; its writeback starts now, while the rest of the folder is made.
    if (folder_syncs_) (void)::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (injected_at(StagedFileStep::sync) || (!folder_syncs_ && ::fsync(::fileno(file_)) != 0)) {
        return fail_and_discard(errno);
    }
    synced_ = true;
    return Done{};
}

Result<Done> StagedFile::commit(FolderSync folder_sync) {
    if (Result<Done> synced = sync(); !synced) {
        return synced;
    }
    const bool injected_close = injected_at(StagedFileStep::close);
    const int injected_error = errno;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (injected_close || !closed) {
        return fail_and_discard(injected_close ? injected_error : close_error);
    }
    if (injected_at(StagedFileStep::rename) || std::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
        return fail_and_discard(errno);
    }
    unregister_live_staging(temporary_path_);
    temporary_path_.clear();
    if (folder_sync == FolderSync::now && !folder_syncs_) {
        sync_folder(final_path_.parent_path());
    }
    return Done{};
}

Result<Done> write_file_staged(const std::filesystem::path& path, std::string_view bytes) {
    Result<StagedFile> staged = StagedFile::create(path);
    if (!staged) {
        return fail(staged.error());
    }
    if (Result<Done> written = staged.value().write(bytes.data(), bytes.size()); !written) {
        return written;
    }
    return staged.value().commit();
}

}  // namespace tessaloom
