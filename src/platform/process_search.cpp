#include "platform/process_search.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tessaloom::platform {

bool command_line_running(const std::string& text) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::string program = "pgrep";
    std::string flags = "-fl";
    std::string pattern = text;
    char* arguments[] = {program.data(), flags.data(), pattern.data(), nullptr};
    pid_t child = 0;
    const int status = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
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
    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
    return wrote_anything;
}

}  // namespace tessaloom::platform
