#pragma once
// A small FAT volume for tests of the writers that deliver kits to removable drives, where
// renameat2's RENAME_EXCHANGE and hard links are refused. For use inside a private mount
// namespace (run_in_mount_namespace, root): an image file is made and mounted as vfat through the
// kernel where it has the driver (mkfs.vfat from dosfstools), else as exFAT through FUSE
// (mkfs.exfat and mount.exfat-fuse from exfatprogs and exfat-fuse), the FAT family's other
// member on removable drives. The image sits on a loop device that detaches itself once the
// volume is unmounted; the FUSE server is a child that dies with the process that mounted it,
// so a test that stops early leaves nothing mounted behind.
//
// No GoogleTest dependency (the benchmarks link this folder).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tessaloom::test {

class FatVolume {
public:
    // Mounts a FAT volume of `bytes` at `where` (created when missing), its image inside
    // `image_folder`. Nothing, with the reason in `why_not`, when this machine cannot: no driver,
    // no tools, no loop device.
    static std::unique_ptr<FatVolume> mount(const std::filesystem::path& where,
                                            const std::filesystem::path& image_folder, std::uint64_t bytes,
                                            std::string& why_not);
    // Unmounts the volume (and ends its FUSE server).
    ~FatVolume();
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    // "vfat" or "exfat".
    const std::string& type() const { return type_; }
    const std::filesystem::path& path() const { return where_; }

private:
    FatVolume() = default;

    std::filesystem::path where_;
    std::string type_;
    pid_t server_ = -1;  // the FUSE server, when exFAT
};

}  // namespace tessaloom::test
