/*
 * Turns the mounted volumes into a list of drives to offer, and copies a kit folder onto one of
 * them. A sync reads that list afresh, accepts only a mount that resolves to a listed drive,
 * builds the subfolder step by step inside it, and then has the kit delivered there. The checks on
 * the request and the source come before the first folder is created on the drive. No state is
 * kept between calls, so a drive unplugged since it was listed is refused.
 */
#include "kit_delivery/removable_drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/delivered_copy.h"
#include "expansion_builder/kit_tidy.h"
#include "kit_delivery/kit_delivery.h"

namespace tessaloom::kit_delivery {

namespace {

namespace fs = std::filesystem;

constexpr const char* outside_drive = "Cannot write to target drive: the subfolder must stay inside the drive";

bool skipped_drive_name(const std::string& name) {
    return name == "Macintosh HD" || name == "Macintosh HD - Data" || name.rfind('.', 0) == 0 || name == "Tessaloom";
}

// Reads the link's own target text and normalises it without touching the disk, so "/" and "/x/.."
// both count as the root. A relative target is not resolved and gives false, as does a link that
// cannot be read.
bool is_link_to_root(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return false;
    return target.lexically_normal() == fs::path("/");
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Creates `relative` below `drive` one folder at a time; every existing step (a link, say) is
// resolved and must stay inside the drive before anything is created beyond it. Returns the
// folder made (links resolved).
Result<fs::path> create_inside_drive(const fs::path& drive, const fs::path& relative) {
    fs::path target = drive;
    // "Expansions/Drums" takes two rounds, one for each folder; an empty path takes none and gives
    // the drive itself.
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        const fs::path next = target / part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(next, error);
        if (fs::exists(status)) {
            // Links are followed to their end here, and a link whose target is missing fails with
            // the system's text. The walk goes on from the resolved folder, so the next step is
            // checked against its real place and not its spelling.
            const fs::path resolved = fs::canonical(next, error);
            if (error) return fail("Cannot write to target drive: " + error.message());
            if (!path_text::is_inside(drive, resolved)) return fail(outside_drive);
            target = resolved;
            continue;
        }
        if (fs::is_symlink(status)) return fail(outside_drive);  // a link to nowhere
        // create_directory also returns false, without an error, when the folder has appeared
        // since the check above; only a set error is a failure.
        if (!fs::create_directory(next, error) && error) {
            return fail("Cannot write to target drive: " + error.message());
        }
        target = next;
    }
    std::error_code error;
    // An existing step may be a plain file. Midway it makes the next creation fail, but as the
    // last step it is noticed only here.
    if (!fs::is_directory(target, error)) {
        return fail("Cannot write to target drive: " + std::make_error_code(std::errc::not_a_directory).message());
    }
    return target;
}

}  // namespace

std::string free_space_words(std::uint64_t free_bytes) {
    char text[64];
    // The divisor is 2^30, and 2^20 for megabytes: 1610612736 bytes give "1.5 GB Free" and
    // 524288000 give "500 MB Free".
    const double gigabytes = static_cast<double>(free_bytes) / 1073741824.0;
    if (gigabytes >= 1.0) {
        std::snprintf(text, sizeof(text), "%.1f GB Free", gigabytes);
    } else {
        std::snprintf(text, sizeof(text), "%.0f MB Free", static_cast<double>(free_bytes) / 1048576.0);
    }
    return text;
}

std::vector<RemovableDriveInfo> drives_from_volumes(const std::vector<platform::Volume>& volumes) {
    std::vector<RemovableDriveInfo> drives;
    for (const platform::Volume& volume : volumes) {
        RemovableDriveInfo drive;
        drive.name = unicode::to_valid_utf8(volume.name);
        if (skipped_drive_name(drive.name) || is_link_to_root(volume.path)) continue;
        struct stat info {};
        // One write bit, whether of owner, group or others, is enough; a failed stat gives false,
        // and a read-only mount clears the flag below.
        drive.is_writable = ::stat(volume.path.c_str(), &info) == 0 && (info.st_mode & 0222) != 0;
        // Without statistics both sizes stay 0 and the text reads "0 MB Free"; the drive is still
        // listed.
        if (volume.statistics) {
            const std::uint64_t unit = volume.statistics->unit();
            drive.total_bytes = volume.statistics->total_blocks * unit;
            drive.free_bytes = volume.statistics->available_blocks * unit;
            if (volume.statistics->read_only) drive.is_writable = false;
        }
        drive.free_formatted = free_space_words(drive.free_bytes);
        drive.mount_path = unicode::to_valid_utf8(volume.path.string());
        drive.has_expansions_folder = is_folder(volume.path / "Expansions");
        drive.has_programs_folder = is_folder(volume.path / "Programs");
        drive.has_mpc_structure = drive.has_expansions_folder || drive.has_programs_folder;
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<RemovableDriveInfo> detect_removable_drives() { return drives_from_volumes(platform::mounted_volumes()); }

std::optional<std::string> final_component(const std::string& path_text) {
    std::optional<std::string> last;
    // "/Volumes/USB/" is walked as "/", "Volumes", "USB" and an empty part, which is passed over,
    // so "USB" is kept.
    for (const fs::path& part : fs::path(path_text)) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        last = name;
    }
    if (!last || *last == ".." || *last == "/" || !unicode::is_valid_utf8(*last)) return std::nullopt;
    return last;
}

Result<DriveSyncResult> sync_kit_to_drive(const std::string& kit_folder, const std::string& drive_mount,
                                          const std::optional<std::string>& subfolder) {
    std::error_code error;
    if (!fs::exists(fs::status(kit_folder, error))) return fail("Kit folder does not exist: " + kit_folder);
    if (!fs::exists(fs::status(drive_mount, error))) return fail("Drive mount does not exist: " + drive_mount);

    // The request names where to write: only a listed drive, and only inside it.
    const fs::path drive = fs::canonical(drive_mount, error);
    if (error) return fail("Cannot write to target drive: " + error.message());
    bool listed = false;
    for (const RemovableDriveInfo& info : detect_removable_drives()) {
        std::error_code listed_error;
        // Both sides are resolved, so a mount reached through a link still matches. A listed drive
        // that cannot be resolved is passed over and does not end the sync.
        if (fs::canonical(info.mount_path, listed_error) == drive && !listed_error) listed = true;
    }
    if (!listed) return fail("Cannot write to target drive: not a mounted removable drive");
    const std::string used_subfolder = subfolder.value_or("Expansions");
    const fs::path relative(used_subfolder);
    if (relative.is_absolute() || relative.has_root_path()) return fail(outside_drive);
    // ".." is refused wherever it stands, even in "a/../b", which would stay inside the drive.
    for (const fs::path& part : relative) {
        if (part == "..") return fail(outside_drive);
    }
    // Must come before create_inside_drive, or a source that cannot be copied would leave new,
    // empty folders on the drive.
    if (Result<Done> copyable = check_folder_to_copy(kit_folder); !copyable) {
        return fail("Failed to copy kit files to drive: " + copyable.error());
    }
    const Result<fs::path> target = create_inside_drive(drive, relative);
    if (!target) return fail(target.error());

    const std::string kit_name = final_component(kit_folder).value_or("MyKit");
    const fs::path destination = target.value() / kit_name;
    // A link already standing at the kit's place is judged like a link among the subfolders: the
    // copy would write wherever it points.
    if (fs::is_symlink(fs::symlink_status(destination, error))) {
        const fs::path resolved = fs::canonical(destination, error);
        if (error || !path_text::is_inside(drive, resolved)) return fail(outside_drive);
    }
    // The copy is merged with an earlier one on the drive and tidied beside it, on the drive, and
    // only then put in its place: a drive pulled out part-way keeps the earlier copy whole.
    if (same_folder(kit_folder, destination)) {
        expansion_builder::dedup_and_sync_xtd_in_kit_dir(destination);
    } else {
        // With copy_dir_completely a file cut short on the drive fails the sync. Unlike
        // install_kit_for_mpc3, this leaves prune at its default.
        expansion_builder::DeliveredCopy how;
        how.copy = copy_dir_completely;
        how.merge = true;
        if (const Result<Done> delivered = expansion_builder::deliver_kit_copy(kit_folder, destination, how);
            !delivered) {
            return fail("Failed to copy kit files to drive: " + delivered.error());
        }
    }
    ::sync();
    return DriveSyncResult{destination, final_component(drive_mount).value_or("External Drive"), used_subfolder};
}

}  // namespace tessaloom::kit_delivery
