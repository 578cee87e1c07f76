#include "platform/process_search.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace tessaloom::platform {
namespace {

// A process's start lies between the machine's start and now; a process that ended has none.
TEST(ProcessStartTime, OfThisProcessAndOfOneThatEnded) {
    const auto now = std::chrono::system_clock::now();
    const std::optional<std::chrono::system_clock::time_point> own = process_start_time(::getpid());
    ASSERT_TRUE(own);
    EXPECT_LE(*own, now + std::chrono::seconds(1));
    const std::optional<std::chrono::system_clock::time_point> parent = process_start_time(::getppid());
    ASSERT_TRUE(parent);
    EXPECT_LE(*parent, *own + std::chrono::seconds(1));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(process_start_time(child));
    EXPECT_FALSE(process_start_time(0));
    EXPECT_FALSE(process_start_time(-5));
}

}  // namespace
}  // namespace tessaloom::platform
