#pragma once
// Tests that run a part of themselves as an ordinary user (uid and gid 65534, "nobody") beside
// files that root made. The test forks a child that makes a private mount namespace with a
// fresh tmpfs on /tmp (sticky, mode 1777, like a machine's own), so what the test makes there,
// as root first and then as the user, stays private to the child; runs the root part there;
// and then starts this test program afresh (a forked copy of a process whose libraries already
// run threads of their own, such as the image library's, would hang in them) with only the
// user part's test selected. That part, a disabled test, switches to the user and runs.
//
// Needs root (to mount and to switch user); elsewhere the test is skipped. The user part
// reports through the program's exit status; its GoogleTest failures are printed as they
// happen. No GoogleTest dependency in the functions; the macros are for tests.
#include <functional>
#include <string>

#include <sys/types.h>

namespace tessaloom::test {

inline constexpr uid_t unprivileged_uid = 65534;
inline constexpr gid_t unprivileged_gid = 65534;

enum class UserRun { passed, failed, unavailable };

// Forks; the child makes the namespace and the tmpfs on /tmp, runs `as_root`, then runs this
// program again with the GoogleTest filter `user_test` (disabled tests included).
UserRun run_as_unprivileged_user(const std::function<bool()>& as_root, const std::string& user_test);

// In the program started for the user part: switches to uid/gid 65534 with no supplementary
// groups. False when this program was not started for that (the test is then skipped).
bool become_unprivileged_user();

// The exit status with which the user part says it passed (a skipped test also exits with 0).
inline constexpr int user_part_passed_status = 42;
[[noreturn]] void end_user_part(bool passed);

}  // namespace tessaloom::test

// The test that runs `as_root` and then the user part named `user_test`.
#define TESSALOOM_AS_UNPRIVILEGED_USER(as_root, user_test)                                             \
    do {                                                                                               \
        const ::tessaloom::test::UserRun user_outcome = ::tessaloom::test::run_as_unprivileged_user(  \
            [&] {                                                                                      \
                (as_root)();                                                                           \
                return !::testing::Test::HasFailure();                                                 \
            },                                                                                         \
            user_test);                                                                                \
        if (user_outcome == ::tessaloom::test::UserRun::unavailable) {                                 \
            GTEST_SKIP() << "no right to switch to another user here";                                 \
        }                                                                                              \
        EXPECT_EQ(user_outcome, ::tessaloom::test::UserRun::passed)                                    \
            << "the part run as the other user failed (its failures are printed above)";             \
    } while (false)

// The body of a user part (a DISABLED_ test).
#define TESSALOOM_USER_PART(body)                                                      \
    do {                                                                               \
        if (!::tessaloom::test::become_unprivileged_user()) {                         \
            GTEST_SKIP() << "runs only as the user part of another test";             \
        }                                                                              \
        (body)();                                                                      \
        ::tessaloom::test::end_user_part(!::testing::Test::HasFailure());             \
    } while (false)
