/*
 * Renames through the kernel's no-replace form first and falls back to a check followed by a plain
 * rename where that form is not supported.
 */
#include "platform/no_replace_rename.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tessaloom::platform {

namespace {

RenameResult from_errno(int error_number) {
    const std::string text = std::error_code(error_number, std::generic_category()).message();
    if (error_number == EEXIST) return {RenameOutcome::target_exists, text};
    return {RenameOutcome::failed, text};
}

}  // namespace

RenameResult rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {RenameOutcome::renamed, {}};
    // Saved at once, because later calls may overwrite errno.
    const int error_number = errno;
    // These three codes can mean that the kernel or file system lacks the flag; other errors are
    // final.
    if (error_number != EINVAL && error_number != ENOSYS && error_number != EOPNOTSUPP) return from_errno(error_number);

    // No atomic form on this file system.
    struct stat existing {};
    // lstat does not follow links, so a dangling link at the target still counts as existing.
    if (::lstat(to.c_str(), &existing) == 0) return from_errno(EEXIST);
    if (std::rename(from.c_str(), to.c_str()) == 0) return {RenameOutcome::renamed, {}};
    return from_errno(errno);
}

}  // namespace tessaloom::platform
