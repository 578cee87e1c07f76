#pragma once
// Removable volumes: the drives and cards a user plugs in, as the kit delivery tools see them.
//
// On Linux the desktop mounts removable media at /media/$USER/<label> (udisks, Debian and
// Ubuntu), /run/media/$USER/<label> (udisks on Fedora and Arch) or by hand under /mnt. A volume
// is a mount point listed in /proc/self/mountinfo directly inside one of those folders, or /mnt
// itself when something is mounted there; the root file system never is. A plain folder in
// those places that is not a mount point is no volume. Volumes come in mount-table order.
//
// TESSALOOM_VOLUME_ROOT, when set and not empty, names one folder whose entries (in listing
// order, any kind of entry) are the volumes instead, with no mount-table test; for machines and
// tests without the right to mount.
//
// Every caller keeps its own skip rules (hidden names, the product's own name, ...): the layer
// lists what is mounted and nothing else. Names and paths are the raw bytes of the mount table
// after its octal escapes ("\040" is a space) are decoded; callers replace invalid UTF-8 when
// they show them.
//
// Everything here is a pure function of its arguments or reads the system afresh on each call;
// no state, no locks, safe on any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::platform {

// The file-system statistics of a volume (statvfs), unconverted; each caller computes its
// figures from them.
struct VolumeStatistics {
    std::uint64_t fragment_size = 0;     // f_frsize
    std::uint64_t block_size = 0;        // f_bsize
    std::uint64_t total_blocks = 0;      // f_blocks, in fragments
    std::uint64_t available_blocks = 0;  // f_bavail: free fragments an unprivileged user may use
    bool read_only = false;              // ST_RDONLY

    // The unit of the block counts: the fragment size, or the block size when that is 0.
    std::uint64_t unit() const { return fragment_size != 0 ? fragment_size : block_size; }
};

// Asks for the statistics of a path; nothing when the query fails.
using StatisticsQuery = std::function<std::optional<VolumeStatistics>(const std::filesystem::path&)>;

struct Volume {
    std::string name;             // the mount point's last component
    std::filesystem::path path;   // the mount point
    std::string fs_type;          // the kernel's file system type ("vfat", "exfat", "ext4", "tmpfs", ...)
    std::optional<VolumeStatistics> statistics;  // nothing when the query failed
};

// Where volumes are looked for: mount points directly inside one of `parents`, and the mount
// points in `themselves`. The root file system is never a volume, not even bind-mounted there.
struct VolumeRoots {
    std::vector<std::filesystem::path> parents;
    std::vector<std::filesystem::path> themselves;
};

// /media/<user>, /run/media/<user> and /mnt as parents; /mnt itself.
VolumeRoots removable_volume_roots(std::string_view user);

// $USER when set and not empty, else the name of the process's account, else "".
std::string current_account_name();

// One line of the mount table: the mount point and the file system type, escapes decoded.
struct MountEntry {
    std::string device;  // "major:minor"
    std::string root;    // the folder of the file system seen at the mount point
    std::filesystem::path mount_point;
    std::string fs_type;
};

// Every well-formed line of a /proc/<pid>/mountinfo text, in order; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view mountinfo);

// Decodes the mount table's octal escapes (a backslash and three octal digits).
std::string decode_mount_escapes(std::string_view text);

// The volumes of a mount table under `roots`, in table order. A mount point listed twice
// (mounted over) appears once, where it first appears, with the type of the last mount.
std::vector<Volume> volumes_from_mountinfo(std::string_view mountinfo, const VolumeRoots& roots,
                                           const StatisticsQuery& statistics);

// The entries of `folder` as volumes, in listing order; the type is that of the mount holding
// each entry in `mountinfo` ("" when none matches). Unreadable entries are skipped; an unreadable
// folder gives no volume.
std::vector<Volume> volumes_in_folder(const std::filesystem::path& folder, std::string_view mountinfo,
                                      const StatisticsQuery& statistics);

// statvfs of `path`.
std::optional<VolumeStatistics> query_volume_statistics(const std::filesystem::path& path);

// The volumes mounted now: TESSALOOM_VOLUME_ROOT's entries when it is set, else the mount table
// of this process under removable_volume_roots(current_account_name()), with real statistics.
std::vector<Volume> mounted_volumes();

}  // namespace tessaloom::platform
