#pragma once
// Showing a file or folder to the user in the desktop's file manager.
//
// First the file manager is asked over the session bus (org.freedesktop.FileManager1.ShowItems
// with the item's file URI: Nautilus, Dolphin, Nemo, Caja and Thunar answer it by opening the
// folder with the item selected), two seconds at most in all. When there is no session bus, no
// such service, or no answer in time, `xdg-open` (looked up on PATH) is started with the folder
// that holds the item as its one argument. Never the item itself: xdg-open would open a file
// with its application (an archive manager unpacking a zip, say) instead of showing it.
//
// The bus is spoken directly over its Unix socket (a few messages, see reveal.cpp) so every step
// has a deadline; a bus that accepts the connection and never answers costs two seconds, not a
// hung thread. No shell is involved anywhere.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessaloom::platform {

// Whether something was opened is known only from the answers: the file manager's reply on the
// bus, or xdg-open's exit status (0: opened; 3: no program to open it with, as on a machine
// without a desktop). An xdg-open still running after five seconds is taken as showing the
// folder and is left to run, reaped by a thread of its own.

// Starts the reveal on a background thread of its own and returns at once; every failure is
// ignored (for callers whose own work is done whether or not anything is shown).
void reveal_in_file_manager(const std::filesystem::path& item);

// The same, on the caller's thread: returns once the file manager answered or xdg-open did.
// How it was shown ("file manager" or "xdg-open"), or why nothing was (both reasons).
Result<std::string> reveal_in_file_manager_now(const std::filesystem::path& item);

// What the builder's reveal does, on the caller's thread: a folder whose name has no extension is
// opened itself (`xdg-open <folder>`); anything else (a file, a folder such as "Kits.old") is
// shown selected in its folder as reveal_in_file_manager_now does. The path is made canonical
// first. "opened folder", "file manager" or "xdg-open", or why nothing was shown.
Result<std::string> reveal_path_now(const std::filesystem::path& path);

// ---- The pieces, for tests ----

// "file://" and the absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& absolute_path);

// DBUS_SESSION_BUS_ADDRESS when set and not empty; else "unix:path=$XDG_RUNTIME_DIR/bus" when that
// is a socket; else nothing (no session bus).
std::optional<std::string> session_bus_address();

// Calls ShowItems([uri], "") on the bus at `address` (D-Bus address syntax: "unix:path=..." or
// "unix:abstract=...", alternatives separated by ";"). Fails with the reason (for an error
// reply, its error name).
Result<Done> ask_file_manager_to_show(std::string_view address, const std::string& uri,
                                      std::chrono::milliseconds timeout);

// The first executable regular file named `program` in the folders of PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace tessaloom::platform
