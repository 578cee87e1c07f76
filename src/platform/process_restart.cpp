/*
 * Replaces the running program through execv, after flushing its output and marking its
 * descriptors to close on that call.
 */
#include "platform/process_restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaloom::platform {

namespace {

// Marks every descriptor above the standard three close-on-exec: the engine's listening socket
// must not survive into the new run, or its bind of the same port would fail.
void close_inherited_descriptors() {
#ifdef SYS_close_range
    constexpr unsigned int close_range_cloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
    // Covers descriptor 3 up to the highest possible number in one call. A kernel without the call
    // or the flag returns an error, and the walk through /proc below does the work instead.
    if (::syscall(SYS_close_range, 3u, ~0u, close_range_cloexec) == 0) {
        return;
    }
#endif
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const int fd = std::atoi(entry->d_name);
            // The listing's own descriptor is still needed for reading and is closed by closedir.
            if (fd > 2 && fd != own) {
                const int flags = ::fcntl(fd, F_GETFD);
                if (flags >= 0) {
                    ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
                }
            }
        }
        ::closedir(listing);
    }
}

}  // namespace

std::string restart_process(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    if (executable.empty()) {
        return "the application's own file could not be found";
    }
    // Holds bare pointers into argument0 and rest, so both must stay alive and unchanged until
    // execv.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    std::string argument0 = arguments.empty() ? executable.string() : arguments.front();
    argv.push_back(argument0.data());
    std::vector<std::string> rest(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());
    for (std::string& argument : rest) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // execv discards the process's memory without flushing, so buffered output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // Marking instead of closing keeps the descriptors usable if execv fails and this function
    // returns.
    close_inherited_descriptors();
    ::execv(executable.c_str(), argv.data());
    return std::string("could not start ") + executable.string() + ": " + std::strerror(errno);
}

}  // namespace tessaloom::platform
