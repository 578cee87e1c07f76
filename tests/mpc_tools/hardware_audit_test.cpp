#include "mpc_tools/hardware_audit.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "server/app_state.h"
#include "support/mount_namespace.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom::mpc_tools {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(HardwareAuditNames, FileSystemsAndFirmwareImages) {
    const std::vector<std::pair<std::string, std::string>> types = {
        {"vfat", "FAT32"}, {"msdos", "FAT32"}, {"exfat", "exFAT"}, {"ext4", "ext4"}, {"ntfs3", "ntfs3"}, {"tmpfs", "tmpfs"}};
    for (const auto& [kernel, shown] : types) EXPECT_EQ(display_fs_type(kernel), shown) << kernel;

    const std::vector<std::pair<std::string, bool>> images = {
        {"FIRMWARE.IMG", true}, {"Update.Img", true},  {"a.iMg", true},        {"update.img.zip", false},
        {".img", false},        {"img", false},        {"a.imgs", false},      {"a.im", false},
        {"..img", true},        {"a.\xC3\xA9mg", false}, {"a.\xFF\xFEg", false},
    };
    for (const auto& [name, expected] : images) EXPECT_EQ(is_firmware_image_name(name), expected) << name;
}

TEST(HardwareAudit, VolumesAreJudgedByNameExpansionsAndFileSystem) {
    test::TempDir root;
    for (const char* name : {"Delivery", "Olive Backup", "mpc_card", "Macintosh HD", "macintosh hd", ".Trashes",
                             "Plain", "Marked", "Standalone Kits"}) {
        fs::create_directories(root / name);
    }
    fs::create_directories(root / "Marked" / "Expansions");
    touch(root / "Marked" / "FIRMWARE.IMG");
    touch(root / "Marked" / "Update.Img");
    touch(root / "Marked" / "update.img.zip");
    touch(root / "Marked" / ".img");
    touch(root / "Marked" / "Firmware" / "inner.img");

    std::vector<platform::Volume> volumes;
    for (const char* name : {"Delivery", "Olive Backup", "mpc_card", "Macintosh HD", "macintosh hd", ".Trashes",
                             "Plain", "Marked", "Standalone Kits", "Missing"}) {
        platform::Volume volume{name, root / name, "vfat", std::nullopt};
        if (std::string(name) == "Plain") {
            volume.fs_type = "ext4";
            volume.statistics = platform::VolumeStatistics{4096, 4096, 1000, 500000, false};
        }
        if (std::string(name) == "Missing") volume.fs_type = "exfat";
        volumes.push_back(volume);
    }
    const HardwareAuditResult audit = audit_volumes(volumes);
    EXPECT_EQ(audit.mpc_hardware_detected,
              (std::vector<std::string>{"Delivery", "Olive Backup", "mpc_card", "Marked", "Standalone Kits"}));
    std::vector<std::string> scanned;
    for (const VolumeAudit& volume : audit.volumes_scanned) scanned.push_back(volume.name);
    EXPECT_EQ(scanned, (std::vector<std::string>{"Delivery", "Olive Backup", "mpc_card", "macintosh hd", "Plain",
                                                 "Marked", "Standalone Kits", "Missing"}));

    const VolumeAudit& plain = audit.volumes_scanned[4];
    EXPECT_FALSE(plain.is_mpc);
    EXPECT_EQ(plain.fs_type, "ext4");
    EXPECT_FALSE(plain.format_ok);
    EXPECT_DOUBLE_EQ(plain.free_space_gb, 2.048);  // 500000 × 4096 / 10^9
    EXPECT_FALSE(plain.has_img_firmware);

    const VolumeAudit& marked = audit.volumes_scanned[5];
    EXPECT_TRUE(marked.is_mpc);
    EXPECT_TRUE(marked.format_ok);
    EXPECT_EQ(marked.fs_type, "FAT32");
    EXPECT_EQ(marked.free_space_gb, 0.0);  // statistics failed
    std::vector<std::string> firmware = marked.firmware_files;
    std::sort(firmware.begin(), firmware.end());
    EXPECT_EQ(firmware, (std::vector<std::string>{"FIRMWARE.IMG", "Update.Img"}));
    EXPECT_TRUE(marked.has_img_firmware);

    const VolumeAudit& missing = audit.volumes_scanned[7];  // its root cannot be listed
    EXPECT_EQ(missing.fs_type, "exFAT");
    EXPECT_TRUE(missing.format_ok);
    EXPECT_TRUE(missing.firmware_files.empty());
}

TEST(HardwareAudit, NoVolumeGivesTheFixedRecord) {
    const HardwareAuditResult audit = audit_volumes({});
    EXPECT_EQ(records::encode(audit).dump(),
              R"({"status":"success","mpc_hardware_detected":[],"volumes_scanned":[],"desktop_310_installed":true,)"
              R"("pairing_alert":"Pre-3.10 hardware firmware is invisible to MPC 3.10 Desktop. Always update hardware and Desktop together.",)"
              R"j("emergency_recovery_shortcut":"BANK C + FULL LEVEL + ERASE while powering on (MPC Live III / XL)"})j");
}

class UploadRouteTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    test::TempDir volumes_;
    test::ScopedVariable volume_root_{"TESSALOOM_VOLUME_ROOT", volumes_.path().string()};
    testing::TestServer server_{make_app_state()};

    Json post(const std::string& path, const std::string& body) {
        const auto response = testing::raw_request(
            server_.port(), testing::make_request("POST", path,
                                                  {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}}, body));
        EXPECT_EQ(response.status, 200) << response.body;
        return Json::parse(response.body, nullptr, false);
    }
};

TEST_F(UploadRouteTest, ChecksTheKitFolderThenTheDrive) {
    const fs::path kit = env_.root() / "Kit";
    fs::create_directories(kit);
    touch(env_.root() / "file.txt");
    const Json not_found = {{"status", "error"}, {"message", "Kit directory not found."}};
    const Json ready = {{"status", "success"}, {"message", "Ready to upload to detected MPC drive."}};
    const Json no_drive = {{"status", "error"},
                           {"message", "No MPC hardware or SD card detected. Please connect your MPC in USB Storage mode."}};

    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", (env_.root() / "missing").string()}}.dump()), not_found);
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", ""}, {"target_drive", "x"}}.dump()), not_found);
    // No MPC volume: only a named target drive (even "") lets the check pass.
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", kit.string()}, {"target_drive", ""}}.dump()), ready);
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", kit.string()}, {"target_drive", nullptr}}.dump()), no_drive);
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", kit.string()}}.dump()), no_drive);
    // A file passes the first check; a link is followed.
    fs::create_symlink(kit, env_.root() / "link");
    fs::create_directories(volumes_ / "OLIVE");
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", (env_.root() / "file.txt").string()}}.dump()), ready);
    EXPECT_EQ(post("/api/upload-to-mpc", Json{{"kit_dir", (env_.root() / "link").string()}}.dump()), ready);
    // The positional form; refused bodies never reach the check.
    EXPECT_EQ(post("/api/upload-to-mpc", Json::array({kit.string(), nullptr}).dump()), ready);
    const auto missing_key = testing::raw_request(
        server_.port(), testing::make_request("POST", "/api/upload-to-mpc",
                                              {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                              R"({"target_drive":"x"})"));
    EXPECT_EQ(missing_key.status, 422);
}

// Real tmpfs volumes where the desktop mounts removable media, seen through the route.
TEST(HardwareAuditMounted, RealVolumesOverHttp) {
    TESSALOOM_IN_MOUNT_NAMESPACE([] {
        test::ScopedVariable user("USER", "beatmaker");
        test::ScopedVariable volume_root("TESSALOOM_VOLUME_ROOT", std::nullopt);
        test::TempEnv env;
        fs::create_directories(env.root() / "Kit");
        testing::TestServer server{make_app_state()};
        auto get = [&](const std::string& path) {
            const auto response = testing::raw_request(
                server.port(), testing::make_request("GET", path, {{"Host", "127.0.0.1:8001"}}));
            EXPECT_EQ(response.status, 200) << response.body;
            return Json::parse(response.body, nullptr, false);
        };
        auto upload = [&](const Json& body) {
            const auto response = testing::raw_request(
                server.port(), testing::make_request("POST", "/api/upload-to-mpc",
                                                     {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                     body.dump()));
            return Json::parse(response.body, nullptr, false).value("status", "");
        };

        // Nothing mounted yet: no volume, and the upload check wants a drive.
        Json audit = get("/api/mpc-310/audit-hardware");
        EXPECT_EQ(audit.at("volumes_scanned"), Json::array());
        EXPECT_EQ(upload({{"kit_dir", (env.root() / "Kit").string()}}), "error");

        const fs::path media = "/media/beatmaker";
        ASSERT_EQ(test::mount_tmpfs(media / "Card A", 8 << 20), std::nullopt);
        fs::create_directories(media / "Card A" / "Expansions");
        for (const char* name : {"FIRMWARE.IMG", "Update.Img", "update.img.zip", ".img", "sub/inner.img"}) {
            touch(media / "Card A" / name);
        }
        ASSERT_EQ(test::mount_tmpfs(media / ".hidden", 1 << 20), std::nullopt);
        fs::create_directories(media / "Plain folder");  // no mount point: no volume
        ASSERT_EQ(test::mount_tmpfs("/run/media/beatmaker/OLIVE", 4 << 20), std::nullopt);
        ASSERT_EQ(test::mount_tmpfs(media / "Card A" / "Nested", 1 << 20), std::nullopt);  // not directly under a root

        audit = get("/api/mpc-310/audit-hardware");
        std::vector<std::string> keys;
        for (auto it = audit.begin(); it != audit.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"status", "mpc_hardware_detected", "volumes_scanned",
                                                  "desktop_310_installed", "pairing_alert",
                                                  "emergency_recovery_shortcut"}));
        EXPECT_EQ(audit.at("mpc_hardware_detected"), Json::array({"Card A", "OLIVE"}));
        const Json& volumes = audit.at("volumes_scanned");
        ASSERT_EQ(volumes.size(), 2u) << audit.dump();
        Json card = volumes[0];
        std::vector<std::string> firmware = card.at("firmware_files").get<std::vector<std::string>>();
        std::sort(firmware.begin(), firmware.end());
        EXPECT_EQ(firmware, (std::vector<std::string>{"FIRMWARE.IMG", "Update.Img"}));
        card.erase("firmware_files");
        struct statvfs figures {};
        ASSERT_EQ(::statvfs("/media/beatmaker/Card A", &figures), 0);
        const double free_gb = static_cast<double>(figures.f_bavail) * static_cast<double>(figures.f_frsize) / 1e9;
        EXPECT_GT(free_gb, 0.0);
        EXPECT_EQ(card, (Json{{"name", "Card A"},
                              {"path", "/media/beatmaker/Card A"},
                              {"is_mpc", true},
                              {"format_ok", false},
                              {"fs_type", "tmpfs"},
                              {"free_space_gb", free_gb},
                              {"has_img_firmware", true}}));
        EXPECT_EQ(volumes[1].at("path"), "/run/media/beatmaker/OLIVE");
        EXPECT_EQ(volumes[1].at("firmware_files"), Json::array());
        EXPECT_EQ(volumes[1].at("has_img_firmware"), false);

        // "OLIVE" holds "LIVE": the upload check passes without a named drive.
        EXPECT_EQ(upload({{"kit_dir", (env.root() / "Kit").string()}}), "success");
    });
}

}  // namespace
}  // namespace tessaloom::mpc_tools
