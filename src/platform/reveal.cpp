#include "platform/reveal.h"

#include <cerrno>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaloom::platform {

namespace {

namespace fs = std::filesystem;

// Runs the program (found on PATH) and waits for it; true when it exited with status 0.
bool run_and_wait(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path.string()) {
        if (unreserved(c)) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri;
}

std::vector<std::vector<std::string>> reveal_commands(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) resolved = fs::absolute(path, error).lexically_normal();
    const bool folder = fs::is_directory(resolved, error);
    if (folder && !resolved.filename().has_extension()) return {{"xdg-open", resolved.string()}};
    const fs::path parent = resolved.has_parent_path() ? resolved.parent_path() : resolved;
    return {{"dbus-send", "--session", "--print-reply", "--reply-timeout=3000", "--dest=org.freedesktop.FileManager1",
             "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
             "array:string:" + file_uri(resolved), "string:"},
            {"xdg-open", parent.string()}};
}

void reveal_path(const fs::path& path) {
    std::vector<std::vector<std::string>> commands = reveal_commands(path);
    try {
        std::thread([commands = std::move(commands)] {
            for (const auto& command : commands) {
                if (run_and_wait(command)) return;
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the user sees nothing, as when no file manager answers.
    }
}

}  // namespace tessaloom::platform
