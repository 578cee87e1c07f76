#pragma once
// Removable drives for kit delivery: the list of drives the user can copy a kit onto, and the
// drive sync that copies a kit folder into a folder of one of them (by default "Expansions",
// where an MPC in standalone mode looks for expansions).
//
// Drives come from the removable-volumes layer (src/platform/volumes.h). A sync only ever
// writes inside a listed drive: the drive must be one of the list (compared after resolving
// links), the subfolder must be relative without "..", and each folder on the way is resolved
// before anything is created in it, so a link on the drive cannot lead the copy elsewhere.
//
// Threads: everything runs on the caller's thread and reads the system afresh; no state, no
// locks. A sync blocks for the copy and for the final sync() of all file-system buffers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/volumes.h"
#include "records/record_codec.h"

namespace tessaloom::kit_delivery {

struct RemovableDriveInfo {
    std::string name;
    std::string mount_path;
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
    std::string free_formatted;
    std::string fs_type = "Removable Volume";
    bool is_writable = false;
    bool has_mpc_structure = false;
    bool has_expansions_folder = false;
    bool has_programs_folder = false;

    static auto fields() {
        using Self = RemovableDriveInfo;
        return records::record<Self>(
            "RemovableDriveInfo", records::field("name", &Self::name), records::field("mount_path", &Self::mount_path),
            records::field("total_bytes", &Self::total_bytes), records::field("free_bytes", &Self::free_bytes),
            records::field("free_formatted", &Self::free_formatted), records::field("fs_type", &Self::fs_type),
            records::field("is_writable", &Self::is_writable),
            records::field("has_mpc_structure", &Self::has_mpc_structure),
            records::field("has_expansions_folder", &Self::has_expansions_folder),
            records::field("has_programs_folder", &Self::has_programs_folder));
    }
};

// "{:.1} GB Free" (gigabytes of 2^30 bytes) from one gigabyte up, else "{:.0} MB Free".
std::string free_space_words(std::uint64_t free_bytes);

// The drives among `volumes`, in their order: "Macintosh HD", "Macintosh HD - Data", names
// beginning with ".", "Tessaloom" (the product's own name) and links to "/" are skipped.
std::vector<RemovableDriveInfo> drives_from_volumes(const std::vector<platform::Volume>& volumes);

// The drives mounted now.
std::vector<RemovableDriveInfo> detect_removable_drives();

struct DriveSyncResult {
    std::filesystem::path synced_path;  // the kit folder on the drive
    std::string drive_name;
    std::string subfolder;
};

// Copies `kit_folder` into `drive_mount`/`subfolder` (absent: "Expansions"; "" is the drive's
// root), merged with an earlier copy there and tidied, then syncs all file systems. The copy is
// put together beside its place on the drive and moved in whole (expansion_builder/
// delivered_copy.h), so a drive pulled out part-way keeps the earlier copy. The failure is the whole user message
// ("Kit folder does not exist: …", "Cannot write to target drive: …", "Failed to copy kit files
// to drive: …").
Result<DriveSyncResult> sync_kit_to_drive(const std::string& kit_folder, const std::string& drive_mount,
                                          const std::optional<std::string>& subfolder);

// The last component of a path as typed (a trailing separator or "." ignored; the root and a
// path ending in ".." have none), when there is one and it is valid UTF-8.
std::optional<std::string> final_component(const std::string& path_text);

}  // namespace tessaloom::kit_delivery
