#pragma once
// Folders of this user in the shared temporary folder ($TMPDIR, else /tmp).
//
// The engine keeps a few folders there under fixed names (dropped samples, extracted transients,
// morphed samples, the preview cache). Every local user can create entries in /tmp, so a folder
// of that name may already be someone else's, or a symbolic link to anywhere, before this
// process first looks: writing into it would fail, or go through the link. The named folder is
// therefore used only when it is a real folder (not a link) owned by this user; it is created
// with mode 0700, and one of ours that others may write into is made 0700. Otherwise a private
// folder is used instead, checked the same way, the first that works of:
//   <temporary folder>/<name>-<user id>
//   $XDG_RUNTIME_DIR/<name>   (when that folder is this user's alone)
//   <temporary folder>/<name>-<user id>-XXXXXX   (made afresh by mkdtemp)
// Nothing is ever written through a link or into another user's folder here. In a temporary
// folder with the sticky bit (as /tmp has) no other user can rename or remove a folder of ours
// afterwards, so the path stays ours for the callers' writes.
//
// Threads: any thread; the checks are system calls on the paths. The only state is the folders
// made afresh by mkdtemp, one per name for the rest of the run (behind a mutex).
#include <filesystem>
#include <string_view>

#include "result.h"

namespace tessaloom::platform {

// The folder to use for `name` (a single path component), created when missing; the failure
// text when none of the candidates can be made or trusted.
Result<std::filesystem::path> user_temporary_folder(std::string_view name);

}  // namespace tessaloom::platform
