/*
 * Checks what a restart leaves behind in the new process image, and what comes back when the new
 * program cannot be started. A successful restart replaces the calling process, so that case runs
 * in a forked child whose standard output comes back through a pipe.
 */
#include "platform/process_restart.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using tessaloom::platform::restart_process;

namespace {

// Runs `body` in a child process and returns what the child wrote on standard output.
template <typename Body>
std::string output_of_child(Body body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // Should the body return, _exit skips the exit handlers and buffers copied from the test
        // process, so the body must flush its own output.
        body();
        ::_exit(99);
    }
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    ssize_t count;
    // End of file comes only when every write end is closed, hence the parent's close above.
    while ((count = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return output;
}

}  // namespace

TEST(ProcessRestart, ListeningSocketDoesNotSurviveTheRestart) {
    const std::string output = output_of_child([] {
        // Stands in for the engine's listener: open without close-on-exec, as a server library may.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        // Within the script $$ is the shell's own process id, so it looks up the listener's old
        // number among its own descriptors.
        const std::string script = "if [ -e /proc/$$/fd/" + std::to_string(listener) +
                                   " ]; then echo inherited; else echo closed; fi";
        // This text is printed only if the restart failed, and then the comparison below shows it.
        const std::string failure = restart_process("/bin/sh", {"sh", "-c", script});
        std::printf("restart failed: %s\n", failure.c_str());
        std::fflush(stdout);
    });
    EXPECT_EQ(output, "closed\n");
}

TEST(ProcessRestart, MissingExecutableReportsWhy) {
    const std::string failure = restart_process("/nonexistent/tessaloom", {"tessaloom"});
    EXPECT_NE(failure.find("/nonexistent/tessaloom"), std::string::npos) << failure;
}
