#pragma once
// The one way the system writes a whole folder (a kit, an export package): everything is built in
// a hidden staging folder beside the final one and moved into place in one step at the end. A
// kill, a crash or a full disk part-way through therefore leaves either the complete old folder
// or the complete new one under the final name, never a mix.
//
// - A new folder is renamed onto a free name; an existing name is never replaced by it.
// - A rebuild exchanges the staged folder with the existing one in one step (renameat2 with
//   RENAME_EXCHANGE), after linking into the staged folder whatever the caller says survives a
//   rebuild (a cover, files the builder does not own); then the old folder is removed. File
//   systems without the exchange or hard links (FAT32, exFAT: removable drives) get copies
//   instead of links and two renames; in between, the old folder waits under a hidden name that
//   records the final name and its writer. Should the writer stop there (a kill, a crash, a
//   drive pulled out), the next writer in that folder puts the old folder back, and so does the
//   next start of the application: each two-rename replacement leaves a note naming its folder
//   while it runs (set_replacement_notes_folder), and recover_interrupted_replacements sweeps
//   the folders the notes name. After the second rename the old folder takes a plain staging
//   name before it is removed, so a stop during the removal never leaves half a kit to put back.
// - Files written into the staging folder (through StagedFile or otherwise) are not synced one by
//   one: before the folder is moved into place, every file and folder in it is synced in one
//   pass (writeback of all files started first, then each waited for), so the move never makes
//   a folder visible whose contents could still be lost in a power cut.
// - Staging entries are named ".kit-stage-<pid>-…" (folders) and ".tessaloom-staged-<pid>-…"
//   (files, see staged_file.h). A writer sweeps the folder it writes into: entries older than a
//   few minutes that no running write owns are removed; a replaced folder whose writer is gone
//   goes back under its final name at once when that name is free. Hidden entries that earlier
//   releases' MPC export left (".tessaloom-export-…", ".tessaloom-previous-…") are swept by age
//   too.
//
// Threads: a StagedFolder belongs to one thread at a time. The sweep may run on any thread; the
// set of this process's live staging entries is guarded by one mutex. Callers that rebuild a
// kit folder still hold its KitFolderLock around the whole write.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "files/staged_file.h"
#include "platform/no_replace_rename.h"

namespace tessaloom {

inline constexpr std::string_view staged_folder_prefix = ".kit-stage-";
inline constexpr std::string_view staged_file_prefix = ".tessaloom-staged-";
// Younger staging entries may belong to a write still running in another process.
inline constexpr std::chrono::minutes stale_staging_age{5};

class StagedFolder {
public:
    // Creates an empty staging folder inside `parent` (which must exist), after sweeping stale
    // staging entries out of `parent`.
    static Result<StagedFolder> create_in(const std::filesystem::path& parent);
    // Like create_in for the folder that will become `final_path`. A final path that is a link
    // to a folder is followed: the staging folder goes beside the real folder, which is the one
    // the rebuild replaces.
    static Result<StagedFolder> create_for(const std::filesystem::path& final_path);

    StagedFolder(StagedFolder&& other) noexcept;
    // Discards this staging folder (unless committed) and takes over the other one.
    StagedFolder& operator=(StagedFolder&& other) noexcept;
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;
    // Removes the staging folder and everything in it unless it was committed.
    ~StagedFolder();

    // Where to write.
    const std::filesystem::path& path() const { return path_; }
    // The folder create_for was given (links followed); empty after create_in.
    const std::filesystem::path& final_path() const { return final_path_; }
    // The unique part of the staging name: callers use it for a fallback final name.
    const std::string& suffix() const { return suffix_; }

    // Moves the staging folder to `final_path` when nothing has that name (renamed), leaves it
    // staged when something does (target_exists), or reports the system's text (failed). With
    // `part` (a path relative to the staging folder) only that folder inside is moved and the
    // rest removed.
    platform::RenameResult commit_new(const std::filesystem::path& final_path, const std::filesystem::path& part = {});

    // Decides, for an entry of the existing folder that the staged folder does not have (its
    // path relative to the folder), whether it survives the rebuild.
    using KeepEntry = std::function<bool(const std::filesystem::path& relative)>;
    // Puts the staged folder at final_path(): renamed there when the name is free; otherwise the
    // existing folder's entries that `keep` accepts and the staged folder lacks are carried over
    // (hard links, copies where links are refused), the two folders are exchanged and the old
    // one is removed. Folders present in both are merged entry by entry. A final path that is
    // not a folder is refused and left alone.
    Result<Done> commit_replacing(const KeepEntry& keep);

    // Carries over now, as commit_replacing would at the end, the entries of the folder at
    // final_path() that `keep` accepts and the staged folder lacks: for callers that work on the
    // merged result (tidy it) before it is put in place. Nothing when nothing is at final_path();
    // a final path that is not a folder is left for commit_replacing to refuse.
    Result<Done> carry_over_existing(const KeepEntry& keep);

private:
    StagedFolder() = default;
    void discard();

    std::filesystem::path path_;
    std::filesystem::path final_path_;
    std::string suffix_;
};

// Removes stale staging entries (see above) from `folder`. `min_age` is how old an entry must
// be; tests pass a shorter one.
void sweep_stale_staging(const std::filesystem::path& folder,
                         std::chrono::seconds min_age = stale_staging_age);

// True when `folder` is a live staging folder of this process or lies inside one.
bool is_inside_live_staging_folder(const std::filesystem::path& folder);

// Syncs every regular file and folder under `folder` (links are not followed), the folder
// itself last: writeback of all files is started before the first wait, so the file system
// can commit them together. Returns the first failure.
Result<Done> sync_folder_tree(const std::filesystem::path& folder);

// Removes `folder` and everything under it, as std::filesystem::remove_all does (links are
// removed, not followed; failures are ignored), the files on several threads when there are many.
void remove_tree(const std::filesystem::path& folder);

// For StagedFile: marks a staging entry of this process as live (the sweep leaves it) or done.
void register_live_staging(const std::filesystem::path& path);
void unregister_live_staging(const std::filesystem::path& path);
// Sweeps `folder` unless this process swept it within the last minute (StagedFile calls this
// for every file it writes, so a folder of thousands of files is not listed each time).
void sweep_stale_staging_now_and_then(const std::filesystem::path& folder);

// Where a replacement by two renames leaves its note while it runs (a file naming the folder
// it works in, removed once both renames are done). Empty (the default, and in tests that do
// not set it): no notes. The application sets its data folder's "replacements" at start.
void set_replacement_notes_folder(const std::filesystem::path& folder);

// At start: sweeps every folder that a note of a writer no longer running names (so a replaced
// folder left under its hidden name goes back under its own), then drops the note. A note whose
// folder is not there (a drive not plugged in) waits for a later start. Any thread.
void recover_interrupted_replacements();

// Test seam: the next commit_replacing on the calling thread behaves as on a file system without
// the atomic exchange. `between_renames`, when given, runs after the old folder has been moved
// to its hidden name and before the new one takes the final name (a kill test stops there).
void inject_no_folder_exchange(void (*between_renames)() = nullptr);

}  // namespace tessaloom
