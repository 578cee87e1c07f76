/*
 * Runs one test as an ordinary user on behalf of a root test. run_as_unprivileged_user forks, lets
 * as_root prepare a private /tmp, and re-executes the test binary for user_test alone. That test
 * calls become_unprivileged_user first and end_user_part last, and its exit status carries the
 * verdict back to the waiting parent.
 */
#include "support/unprivileged_user.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tessaloom::test {

namespace {

constexpr int unavailable_status = 77;
constexpr const char* user_part_variable = "TESSALOOM_TEST_USER_PART";

}  // namespace

UserRun run_as_unprivileged_user(const std::function<bool()>& as_root, const std::string& user_test) {
    if (::geteuid() != 0) return UserRun::unavailable;
    // Output still buffered at the fork would be printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return UserRun::unavailable;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(unavailable_status);
        // Nothing mounted from here on may reach the machine's own mount table.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(unavailable_status);
        if (::mount("tessaloom-test", "/tmp", "tmpfs", 0, "size=64m,mode=1777") != 0) ::_exit(unavailable_status);
        // A failed preparation exits with 1, which the parent reports as failed, not unavailable.
        if (!as_root()) ::_exit(1);
        std::fflush(stdout);
        std::fflush(stderr);
        ::setenv(user_part_variable, "1", 1);
        // The environment variable and the mounts survive execv, so the new process knows its role
        // and sees the prepared /tmp.
        const std::string filter = "--gtest_filter=" + user_test;
        std::vector<char*> arguments = {const_cast<char*>("tessaloom_tests"), const_cast<char*>(filter.c_str()),
                                        const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
        ::execv("/proc/self/exe", arguments.data());
        ::_exit(unavailable_status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return UserRun::failed;
    if (WEXITSTATUS(status) == unavailable_status) return UserRun::unavailable;
    return WEXITSTATUS(status) == user_part_passed_status ? UserRun::passed : UserRun::failed;
}

bool become_unprivileged_user() {
    const char* started = std::getenv(user_part_variable);
    // False tells the test that it was not started by run_as_unprivileged_user.
    if (started == nullptr || std::string(started) != "1") return false;
    ::unsetenv(user_part_variable);
    // The user id goes last, because without root the process could no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(unprivileged_gid, unprivileged_gid, unprivileged_gid) != 0 ||
        ::setresuid(unprivileged_uid, unprivileged_uid, unprivileged_uid) != 0) {
        std::fflush(stdout);
        ::_exit(unavailable_status);
    }
    return true;
}

void end_user_part(bool passed) {
    // _exit skips the stdio flush.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(passed ? user_part_passed_status : 1);
}

}  // namespace tessaloom::test
