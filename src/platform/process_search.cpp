/*
 * Answers two questions about other processes. command_line_running starts pgrep with its output
 * on a pipe, reads to the end and reaps it; process_start_time adds the ticks from a process's
 * stat file to the boot time, which is cached after the first reading.
 */
#include "platform/process_search.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tessaloom::platform {

bool command_line_running(const std::string& text) {
    int pipe_ends[2];
    // Close-on-exec keeps the pipe out of children that other threads start meanwhile; a stray
    // copy of the write end would hold back the end of file.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy onto standard output must come before the closing of everything from 3 up, which
    // also removes the original.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::string program = "pgrep";
    std::string flags = "-fl";
    std::string pattern = text;
    char* arguments[] = {program.data(), flags.data(), pattern.data(), nullptr};
    pid_t child = 0;
    const int status = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    // The parent's write end is closed next, even when the start failed; while it stayed open, the
    // read loop would never see the end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (status != 0) {
        ::close(pipe_ends[0]);
        return false;
    }

    bool wrote_anything = false;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got > 0) {
            wrote_anything = true;
            continue;  // drain it all so pgrep never blocks on a full pipe
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(pipe_ends[0]);
    int ignored = 0;
    // Reaps the child so that it does not stay behind as a zombie.
    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
    return wrote_anything;
}

namespace {

// The system's boot time ("btime" of /proc/stat), read once.
std::optional<long long> boot_time_seconds() {
    // A missing value is remembered as well: after one failed reading, later calls get nothing.
    static const std::optional<long long> boot = [] () -> std::optional<long long> {
        std::ifstream stat("/proc/stat");
        for (std::string line; std::getline(stat, line);) {
            long long seconds = 0;
            if (line.rfind("btime ", 0) == 0 &&
                std::from_chars(line.data() + 6, line.data() + line.size(), seconds).ec == std::errc()) {
                return seconds;
            }
        }
        return std::nullopt;
    }();
    return boot;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> process_start_time(long long pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold anything; the fields after the
    // last ")" are plain numbers, the start time (field 22, clock ticks after boot) the 20th.
    const std::size_t name_end = text.rfind(')');
    const std::optional<long long> boot = boot_time_seconds();
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    // A process that does not exist leaves the text empty, so no ")" is found and the answer is
    // nothing.
    if (name_end == std::string::npos || !boot || ticks_per_second <= 0) return std::nullopt;
    std::istringstream fields(text.substr(name_end + 1));
    std::string field;
    // Counting starts at 3, the field right after the name, so the loop index equals the field
    // number.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index != 22) continue;
        unsigned long long ticks = 0;
        if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc()) return std::nullopt;
        // With 100 ticks per second, 12345 ticks are 123450 ms, so the process started 123.45 s
        // after boot.
        return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*boot)) +
               std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(ticks_per_second));
    }
    return std::nullopt;
}

}  // namespace tessaloom::platform
