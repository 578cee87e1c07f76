// Folders of this user in the shared temporary folder: the named one when it is a real folder of
// ours, else a private one; never another user's folder, never through a link.
#include "platform/temporary_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class TemporaryFolders : public ::testing::Test {
protected:
    test::TempDir dir_;
    fs::path temporary_ = dir_ / "tmp";
    fs::path elsewhere_ = dir_ / "elsewhere";
    test::ScopedVariable tmpdir_{"TMPDIR", temporary_.string()};
    test::ScopedVariable runtime_{"XDG_RUNTIME_DIR", std::nullopt};
    std::string own_ = "drops-" + std::to_string(::geteuid());

    void SetUp() override {
        fs::create_directories(temporary_);
        fs::create_directories(elsewhere_);
    }
};

TEST_F(TemporaryFolders, TheNamedFolderIsMadeOursAlone) {
    const Result<fs::path> made = user_temporary_folder("drops");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made.value(), temporary_ / "drops");
    EXPECT_EQ(mode_of(temporary_ / "drops"), 0700u);
    // Ours already, but open to others (as an older run left it): kept, and closed.
    fs::permissions(temporary_ / "drops", fs::perms::all);
    test::write_bytes(temporary_ / "drops" / "kept.wav", "x");
    EXPECT_EQ(user_temporary_folder("drops").value(), temporary_ / "drops");
    EXPECT_EQ(mode_of(temporary_ / "drops"), 0700u);
    EXPECT_TRUE(fs::exists(temporary_ / "drops" / "kept.wav"));
}

TEST_F(TemporaryFolders, ALinkOrAFileInItsPlaceIsLeftAloneForAPrivateFolder) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a link to a folder", [](const fs::path& at, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, at); }},
        {"a dangling link", [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "none", at); }},
        {"a file", [](const fs::path& at, const fs::path&) { test::write_bytes(at, "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temporary_);
        fs::create_directories(temporary_);
        c.make(temporary_ / "drops", elsewhere_);
        const Result<fs::path> used = user_temporary_folder("drops");
        ASSERT_TRUE(used.ok()) << used.error();
        EXPECT_EQ(used.value(), temporary_ / own_);
        EXPECT_EQ(mode_of(temporary_ / own_), 0700u);
        EXPECT_TRUE(fs::is_empty(elsewhere_));
        EXPECT_FALSE(fs::exists(elsewhere_ / "none"));
    }
    // Both names taken by links: a folder made afresh beside them, or the desktop's runtime folder.
    fs::remove_all(temporary_ / own_);
    fs::create_directory_symlink(elsewhere_, temporary_ / own_);
    const Result<fs::path> fresh = user_temporary_folder("drops");
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(fresh.value().parent_path(), temporary_);
    EXPECT_TRUE(fresh.value().filename().string().starts_with(own_ + "-"));
    EXPECT_EQ(mode_of(fresh.value()), 0700u);
    // Asked again, the same folder: a squatted name leaves one such folder per run, not one per call.
    EXPECT_EQ(user_temporary_folder("drops").value(), fresh.value());
    const fs::path runtime = dir_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    runtime_.set(runtime.string());
    EXPECT_EQ(user_temporary_folder("drops").value(), runtime / "drops");
    EXPECT_TRUE(fs::is_empty(elsewhere_));
}

TEST_F(TemporaryFolders, ATemporaryFolderThatTakesNoFolderIsAFailure) {
    // /proc is a folder in which nobody, root included, can make one.
    tmpdir_.set("/proc");
    const Result<fs::path> none = user_temporary_folder("drops");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().rfind("No private temporary folder could be made: ", 0), 0u) << none.error();
}

}  // namespace
}  // namespace tessaloom::platform
