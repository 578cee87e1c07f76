#pragma once
// Every file the enhancer writes goes to a temporary name in the target folder and is renamed
// into place once complete, so a failure never leaves half a file under the final name and an
// existing file (the source sample, when the caller asked to replace it) is only swapped out
// whole, after the new content was written.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"
#include "sample_enhancer/maybe_error.h"

namespace tessaloom::enhancer {

class StagedFile {
public:
    // Creates the temporary file beside `final_path` (the folder must exist). On failure the
    // message is the system's error text.
    static Result<StagedFile> create(const std::filesystem::path& final_path);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~StagedFile();

    // Buffered write; returns the system's error text on failure.
    MaybeError write(const void* data, std::size_t size);
    // Flushes, closes and renames the temporary file onto the final path.
    MaybeError commit();

    const std::filesystem::path& temporary_path() const { return temporary_path_; }

private:
    StagedFile() = default;
    void discard();

    std::FILE* file_ = nullptr;
    std::filesystem::path final_path_;
    std::filesystem::path temporary_path_;
};

// Writes `bytes` to `path` through a StagedFile; the message is the system's error text.
MaybeError write_file_staged(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessaloom::enhancer
