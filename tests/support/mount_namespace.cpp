/*
 * Runs a test body in a forked child with its own mount namespace and turns the child's exit
 * status into passed, failed or unavailable. The mount helpers are called from that body and
 * return an empty optional on success.
 */
#include "support/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace tessaloom::test {

namespace {

// Marks a set-up that could not be made, apart from the 0 and 1 that report the body's result.
constexpr int unavailable_status = 77;

bool mount_private_tmpfs(const char* where) {
    std::error_code error;
    // A missing folder would have to be made on the machine itself: no test then.
    if (!std::filesystem::is_directory(where, error)) return false;
    return ::mount("tessaloom-test", where, "tmpfs", 0, "size=16m,mode=755") == 0;
}

}  // namespace

NamespaceRun run_in_mount_namespace(const std::function<bool()>& body) {
    // Text still buffered at the fork would be copied into the child and printed twice. The child
    // flushes for itself later, since _exit does not.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return NamespaceRun::unavailable;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(unavailable_status);
        // Nothing mounted from here on may reach the machine's own mount table.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(unavailable_status);
        for (const char* folder : {"/media", "/run"}) {
            if (!mount_private_tmpfs(folder)) ::_exit(unavailable_status);
        }
        const bool passed = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped and status is
    // filled in.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, as by a crash in the body, has no exit status and counts as
    // failed.
    if (!WIFEXITED(status)) return NamespaceRun::failed;
    if (WEXITSTATUS(status) == unavailable_status) return NamespaceRun::unavailable;
    return WEXITSTATUS(status) == 0 ? NamespaceRun::passed : NamespaceRun::failed;
}

std::optional<std::string> mount_tmpfs(const std::filesystem::path& where, std::uint64_t bytes) {
    std::error_code error;
    std::filesystem::create_directories(where, error);
    if (error) return where.string() + ": " + error.message();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=777";
    if (::mount("tessaloom-test", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return where.string() + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

std::optional<std::string> remount_read_only(const std::filesystem::path& where) {
    // MS_REMOUNT changes the existing mount, so source and type are not needed. It fails while a
    // file there is open for writing.
    if (::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return where.string() + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace tessaloom::test
