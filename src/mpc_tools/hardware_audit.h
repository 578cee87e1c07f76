#pragma once
// The hardware audit: which mounted removable volumes look like an MPC sampler's drive or card,
// which firmware images lie at their roots, their real file system and free space, and two fixed
// pieces of advice about MPC OS 3.10.
//
// Volumes come from the removable-volumes layer (src/platform/volumes.h); names beginning with
// "." and the name "Macintosh HD" (a disk image of a Mac's start-up volume) are skipped here.
//
// Each call reads the system afresh on the caller's thread; no state, no locks, never fails.
#include <string>
#include <vector>

#include "platform/volumes.h"
#include "records/record_codec.h"

namespace tessaloom::mpc_tools {

struct VolumeAudit {
    std::string name;
    std::string path;
    bool is_mpc = false;
    bool format_ok = false;      // FAT32 or exFAT, the two file systems an MPC reads
    std::string fs_type;         // "FAT32", "exFAT" or the kernel's name ("ext4", "ntfs3", "tmpfs", ...)
    double free_space_gb = 0.0;  // bytes available to an unprivileged user / 10^9
    bool has_img_firmware = false;
    std::vector<std::string> firmware_files;

    static auto fields() {
        using Self = VolumeAudit;
        return records::record<Self>(
            "VolumeAudit", records::field("name", &Self::name), records::field("path", &Self::path),
            records::field("is_mpc", &Self::is_mpc), records::field("format_ok", &Self::format_ok),
            records::field("fs_type", &Self::fs_type), records::field("free_space_gb", &Self::free_space_gb),
            records::field("has_img_firmware", &Self::has_img_firmware),
            records::field("firmware_files", &Self::firmware_files));
    }
};

struct HardwareAuditResult {
    std::string status = "success";
    std::vector<std::string> mpc_hardware_detected;  // names of the volumes with is_mpc, scan order
    std::vector<VolumeAudit> volumes_scanned;
    bool desktop_310_installed = true;
    std::optional<std::string> pairing_alert;
    std::string emergency_recovery_shortcut;

    static auto fields() {
        using Self = HardwareAuditResult;
        return records::record<Self>("HardwareAuditResult", records::field("status", &Self::status),
                                     records::field("mpc_hardware_detected", &Self::mpc_hardware_detected),
                                     records::field("volumes_scanned", &Self::volumes_scanned),
                                     records::field("desktop_310_installed", &Self::desktop_310_installed),
                                     records::optional_field("pairing_alert", &Self::pairing_alert),
                                     records::field("emergency_recovery_shortcut", &Self::emergency_recovery_shortcut));
    }
};

// The kernel's file system type as the user knows it: "vfat"/"msdos" → "FAT32", "exfat" →
// "exFAT", anything else unchanged.
std::string display_fs_type(const std::string& kernel_type);

// True when `file_name` has the extension "img" in any ASCII letter case (".img" alone has none).
bool is_firmware_image_name(const std::string& file_name);

// The audit of the given volumes (in their order).
HardwareAuditResult audit_volumes(const std::vector<platform::Volume>& volumes);

// The audit of the volumes mounted now.
HardwareAuditResult audit_system_and_hardware();

}  // namespace tessaloom::mpc_tools
