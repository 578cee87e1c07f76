#pragma once
// Starting other applications of the user's studio (the MPC 3 software, the sibling enhancer,
// an outside audio editor) on Linux.
//
// There are no application bundles and no `open` command here, so the user says where each
// program is in a small launcher table:
//
//     $XDG_CONFIG_HOME/tessaloom/launchers.json   (default ~/.config/tessaloom/launchers.json)
//     {
//       "mpc3": "/opt/mpc3/bin/mpc3",
//       "brightwell_enhancer": "/home/me/bin/brightwell",
//       "expansion_builder": "/opt/quarryline/quarryline",
//       "external_editor": "/usr/bin/audacity"
//     }
//
// Keys are the suite ids below, values absolute paths of executables. Anything else (a relative
// path, a value that is not text, an unknown key) is ignored, and a missing or unreadable file
// configures nothing. The file is read again on every call, so an edit takes effect at once.
//
// Who uses it: the hand-off suite list and launch (src/handoff/), and every feature that starts
// the MPC 3 software (Send to MPC 3, quick build export): look up `launcher_ids::mpc3` with
// `configured_launcher`, then `start_application`. Only paths from this table are ever started;
// never pass a path that came from a request or a shared file.
//
// Threads: every function is safe on any thread; nothing is cached.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom::platform {

namespace launcher_ids {
inline constexpr std::string_view brightwell_enhancer = "brightwell_enhancer";
inline constexpr std::string_view expansion_builder = "expansion_builder";
inline constexpr std::string_view mpc3 = "mpc3";
inline constexpr std::string_view external_editor = "external_editor";
}  // namespace launcher_ids

// The table's location, or nothing when neither XDG_CONFIG_HOME nor HOME is usable.
std::optional<std::filesystem::path> launchers_file();

// The configured executable for `suite_id` (one of launcher_ids), or nothing.
std::optional<std::filesystem::path> configured_launcher(std::string_view suite_id);

// Starts `executable` with no arguments and does not wait for it: no shell, standard streams
// inherited, no other descriptor of the engine passed on (the engine's listening socket must
// not outlive it in a child), default signal handling, a session of its own so it outlives the
// application. The child is reaped when it ends, so none lingers as a zombie.
// Succeeds once the process is created; fails with the system's text for the failure
// ("Permission denied", "No such file or directory", ...).
Result<Done> start_application(const std::filesystem::path& executable);

}  // namespace tessaloom::platform
