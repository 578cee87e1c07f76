#pragma once
// The one way the system writes a file: the bytes go to a hidden temporary file in the target's
// folder, are flushed and synced to disk, and only then is the temporary renamed onto the final
// name. A failure at any step removes the temporary, so a crash or a full disk never leaves half
// a file under the final name, and an existing file (a sample the user asked to replace) is
// swapped out whole or not at all.
//
// Threads: a StagedFile belongs to one thread at a time; any number may be open at once.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom {

class StagedFile {
public:
    // Creates the temporary file beside `final_path` (its folder must exist).
    static Result<StagedFile> create(const std::filesystem::path& final_path);
    // Like create, but a failure to create the temporary is kept in the returned object: every
    // later call fails with it and error_number() tells which one it was.
    static StagedFile open(const std::filesystem::path& final_path);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~StagedFile();

    // Buffered write; fails with the system's text for the failure. After a failure the temporary
    // is gone and every later call fails with the same text.
    Result<Done> write(const void* data, std::size_t size);
    // Appends everything from `descriptor`'s current offset to its end. The kernel copies where
    // both file systems allow it (no trip through this process), plain reads and writes
    // otherwise. Fails like write.
    Result<Done> copy_from(int descriptor);
    // Flushes and syncs the data written so far, without committing: callers that stage several
    // files sync them on other threads at once (each file belongs to that thread meanwhile) and
    // then commit them in order. commit() skips its own sync unless more was written since.
    // A file inside a StagedFolder of this process is only flushed: the folder syncs all its
    // files together before it is moved into place (see staged_folder.h).
    Result<Done> sync();
    // Hands what was written so far to the system and asks it to start writing it to disk
    // without waiting, so that a long file's final sync finds most of it done. Fails like write.
    Result<Done> start_writeback();
    // Flushes, syncs to disk, closes and renames the temporary file onto the final path, then
    // syncs the folder so the rename lasts (`by_caller`: the caller syncs the folder once after
    // committing several files into it). Inside a StagedFolder both syncs are the folder's.
    enum class FolderSync { now, by_caller };
    Result<Done> commit(FolderSync folder_sync = FolderSync::now);

    const std::filesystem::path& temporary_path() const { return temporary_path_; }
    // The system's error number of the failure (never 0 after one), 0 while there is none: for
    // callers that hand the failure on as a std::error_code.
    int error_number() const { return failure_error_number_; }

private:
    StagedFile() = default;
    Failure fail_and_discard(int error_number);
    void discard();

    std::FILE* file_ = nullptr;
    std::filesystem::path final_path_;
    std::filesystem::path temporary_path_;
    std::optional<std::string> failure_;  // the text every call fails with after a failure
    int failure_error_number_ = 0;
    bool synced_ = false;
    // Inside a staging folder of this process: the folder syncs everything in it once, before
    // it is moved into place, so the file is neither synced nor its folder synced on its own.
    bool folder_syncs_ = false;
};

// Makes renames into `folder` durable. Best effort: a folder that cannot be opened or synced
// (some file systems refuse) is passed over.
void sync_folder(const std::filesystem::path& folder);

// Writes `bytes` to `path` through a StagedFile.
Result<Done> write_file_staged(const std::filesystem::path& path, std::string_view bytes);

// Test seam for fault injection: the next staged file on the calling thread fails at `step` as
// if the system had answered `error_number` there. One failure per call; other threads are not
// affected.
enum class StagedFileStep { create, write, flush, sync, close, rename };
void inject_staged_file_failure(StagedFileStep step, int error_number);

}  // namespace tessaloom
