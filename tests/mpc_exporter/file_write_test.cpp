/*
 * Exercises the replacing copy and replacing write on real temporary folders and reads the results
 * back from disk. Both calls return an error code that is false on success, so each test checks
 * the code first and then the bytes, folder listing or mode bits left behind. The failure test
 * arms an injected error just before the call that should meet it, so the order of those pairs
 * matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "files/staged_file.h"
#include "mpc_exporter/file_write.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t entry_count(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// Whatever name the destination is to the source, the source's bytes survive the copy.
TEST(MpcFileWrite, ADestinationThatIsTheSourceKeepsItsBytes) {
    // Three ways for one set of bytes to have two names. Opening the destination for truncation
    // would empty the source through any of them.
    enum class Link { symbolic, hard, same_path };
    for (Link link : {Link::symbolic, Link::hard, Link::same_path}) {
        SCOPED_TRACE(static_cast<int>(link));
        TempDir folder;
        const fs::path source = folder / "kick.wav";
        test::write_bytes(source, "the only copy");
        fs::path destination = folder / "copy.wav";
        if (link == Link::symbolic) fs::create_symlink(source, destination);
        if (link == Link::hard) fs::create_hard_link(source, destination);
        if (link == Link::same_path) destination = source;
        ASSERT_FALSE(mpc::copy_file_replacing(source, destination));
        EXPECT_EQ(read_text(source), "the only copy");
        EXPECT_EQ(read_text(destination), "the only copy");
    }
}

TEST(MpcFileWrite, FailuresComeBackAsTheSystemsErrorAndLeaveTheOldFile) {
    TempDir folder;
    test::write_bytes(folder / "program.xpm", "old");
    test::write_bytes(folder / "source.wav", "new");

    EXPECT_EQ(mpc::copy_file_replacing(folder / "missing.wav", folder / "program.xpm"),
              std::error_code(ENOENT, std::generic_category()));
    // A folder given as the source is reported as a directory error, not copied.
    EXPECT_EQ(mpc::copy_file_replacing(folder.path(), folder / "program.xpm"),
              std::make_error_code(std::errc::is_a_directory));
    // The parent folder is not created on demand, so the write fails with ENOENT.
    EXPECT_EQ(mpc::write_file_replacing(folder / "nowhere/program.xpm", "x"),
              std::error_code(ENOENT, std::generic_category()));

    inject_staged_file_failure(StagedFileStep::sync, ENOSPC);
    EXPECT_EQ(mpc::write_file_replacing(folder / "program.xpm", "new"), std::error_code(ENOSPC, std::generic_category()));
    inject_staged_file_failure(StagedFileStep::write, EIO);
    EXPECT_EQ(mpc::copy_file_replacing(folder / "source.wav", folder / "program.xpm"),
              std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(read_text(folder / "program.xpm"), "old");
    // Just the two files made at the top remain, so no failed attempt left a staged file behind.
    EXPECT_EQ(entry_count(folder.path()), 2u);
}

TEST(MpcFileWrite, NewFilesGetTheUsualPermissions) {
    TempDir folder;
    // The umask belongs to the whole process, so the old value is kept and put back.
    const mode_t mask = ::umask(022);
    ASSERT_FALSE(mpc::write_file_replacing(folder / "a.xpm", "x"));
    ::umask(027);
    ASSERT_FALSE(mpc::write_file_replacing(folder / "b.xpm", "x"));
    ::umask(mask);
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Drops the file type bits. The expected modes are 0666 less the mask: 022 gives 0644 and
        // 027 gives 0640.
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder / "a.xpm"), 0644u);
    EXPECT_EQ(mode(folder / "b.xpm"), 0640u);
}

}  // namespace
}  // namespace tessaloom
