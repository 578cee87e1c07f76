// The suite list and launch of HandoffManager. Other applications are found through the launcher
// table (src/platform/launchers.h); without an entry the bundle locations of the suite's own
// platform are tested as they are, which here simply finds nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>

#include "base/unicode_text.h"
#include "handoff/handoff_manager.h"
#include "handoff/manifest.h"
#include "platform/launchers.h"
#include "platform/process_search.h"

namespace tessaloom {

namespace {

constexpr std::uint16_t enhancer_port = 8000;
constexpr std::chrono::milliseconds port_probe_timeout{150};

// Follows links, so a link whose target is gone counts as missing; a bundle, being a folder,
// counts as existing. An error from stat, a refused permission included, also reads as missing.
bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Whether something accepts a TCP connection on 127.0.0.1:`port` within the time-out. The
// connection is closed at once without sending anything.
bool loopback_port_open(std::uint16_t port) {
    // Non-blocking, so connect returns at once and poll bounds the wait instead of the system's
    // longer connect time-out. Close-on-exec keeps the descriptor out of an application that
    // another worker starts meanwhile.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        open = true;
    } else if (errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(port_probe_timeout.count()));
        } while (ready < 0 && errno == EINTR);
        // A ready descriptor tells only that the attempt ended, refused or not; SO_ERROR holds how
        // it ended, and 0 means connected. On a time-out ready is 0 and the port counts as closed.
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return open;
}

std::string path_text(const std::filesystem::path& path) { return unicode::to_valid_utf8(path.string()); }

// The configured launcher for `id`, else the suite's usual bundle location.
std::string application_path(std::string_view id, const std::filesystem::path& usual) {
    // launch_suite makes the same choice, configured launcher first, so the list names the
    // application it would start.
    if (auto configured = platform::configured_launcher(id)) return path_text(*configured);
    return path_text(usual);
}

std::filesystem::path user_bundle(const char* folder, const char* bundle) {
    return handoff::user_home_dir() / folder / bundle;
}

// How launch_suite treats one application.
struct LaunchRow {
    std::string_view id;
    // A function and not a stored path, so the home folder is looked up at launch and not while
    // the static table is set up.
    std::filesystem::path (*usual_path)();
    const char* launched;
    const char* failed_prefix;
    // True makes an absent application a success whose message is `missing`; false makes the same
    // text an error.
    bool missing_is_success;
    const char* missing;
};

const LaunchRow launch_rows[] = {
    {platform::launcher_ids::brightwell_enhancer,
     [] { return user_bundle("Applications", "Brightwell Enhancer.app"); }, "Launched Brightwell Enhancer",
     "Failed to launch Brightwell Enhancer: ", true, "Brightwell Enhancer is embedded directly in this application"},
    {platform::launcher_ids::mpc3, [] { return std::filesystem::path("/Applications/MPC 3.app"); },
     "Launched MPC 3 Desktop", "Failed to launch MPC 3: ", false, "MPC 3.app not found in /Applications"},
    {platform::launcher_ids::expansion_builder, [] { return user_bundle("Desktop", "Quarryline Builder.app"); },
     "Launched Quarryline Builder", "Failed to launch Quarryline Builder: ", true,
     "Quarryline Builder is embedded directly in this application"},
    {platform::launcher_ids::external_editor, [] { return std::filesystem::path("/Applications/iZotope RX 10.app"); },
     "Launched iZotope RX 10", "Failed to launch iZotope RX: ", false,
     "No dedicated external editor found; can open files directly with system default"},
};

}  // namespace

std::vector<SuiteInfo> HandoffManager::detect_suites() const {
    std::vector<SuiteInfo> suites;
    // This application is the one answering, so its row is constant: available and running without
    // a probe.
    suites.push_back({"tessaloom", "Tessaloom", "Generative Beat Kit Studio, 64-Zone MPCe Engine & Clip Matrix", true,
                      true, std::uint16_t{8001}, std::string("/Applications/Tessaloom.app")});

    const std::string enhancer_path =
        application_path(platform::launcher_ids::brightwell_enhancer, user_bundle("Applications", "Brightwell Enhancer.app"));
    // A bundle on disk or an answering port is enough, so an enhancer started from another place
    // still counts. The || skips this probe when the path exists: one probe in all then, two
    // otherwise, about 300 ms of waiting at worst.
    const bool enhancer_available = path_exists(enhancer_path) || loopback_port_open(enhancer_port);
    const bool enhancer_running = loopback_port_open(enhancer_port);
    suites.push_back({"brightwell_enhancer", "Brightwell Enhancer",
                      "Resonance Notching, Mud Removal, Transient Shaping & Vibe Mastering", enhancer_available,
                      enhancer_running, enhancer_port, enhancer_path});

    // Reported as available and running without a check, in line with the launch table, where a
    // missing bundle is a success because the builder is embedded.
    suites.push_back({"expansion_builder", "Quarryline Builder",
                      "Standard MPC Browser Naming, Themed Meanings & Artwork Prompts", true, true, std::nullopt,
                      application_path(platform::launcher_ids::expansion_builder,
                                       user_bundle("Desktop", "Quarryline Builder.app"))});

    const std::string mpc_path = application_path(platform::launcher_ids::mpc3, "/Applications/MPC 3.app");
    // Running comes from a search of command lines for "MPC 3" and does not depend on the path, so
    // the row can show a running application that is not available.
    suites.push_back({"mpc3", "MPC 3 Desktop Software (v3.10)", "MPC 3 Desktop Sampler & Hardware Host",
                      path_exists(mpc_path), platform::command_line_running("MPC 3"), std::nullopt, mpc_path});

    const std::string editor_path =
        application_path(platform::launcher_ids::external_editor, "/Applications/iZotope RX 10.app");
    // Available even when no editor is found, since files can still open with the system default;
    // a present app_path is what tells that the dedicated editor exists.
    suites.push_back({"external_editor", "iZotope RX / External Audio Editor",
                      "Spectral Repair, De-noise & Surgical Sample Editing", true, false, std::nullopt,
                      path_exists(editor_path) ? std::optional<std::string>(editor_path) : std::nullopt});
    return suites;
}

// Finds the row by exact id, prefers the configured launcher over the usual path, and tests that
// the path exists before starting it, so an absent application gets its row's own message and not
// a start error.
Result<std::string> HandoffManager::launch_suite(const std::string& suite_id) const {
    for (const auto& row : launch_rows) {
        if (row.id != suite_id) continue;
        // Only the fixed table's paths are ever started, never one from a request.
        const auto configured = platform::configured_launcher(row.id);
        const std::filesystem::path target = configured ? *configured : row.usual_path();
        if (!path_exists(target.string())) {
            if (row.missing_is_success) return std::string(row.missing);
            return fail(row.missing);
        }
        if (Result<Done> started = platform::start_application(target); !started) {
            return fail(row.failed_prefix + started.error());
        }
        return std::string(row.launched);
    }
    return fail("Unknown suite id '" + suite_id + "'");
}

}  // namespace tessaloom
