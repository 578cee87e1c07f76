#include "support/thread_starvation.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <thread>

namespace tessaloom::test {

namespace {

constexpr int not_provoked = 77;
constexpr rlim_t headroom_bytes = 3u << 20;  // well under a thread's 8 MiB stack

rlim_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
    return 0;
}

}  // namespace

std::optional<int> run_without_spare_threads(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        const rlim_t mapped = mapped_bytes();
        if (mapped == 0) ::_exit(not_provoked);
        limit.rlim_cur = mapped + headroom_bytes;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(not_provoked);
        // Stacks of threads that have ended are kept for reuse: threads that never end use them
        // up, until a new thread needs a stack of its own and cannot get one.
        static std::promise<void> never;
        const std::shared_future<void> forever = never.get_future().share();
        bool starved = false;
        for (int i = 0; i < 64 && !starved; ++i) {
            try {
                std::thread([forever] { forever.wait(); }).detach();
            } catch (const std::system_error&) {
                starved = true;
            }
        }
        if (!starved) ::_exit(not_provoked);
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    if (WEXITSTATUS(status) == not_provoked) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace tessaloom::test
