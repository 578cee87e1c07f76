#include "platform/launchers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "records/record_codec.h"

extern char** environ;

namespace tessaloom::platform {

namespace {

// A launcher table is a handful of lines; anything bigger is not one.
constexpr std::size_t max_table_bytes = 64 * 1024;

std::string error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

// The whole file, or nothing when it is missing, not a regular file (a FIFO would block the
// caller) or larger than `limit`.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string bytes;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit;
    while (ok) {
        char buffer[8192];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) ok = false;
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return bytes;
}

// Owns a posix_spawn attribute and file-action set for one call.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Started programs no waiting thread could be made for.
std::mutex unwatched_mutex;
std::vector<pid_t> unwatched_children;

void reap_unwatched_children() {
    std::lock_guard lock(unwatched_mutex);
    std::erase_if(unwatched_children, [](pid_t child) {
        int ignored = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(child, &ignored, WNOHANG);
        } while (got < 0 && errno == EINTR);
        return got != 0;  // collected, or no longer ours to collect
    });
}

}  // namespace

std::optional<std::filesystem::path> launchers_file() {
    auto folder = user_config_dir();
    if (!folder) return std::nullopt;
    return *folder / "launchers.json";
}

std::optional<std::filesystem::path> configured_launcher(std::string_view suite_id) {
    const auto file = launchers_file();
    if (!file) return std::nullopt;
    const auto bytes = read_small_regular_file(*file, max_table_bytes);
    if (!bytes) return std::nullopt;
    const auto parsed = records::parse_any_json(*bytes);
    if (!parsed.ok() || !parsed.value->is_object()) return std::nullopt;
    const Json& table = *parsed.value;
    const auto entry = table.find(std::string(suite_id));
    if (entry == table.end() || !entry->is_string()) return std::nullopt;
    std::filesystem::path path(entry->get<std::string>());
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

Result<Done> start_application(const std::filesystem::path& executable) {
    SpawnSetup setup;
    // Descriptors above the standard three stay with the engine: a child holding the listening
    // socket would keep port 8001 busy after the application quits.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // the engine ignores it; a normal program expects the default
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    reap_unwatched_children();
    std::string program = executable.string();
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int status = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, arguments, environ);
    if (status != 0) return fail(error_text(status));

    // The program may run for hours; a small waiting thread collects it whenever it ends.
    try {
        std::thread([child]() {
            int ignored = 0;
            while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare. The program has started all the same, so the launch succeeded; it
        // is collected by a later launch once it has ended instead of lingering as a zombie.
        std::lock_guard lock(unwatched_mutex);
        unwatched_children.push_back(child);
    }
    return Done{};
}

}  // namespace tessaloom::platform
