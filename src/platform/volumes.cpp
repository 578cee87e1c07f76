/*
 * Turns the kernel's mount table into the list of volumes. mounted_volumes reads the table's text
 * once and hands it either to volumes_in_folder, when the override folder is set, or to
 * volumes_from_mountinfo with the usual roots. Both run it through parse_mountinfo and receive the
 * statistics query as an argument, so they work on any table text without touching real mounts for
 * figures. An unreadable table counts as an empty one.
 */
#include "platform/volumes.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "base/path_text.h"

namespace tessaloom::platform {

namespace {

namespace fs = std::filesystem;

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// Runs of spaces count as one, so no field is empty. Splitting comes before decoding because the
// table writes a space inside a name as "\040". The fields are views into `line`.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start) fields.push_back(line.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

// Copies the stream until it ends instead of asking for a size, since files under /proc report a
// size of 0.
std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::optional<fs::path> volume_root_override() {
    const char* value = std::getenv("TESSALOOM_VOLUME_ROOT");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

}  // namespace

// With no user name the two per-user folders are left out. /mnt is in both lists, so that a mount
// at /mnt/stick and one at /mnt itself both qualify.
VolumeRoots removable_volume_roots(std::string_view user) {
    VolumeRoots roots;
    if (!user.empty()) {
        roots.parents.push_back(fs::path("/media") / std::string(user));
        roots.parents.push_back(fs::path("/run/media") / std::string(user));
    }
    roots.parents.emplace_back("/mnt");
    roots.themselves.emplace_back("/mnt");
    return roots;
}

std::string current_account_name() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, and then 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 also when the account does not exist, leaving `found` null, so both are
    // tested. The name points into `buffer` and is copied into the returned string before that is
    // freed.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::string decode_mount_escapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && is_octal_digit(text[i + 1]) && is_octal_digit(text[i + 2]) &&
            is_octal_digit(text[i + 3])) {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a space. Three octal digits reach 511, so a value
            // above 255 is no byte and its text is kept as it stands.
            const int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (value <= 0xFF) {
                decoded.push_back(static_cast<char>(value));
                // With the loop's own step this passes the whole escape. A decoded backslash is
                // not read again: "\134040" becomes the four characters "\040".
                i += 3;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::vector<MountEntry> parse_mountinfo(std::string_view mountinfo) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::vector<std::string_view> fields = split_fields(mountinfo.substr(start, end - start));
        // After a last line without a newline this goes past the end of the text, which ends the
        // loop.
        start = end + 1;
        // id, parent id, major:minor, root, mount point, options, optional fields..., "-",
        // type, source, super options
        if (fields.size() < 9) continue;
        // The number of optional fields varies, so the type is found from the "-" and not by
        // position. In "36 35 8:17 / /media/u/CARD rw shared:1 - vfat /dev/sdb1 rw" the "-" is
        // field 7 and the type field 8, counting from 0. The search starts at 6 so that a "-" in
        // the fixed fields is not mistaken for it.
        auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        if (separator == fields.end() || std::next(separator) == fields.end()) continue;
        MountEntry entry;
        entry.device = std::string(fields[2]);
        entry.root = decode_mount_escapes(fields[3]);
        entry.mount_point = fs::path(decode_mount_escapes(fields[4]));
        entry.fs_type = decode_mount_escapes(*std::next(separator));
        if (!entry.mount_point.is_absolute()) continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<Volume> volumes_from_mountinfo(std::string_view mountinfo, const VolumeRoots& roots,
                                           const StatisticsQuery& statistics) {
    const std::vector<MountEntry> mounts = parse_mountinfo(mountinfo);
    // The root file system, also where it is mounted a second time (a bind mount of "/").
    auto root_mount = std::find_if(mounts.begin(), mounts.end(),
                                   [](const MountEntry& entry) { return entry.mount_point == "/"; });
    std::vector<Volume> volumes;
    for (const MountEntry& entry : mounts) {
        const fs::path mount_point = entry.mount_point.lexically_normal();
        if (mount_point == mount_point.root_path()) continue;
        // Device and root folder must both match. Another folder of the same file system, bound at
        // /mnt/data, has a different root and may still be a volume.
        if (root_mount != mounts.end() && entry.device == root_mount->device && entry.root == root_mount->root) continue;
        const fs::path parent = mount_point.parent_path();
        // Compares the direct parent only: with the parent /media/u, /media/u/CARD qualifies and
        // /media/u/CARD/sub does not.
        const bool inside_root = std::any_of(roots.parents.begin(), roots.parents.end(),
                                             [&](const fs::path& root) { return root.lexically_normal() == parent; });
        const bool is_root = std::any_of(roots.themselves.begin(), roots.themselves.end(),
                                         [&](const fs::path& root) { return root.lexically_normal() == mount_point; });
        if (!inside_root && !is_root) continue;
        auto known = std::find_if(volumes.begin(), volumes.end(),
                                  [&](const Volume& volume) { return volume.path == mount_point; });
        if (known != volumes.end()) {
            known->fs_type = entry.fs_type;  // mounted over: the last mount is the one seen
            continue;
        }
        volumes.push_back({mount_point.filename().string(), mount_point, entry.fs_type, std::nullopt});
    }
    // Runs after duplicates are merged, so each path is queried once. An empty `statistics`
    // function leaves the figures unset.
    for (Volume& volume : volumes) {
        if (statistics) volume.statistics = statistics(volume.path);
    }
    return volumes;
}

std::vector<Volume> volumes_in_folder(const fs::path& folder, std::string_view mountinfo,
                                      const StatisticsQuery& statistics) {
    const std::vector<MountEntry> mounts = parse_mountinfo(mountinfo);
    std::vector<Volume> volumes;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return volumes;
    // increment(error) reports a listing failure without throwing; the entries gathered before it
    // are still returned.
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const fs::path path = it->path();
        std::error_code resolve_error;
        // Follows links, so an entry linking into another mount gets that mount's type. The volume
        // itself keeps the unresolved path, which is also the one queried for statistics.
        fs::path resolved = fs::weakly_canonical(path, resolve_error);
        if (resolve_error) resolved = path;
        std::string fs_type;
        std::size_t best_depth = 0;
        for (const MountEntry& mount : mounts) {
            if (!path_text::is_inside(mount.mount_point, resolved)) continue;
            // Counts path components, the root included: "/" is 1 and "/mnt/a" is 3, so an entry
            // inside /mnt/a takes its type from there and not from "/".
            const auto depth = static_cast<std::size_t>(std::distance(mount.mount_point.begin(), mount.mount_point.end()));
            if (depth >= best_depth) {  // deepest mount wins; later lines mount over earlier ones
                best_depth = depth;
                fs_type = mount.fs_type;
            }
        }
        Volume volume{path.filename().string(), path, fs_type, std::nullopt};
        if (statistics) volume.statistics = statistics(path);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<VolumeStatistics> query_volume_statistics(const fs::path& path) {
    struct statvfs figures {};
    // Returning nothing keeps a failed query apart from a volume that really reports zero blocks.
    if (::statvfs(path.c_str(), &figures) != 0) return std::nullopt;
    VolumeStatistics result;
    result.fragment_size = figures.f_frsize;
    result.block_size = figures.f_bsize;
    result.total_blocks = figures.f_blocks;
    result.available_blocks = figures.f_bavail;
    result.read_only = (figures.f_flag & ST_RDONLY) != 0;
    return result;
}

std::vector<Volume> mounted_volumes() {
    // Read before the choice below because both ways need it: the override takes the file system
    // types from it.
    const std::string mountinfo = read_text_file("/proc/self/mountinfo");
    if (const std::optional<fs::path> root = volume_root_override()) {
        return volumes_in_folder(*root, mountinfo, query_volume_statistics);
    }
    return volumes_from_mountinfo(mountinfo, removable_volume_roots(current_account_name()), query_volume_statistics);
}

}  // namespace tessaloom::platform
