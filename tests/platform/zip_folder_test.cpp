/*
 * Packs real folders from a temporary directory with zip_folder, then checks the archive's
 * entries, its permissions and what remains on disk. archive_names reads the result back through
 * libzip, so entry order is compared as well as names. The second test runs its refused calls
 * against one shared directory and ends with a call that succeeds, so its steps depend on their
 * order.
 */
#include "platform/zip_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;

// Returns an empty list when the archive can't be opened or fails libzip's consistency check, so a
// broken archive shows up as a mismatch in the comparison.
std::vector<std::string> archive_names(const fs::path& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(archive);
    return names;
}

// Path order compares whole components: "a" sorts before "a b.wav", so a/z.wav comes first.
// Comparing plain strings would reverse them, because a space sorts before a slash.
TEST(ZipFolder, FoldersAndRegularFilesInPathOrderUnderTheFolderName) {
    test::TempDir dir;
    const fs::path kit = dir / "Dusty Kit";
    test::write_bytes(kit / "Dusty Kit.xtd", "track");
    test::write_bytes(kit / "a b.wav", "sound");
    test::write_bytes(kit / "a" / "z.wav", "sound");
    fs::create_directories(kit / "Empty");
    fs::create_symlink(kit / "a b.wav", kit / "link.wav");
    // This link leads back to the directory that holds the kit, so following it would walk into
    // the kit again.
    fs::create_directory_symlink(dir.path(), kit / "outside");
    ASSERT_EQ(::mkfifo((kit / "pipe").c_str(), 0600), 0);

    ASSERT_TRUE(zip_folder(kit, dir / "Dusty Kit.zip").ok());
    EXPECT_EQ(archive_names(dir / "Dusty Kit.zip"),
              (std::vector<std::string>{"Dusty Kit/", "Dusty Kit/Dusty Kit.xtd", "Dusty Kit/Empty/", "Dusty Kit/a/",
                                        "Dusty Kit/a/z.wav", "Dusty Kit/a b.wav"}));
    EXPECT_EQ(fs::status(dir / "Dusty Kit.zip").permissions() & fs::perms::others_read, fs::perms::others_read);
    // Nothing but the archive is left beside it.
    EXPECT_EQ(test::entry_names(dir.path()), (std::set<std::string>{"Dusty Kit", "Dusty Kit.zip"}));
}

TEST(ZipFolder, FailuresKeepWhatWasThere) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    test::write_bytes(kit / "Kit.xtd", "track");

    // An older archive is replaced only by a complete new one.
    test::write_bytes(dir / "Kit.zip", "older archive");
    EXPECT_FALSE(zip_folder(dir / "Missing", dir / "Kit.zip").ok());
    EXPECT_EQ(test::read_file(dir / "Kit.zip"), "older archive");

    // An unreadable file fails the archive (unless root reads it anyway).
    test::write_bytes(kit / "locked.wav", "secret");
    fs::permissions(kit / "locked.wav", fs::perms::none);
    // Permission bits don't stop root, so the refusal is expected only when this process really
    // can't read the file.
    if (::access((kit / "locked.wav").c_str(), R_OK) != 0) {
        EXPECT_FALSE(zip_folder(kit, dir / "Kit.zip").ok());
        EXPECT_EQ(test::read_file(dir / "Kit.zip"), "older archive");
    }
    fs::remove(kit / "locked.wav");

    // A folder or a link at the archive's name is never replaced.
    fs::create_directories(dir / "Folder.zip" / "inside");
    EXPECT_EQ(zip_folder(kit, dir / "Folder.zip").error(),
              (dir / "Folder.zip").string() + " exists and is not a regular file");
    EXPECT_TRUE(fs::is_directory(dir / "Folder.zip" / "inside"));
    // The link points at Kit.zip, so the content check below also shows that nothing was written
    // through it.
    fs::create_symlink(dir / "Kit.zip", dir / "Link.zip");
    EXPECT_FALSE(zip_folder(kit, dir / "Link.zip").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "Link.zip"));
    EXPECT_EQ(test::read_file(dir / "Kit.zip"), "older archive");

    EXPECT_TRUE(zip_folder(kit, dir / "Kit.zip").ok());
    EXPECT_EQ(archive_names(dir / "Kit.zip"), (std::vector<std::string>{"Kit/", "Kit/Kit.xtd"}));
    EXPECT_EQ(test::entry_names(dir.path()), (std::set<std::string>{"Folder.zip", "Kit", "Kit.zip", "Link.zip"}));
}

}  // namespace
}  // namespace tessaloom::platform
