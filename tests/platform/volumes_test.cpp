/*
 * Checks how mounted volumes are found, mostly from mount tables given as text, so the results do
 * not depend on the machine. The account name yields the root folders, the table is filtered to
 * mounts at or directly inside them, and an optional query adds the space figures for each volume
 * found. A second way lists the entries of an ordinary folder as volumes, and an environment
 * variable can put it in place of the real table. Only the tests of that folder and of the account
 * name touch the system.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;

// A mount table as the kernel writes it: the system's own mounts, then removable ones.
constexpr const char* kMountTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "29 28 0:26 / /mnt/sandbox/tools ro,nosuid - tmpfs none ro,size=4k\n"
    "40 28 8:17 / /media/beat/MPC\\040CARD rw,nosuid shared:40 - vfat /dev/sdb1 rw,uid=1000\n"
    "41 28 8:33 / /run/media/beat/.hidden rw,nosuid - exfat /dev/sdc1 rw\n"
    "42 28 8:49 / /media/other/Someone\\047s rw - vfat /dev/sdd1 rw\n"
    "43 40 8:65 / /media/beat/MPC\\040CARD/Inner rw - vfat /dev/sde1 rw\n"
    "44 28 0:50 / /mnt rw,relatime - tmpfs none rw\n"
    "45 44 8:81 / /mnt/Tab\\011and\\134slash rw - ntfs3 /dev/sdf1 rw\n"
    "46 28 254:0 / /media/beat/System rw - ext4 /dev/vda rw\n"
    "47 28 254:0 /home/beat/kits /media/beat/Kits rw - ext4 /dev/vda rw\n"
    "48 28 8:97 / /run/media/beat/Olive rw - vfat /dev/sdg1 rw\n"
    "49 48 8:98 / /run/media/beat/Olive rw - exfat /dev/sdg2 rw\n"
    "broken line without enough fields\n"
    "50 28 8:99 / /media/beat/NoSeparator rw vfat /dev/sdh1 rw\n";

struct ExpectedVolume {
    std::string name;
    std::string path;
    std::string fs_type;
};

TEST(VolumesFromMountinfo, ListsMountsDirectlyInsideTheRootsInTableOrder) {
    const VolumeRoots roots = removable_volume_roots("beat");
    // No query is passed, so every volume comes back without statistics.
    const std::vector<Volume> volumes = volumes_from_mountinfo(kMountTable, roots, nullptr);
    const std::vector<ExpectedVolume> expected = {
        {"MPC CARD", "/media/beat/MPC CARD", "vfat"},      // "\040" decoded
        {".hidden", "/run/media/beat/.hidden", "exfat"},   // callers decide about hidden names
        {"mnt", "/mnt", "tmpfs"},                          // /mnt itself
        {"Tab\tand\\slash", "/mnt/Tab\tand\\slash", "ntfs3"},
        {"Kits", "/media/beat/Kits", "ext4"},              // a bind mount of a folder, not of "/"
        {"Olive", "/run/media/beat/Olive", "exfat"},       // mounted over: listed once, last type
    };
    // Fatal, because the loop indexes both lists by the same number.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(volumes[i].name, expected[i].name) << i;
        EXPECT_EQ(volumes[i].path, fs::path(expected[i].path)) << i;
        EXPECT_EQ(volumes[i].fs_type, expected[i].fs_type) << i;
        EXPECT_FALSE(volumes[i].statistics.has_value());
    }
    // Not listed: the root file system and its bind mount ("System"), a nested mount ("Inner"),
    // a deeper mount under /mnt, another account's media, and malformed lines.
}

TEST(VolumesFromMountinfo, RootsFollowTheAccountAndStatisticsComeFromTheQuery) {
    // For this account three lines of the table count: the one under /media/other, /mnt itself and
    // the one inside /mnt.
    const VolumeRoots roots = removable_volume_roots("other");
    std::vector<fs::path> asked;
    const StatisticsQuery statistics = [&](const fs::path& path) -> std::optional<VolumeStatistics> {
        asked.push_back(path);
        // A failed query costs the volume its figures, not its place in the list.
        if (path == "/mnt") return std::nullopt;  // a failed statvfs
        VolumeStatistics figures;
        figures.fragment_size = 4096;
        figures.available_blocks = 10;
        return figures;
    };
    const std::vector<Volume> volumes = volumes_from_mountinfo(kMountTable, roots, statistics);
    ASSERT_EQ(volumes.size(), 3u);
    // Octal 047 is 39, the apostrophe.
    EXPECT_EQ(volumes[0].name, "Someone's");
    EXPECT_EQ(volumes[1].path, fs::path("/mnt"));
    EXPECT_FALSE(volumes[1].statistics.has_value());
    ASSERT_TRUE(volumes[0].statistics.has_value());
    // 10 blocks of 4096 bytes are 40960 bytes; the unit is the fragment size because it is set.
    EXPECT_EQ(volumes[0].statistics->available_blocks * volumes[0].statistics->unit(), 40960u);
    // One question for each listed volume, the failed one included, and none for mounts that were
    // filtered out.
    EXPECT_EQ(asked.size(), 3u);

    // Without an account name only /mnt is looked at.
    EXPECT_EQ(volumes_from_mountinfo(kMountTable, removable_volume_roots(""), nullptr).size(), 2u);
    EXPECT_TRUE(volumes_from_mountinfo("", roots, nullptr).empty());
}

TEST(MountEscapes, DecodeThreeOctalDigitsOnly) {
    // An escape is a backslash and exactly three octal digits: \303 is 3*64 + 3 = 195, the byte
    // C3. Whatever falls short, such as two digits, a letter among them or a backslash at the end,
    // stays as written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\040b", "a b"},   {"\\011\\012\\134", "\t\n\\"}, {"\\04", "\\04"},
        {"\\0a40", "\\0a40"}, {"end\\", "end\\"},              {"\\303\\251", "\xC3\xA9"},
    };
    for (const auto& [raw, decoded] : cases) EXPECT_EQ(decode_mount_escapes(raw), decoded) << raw;
}

TEST(VolumeStatisticsUnit, FallsBackToTheBlockSize) {
    VolumeStatistics figures;
    figures.block_size = 512;
    // The fragment size is still zero here, so the block size counts; once set, the fragment size
    // wins.
    EXPECT_EQ(figures.unit(), 512u);
    figures.fragment_size = 1024;
    EXPECT_EQ(figures.unit(), 1024u);
}

TEST(VolumesInFolder, EveryEntryIsAVolumeWithTheTypeOfItsMount) {
    test::TempDir folder;
    fs::create_directories(folder / "MPC");
    fs::create_directories(folder / ".hidden");
    std::ofstream(folder / "plain file") << "x";
    // Two mounts: the root, and MPC inside the folder. The path goes in unescaped, so it must not
    // contain a space, which would end the field.
    const std::string table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:30 / " + folder.path().string() +
                              "/MPC rw - vfat /dev/sdb1 rw\n";
    const std::vector<Volume> volumes = volumes_in_folder(folder.path(), table, query_volume_statistics);
    ASSERT_EQ(volumes.size(), 3u);
    for (const Volume& volume : volumes) {
        EXPECT_EQ(volume.path, folder / volume.name);
        // MPC has a mount of its own; the other two entries take the type of the root mount that
        // holds them.
        EXPECT_EQ(volume.fs_type, volume.name == "MPC" ? "vfat" : "ext4") << volume.name;
        // This holds for the plain file too, as statvfs accepts any path on a mounted file system.
        EXPECT_TRUE(volume.statistics.has_value());
    }
    EXPECT_TRUE(volumes_in_folder(folder / "missing", table, nullptr).empty());
}

TEST(MountedVolumes, TheOverrideFolderReplacesTheMountTable) {
    test::TempDir folder;
    fs::create_directories(folder / "CARD");
    const char* previous = std::getenv("TESSALOOM_VOLUME_ROOT");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("TESSALOOM_VOLUME_ROOT", folder.path().c_str(), 1);
    const std::vector<Volume> volumes = mounted_volumes();
    // Put back before the first assertion: a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    if (saved) {
        setenv("TESSALOOM_VOLUME_ROOT", saved->c_str(), 1);
    } else {
        unsetenv("TESSALOOM_VOLUME_ROOT");
    }
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "CARD");
    ASSERT_TRUE(volumes[0].statistics.has_value());
    // The figures come from the real file system, so only a unit above zero can be expected.
    EXPECT_GT(volumes[0].statistics->unit(), 0u);
}

TEST(CurrentAccountName, PrefersUserThenTheAccount) {
    const char* previous = std::getenv("USER");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    // The name is taken as it stands, space included, and needs no matching account.
    setenv("USER", "beat maker", 1);
    EXPECT_EQ(current_account_name(), "beat maker");
    unsetenv("USER");
    EXPECT_FALSE(current_account_name().empty());  // from the account database
    // If USER was not set at the start, it is already unset again and nothing needs restoring.
    if (saved) setenv("USER", saved->c_str(), 1);
}

}  // namespace
}  // namespace tessaloom::platform
