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

namespace tessaloom::platform {

// Starts the reveal on a background thread of its own and returns at once; every failure is
// ignored. The started xdg-open is reaped by that thread.
void reveal_in_file_manager(const std::filesystem::path& item);

// The same, on the caller's thread: returns once the file manager answered or the started
// xdg-open has ended. Returns how it was shown: "file manager", "xdg-open", or nothing.
std::optional<std::string> reveal_in_file_manager_now(const std::filesystem::path& item);

// What the builder's reveal does: a folder whose name has no extension is opened itself
// (`xdg-open <folder>`); anything else (a file, a folder such as "Kits.old") is shown selected in
// its folder as reveal_in_file_manager does. The path is made canonical first. Runs on a
// background thread of its own, like reveal_in_file_manager; returns at once.
void reveal_path(const std::filesystem::path& path);

// The same on the caller's thread: "opened folder", "file manager", "xdg-open" or nothing.
std::optional<std::string> reveal_path_now(const std::filesystem::path& path);

// ---- The pieces, for tests ----

// "file://" and the absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& absolute_path);

// DBUS_SESSION_BUS_ADDRESS when set and not empty; else "unix:path=$XDG_RUNTIME_DIR/bus" when that
// is a socket; else nothing (no session bus).
std::optional<std::string> session_bus_address();

// Calls ShowItems([uri], "") on the bus at `address` (D-Bus address syntax: "unix:path=..." or
// "unix:abstract=...", alternatives separated by ";"). Nothing on success, else the reason
// (for an error reply, its error name).
std::optional<std::string> ask_file_manager_to_show(std::string_view address, const std::string& uri,
                                                     std::chrono::milliseconds timeout);

// The first executable regular file named `program` in the folders of PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace tessaloom::platform
