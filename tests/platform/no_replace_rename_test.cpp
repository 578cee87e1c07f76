/*
 * Renames a real folder onto names in a temporary folder and checks that a taken name is refused
 * with both sides intact, while a free name takes the folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/no_replace_rename.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using platform::RenameOutcome;

TEST(NoReplaceRename, NeverReplacesWhatIsThere) {
    test::TempDir dir;
    fs::create_directories(dir / "package" / "inside");
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "file") << "keep";
    // The link leads nowhere, so fs::exists would call its name free; the rename must still count
    // it as taken.
    fs::create_symlink(dir / "missing-target", dir / "dangling");

    for (const char* existing : {"empty", "file", "dangling"}) {
        const auto result = platform::rename_no_replace(dir / "package", dir / existing);
        EXPECT_EQ(result.outcome, RenameOutcome::target_exists) << existing;
        EXPECT_TRUE(fs::exists(dir / "package" / "inside")) << existing;
    }
    // POSIX rename replaces an empty folder without an error, which makes this target the telling
    // one.
    EXPECT_TRUE(fs::is_empty(dir / "empty"));

    EXPECT_EQ(platform::rename_no_replace(dir / "package", dir / "final").outcome, RenameOutcome::renamed);
    EXPECT_TRUE(fs::exists(dir / "final" / "inside"));
    const auto gone = platform::rename_no_replace(dir / "package", dir / "again");
    EXPECT_EQ(gone.outcome, RenameOutcome::failed);
    EXPECT_EQ(gone.error, "No such file or directory");
}

}  // namespace
}  // namespace tessaloom
