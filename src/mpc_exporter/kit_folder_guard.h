#pragma once
// Safety pieces of the writers that rebuild a kit folder in place.
//
// - KitFolderLock: one rebuild of a kit folder at a time. Locks are keyed by the folder's
//   canonical path, so two spellings of one folder (a link, "a/./b") share a lock.
// - not_a_kit_folder_message: a rebuild deletes programs, previews, stale samples and images,
//   so it only goes into a folder that is new (absent or empty) or already looks like a kit.
// - stage_kit_folder: the staging folder a builder writes the whole kit into (StagedFolder).
//
// Threads: KitFolderLock may be taken from any thread; it blocks until the folder is free.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "staged_folder.h"

namespace tessaloom::mpc {

class KitFolderLock {
public:
    // Blocks while another rebuild holds the same folder.
    explicit KitFolderLock(const std::filesystem::path& kit_folder);
    ~KitFolderLock();
    KitFolderLock(const KitFolderLock&) = delete;
    KitFolderLock& operator=(const KitFolderLock&) = delete;

private:
    std::shared_ptr<std::mutex> mutex_;
};

// Nothing when `kit_folder` may be rebuilt: it does not exist, is an empty folder, or holds an
// entry named "Expansion.xml" (any letter case), "{kit}.xtd", "{kit}.xpm" or the sample folder
// "{kit}_[TrackData]" (left by an earlier build that stopped part-way). Otherwise the message
// for the user; the folder must then be left untouched.
std::optional<std::string> not_a_kit_folder_message(const std::filesystem::path& kit_folder, std::string_view kit_name);

// The same for a keygroup package folder ("{name}_Keygroup"): it may be rebuilt when it holds
// "Expansion.xml", "{name}.xpm" or a "{name}.xtd" an export of this system left there. A
// "{name}_[TrackData]" folder alone does not make it a kit (the keygroup writer never makes
// one): the rebuild would delete it, its previews and pictures with it.
std::optional<std::string> not_a_keygroup_folder_message(const std::filesystem::path& package_folder,
                                                         std::string_view name);

// Where a kit folder is written: the staging folder beside `base`/`folder_name`, or why it
// cannot be. With `kit_name`, a folder that is not a kit is refused (`refusal`). `error` is set
// when `base` cannot be created, a file holds the folder's name or `base` takes no new entries;
// the builders then try the default output folder.
struct StagedKitFolder {
    std::filesystem::path path;  // base / folder_name, as the caller named it
    std::optional<StagedFolder> staging;
    std::optional<std::string> refusal;
    std::error_code error;
};
StagedKitFolder stage_kit_folder(const std::filesystem::path& base, const std::string& folder_name,
                                 std::optional<std::string_view> kit_name);

}  // namespace tessaloom::mpc
