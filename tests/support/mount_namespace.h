#pragma once
// Tests that mount small tmpfs volumes where a desktop mounts removable media (/media/<user>,
// /run/media/<user>, /mnt) without touching the machine: the test body runs in a forked child
// inside a private mount namespace, whose mounts (and the folders made inside them) vanish with
// the child.
//
// Needs the right to mount (root, as in CI). The child reports through its exit status;
// GoogleTest failures inside it are printed by the child as they happen. No GoogleTest
// dependency here (the benchmarks link this folder); TESSALOOM_IN_MOUNT_NAMESPACE is the macro
// for tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessaloom::test {

enum class NamespaceRun { passed, failed, unavailable };

// Forks; the child makes a private mount namespace, hides /media and /run behind fresh
// tmpfs mounts (so folders created there stay private), runs `body` and exits. Threads that
// `body` starts (a test server) live in the namespace too.
// `body` returns whether it passed.
NamespaceRun run_in_mount_namespace(const std::function<bool()>& body);

// Inside the namespace: creates `where` and mounts a tmpfs of `bytes` there. The failure text.
std::optional<std::string> mount_tmpfs(const std::filesystem::path& where, std::uint64_t bytes);

// Inside the namespace: makes the mount at `where` read-only. The failure text.
std::optional<std::string> remount_read_only(const std::filesystem::path& where);

}  // namespace tessaloom::test

// Runs the body in a private mount namespace; skips the test where mounting is not allowed.
#define TESSALOOM_IN_MOUNT_NAMESPACE(...)                                                        \
    do {                                                                                          \
        const ::tessaloom::test::NamespaceRun run_outcome = ::tessaloom::test::run_in_mount_namespace([&] { \
            (__VA_ARGS__)();                                                                      \
            return !::testing::Test::HasFailure();                                                \
        });                                                                                       \
        if (run_outcome == ::tessaloom::test::NamespaceRun::unavailable) {                        \
            GTEST_SKIP() << "no right to make a mount namespace here";                            \
        }                                                                                         \
        EXPECT_EQ(run_outcome, ::tessaloom::test::NamespaceRun::passed)                           \
            << "the test body failed inside the mount namespace (its failures are printed above)"; \
    } while (false)
