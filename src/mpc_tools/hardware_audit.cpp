/*
 * Walks the list of volumes once and builds a report entry for each one that passes the name
 * filter. Names and paths are made valid UTF-8 for the report, while disk lookups keep the
 * original path. File system errors do not stop the audit: they count as a missing folder or
 * shorten the list of images.
 */
#include "mpc_tools/hardware_audit.h"

#include <system_error>

#include "base/unicode_text.h"

namespace tessaloom::mpc_tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* pairing_alert_text =
    "Pre-3.10 hardware firmware is invisible to MPC 3.10 Desktop. Always update hardware and Desktop together.";
constexpr const char* recovery_shortcut_text = "BANK C + FULL LEVEL + ERASE while powering on (MPC Live III / XL)";

bool skipped_name(const std::string& name) { return name.rfind('.', 0) == 0 || name == "Macintosh HD"; }

// The name is tried first, and the disk is touched only if no word occurs in it. The words match
// anywhere and in either case, so "my_mpc_card" counts.
bool looks_like_mpc_volume(const std::string& name, const fs::path& path) {
    const std::string upper = unicode::to_upper(name);
    for (const char* word : {"MPC", "LIVE", "STANDALONE"}) {
        if (upper.find(word) != std::string::npos) return true;
    }
    std::error_code error;
    return fs::exists(path / "Expansions", error) && !error;
}

std::vector<std::string> firmware_images_at_root(const fs::path& root) {
    std::vector<std::string> images;
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error) return images;
    // Stepping with an error code replaces ++, which would throw; if reading fails midway, the
    // images found so far are returned.
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (is_firmware_image_name(name)) images.push_back(unicode::to_valid_utf8(name));
    }
    return images;
}

}  // namespace

std::string display_fs_type(const std::string& kernel_type) {
    if (kernel_type == "vfat" || kernel_type == "msdos") return "FAT32";
    if (kernel_type == "exfat") return "exFAT";
    return kernel_type;
}

bool is_firmware_image_name(const std::string& file_name) {
    const std::size_t dot = file_name.rfind('.');
    // A dot at position 0 marks a hidden file, not an extension. For "update.IMG" the dot is at 6
    // and "IMG" remains; "a.img.zip" gives "zip" and fails.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string extension = file_name.substr(dot + 1);
    return extension.size() == 3 && unicode::is_valid_utf8(extension) && unicode::ascii_iequals(extension, "img");
}

HardwareAuditResult audit_volumes(const std::vector<platform::Volume>& volumes) {
    HardwareAuditResult result;
    result.pairing_alert = pairing_alert_text;
    result.emergency_recovery_shortcut = recovery_shortcut_text;
    for (const platform::Volume& volume : volumes) {
        if (skipped_name(volume.name)) continue;
        VolumeAudit audit;
        audit.name = unicode::to_valid_utf8(volume.name);
        audit.path = unicode::to_valid_utf8(volume.path.string());
        audit.is_mpc = looks_like_mpc_volume(audit.name, volume.path);
        audit.fs_type = display_fs_type(volume.fs_type);
        audit.format_ok = audit.fs_type == "FAT32" || audit.fs_type == "exFAT";
        if (volume.statistics) {
            // Both factors become double before multiplying, so large volumes cannot overflow an
            // integer: 2,500,000 blocks of 4096 bytes give 10.24. Without statistics the value
            // stays 0.0.
            audit.free_space_gb = static_cast<double>(volume.statistics->available_blocks) *
                                  static_cast<double>(volume.statistics->fragment_size) / 1e9;
        }
        audit.firmware_files = firmware_images_at_root(volume.path);
        audit.has_img_firmware = !audit.firmware_files.empty();
        // This reads audit.name, so it has to come before the move below.
        if (audit.is_mpc) result.mpc_hardware_detected.push_back(audit.name);
        result.volumes_scanned.push_back(std::move(audit));
    }
    return result;
}

HardwareAuditResult audit_system_and_hardware() { return audit_volumes(platform::mounted_volumes()); }

}  // namespace tessaloom::mpc_tools
