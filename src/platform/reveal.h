#pragma once
// Showing a file or folder to the user in the desktop's file manager (the Linux form of
// "open -R" and "open <folder>"): one layer shared by every caller.
//
// - A folder whose name has no extension is opened: `xdg-open <folder>`.
// - Anything else (a file, a folder such as "Kits.old") is shown selected in its folder through
//   org.freedesktop.FileManager1.ShowItems on the session bus, else `xdg-open <its folder>`.
// A file is never handed to an opener (that would start its default application). Programs are
// found on PATH and started with argument lists, never through a shell; the path is made
// canonical and absolute first.
//
// Threads: may be called from any thread. The work runs on a detached thread of its own that
// waits for (reaps) every program it starts, so the caller never waits.
#include <filesystem>
#include <string>
#include <vector>

namespace tessaloom::platform {

// The programs reveal_path would run, in order of trial (the first that succeeds ends the
// list), for an existing path. Exposed for tests.
std::vector<std::vector<std::string>> reveal_commands(const std::filesystem::path& path);

// Starts the reveal of an existing path and returns at once; failures are ignored.
void reveal_path(const std::filesystem::path& path);

// "file://" followed by the path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace tessaloom::platform
