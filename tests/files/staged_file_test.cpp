/*
 * Checks file writes that collect their bytes in a temporary next to the target and give it the
 * final name only at commit. A staged file takes writes and descriptor copies in turn, may be
 * synced early, and is then committed; write_file_staged does all of this in one call. The first
 * failure sticks to the staged file, so later calls report it too. Injected failures are not tied
 * to one staged file: a test arms one for a step, and the next write to reach that step uses it
 * up. Counting the folder's entries shows whether a temporary was left behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "files/staged_file.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

using test::TempDir;

// A file that cannot be opened also reads as an empty string, so a result of "" does not prove
// that the file exists.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Hidden names are counted too, so a leftover temporary shows whatever it is called.
std::size_t entry_count(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// Takes the expected text from the system's own message for the error number, so the tests do not
// depend on its wording.
std::string error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

TEST(StagedFile, WritesANewFileAndReplacesAnOldOneWhole) {
    TempDir folder;
    ASSERT_TRUE(write_file_staged(folder / "out.bin", "first").ok());
    EXPECT_EQ(read_text(folder / "out.bin"), "first");
    ASSERT_TRUE(write_file_staged(folder / "out.bin", "second, longer").ok());
    EXPECT_EQ(read_text(folder / "out.bin"), "second, longer");
    ASSERT_TRUE(write_file_staged(folder / "out.bin", "").ok());
    EXPECT_EQ(read_text(folder / "out.bin"), "");
    // Also proves that the empty file is really there, because a missing one would have read as ""
    // just above.
    EXPECT_EQ(entry_count(folder.path()), 1u);
}

TEST(StagedFile, PiecesWrittenInTurnArriveInOrderOnlyAtCommit) {
    TempDir folder;
    test::write_bytes(folder / "out.bin", "old");
    Result<StagedFile> staged = StagedFile::create(folder / "out.bin");
    ASSERT_TRUE(staged.ok()) << staged.error();
    // The temporary has to share the target's folder, since a rename works only within one file
    // system.
    EXPECT_EQ(staged.value().temporary_path().parent_path(), folder.path());
    ASSERT_TRUE(staged.value().write("ab", 2).ok());
    ASSERT_TRUE(staged.value().write("cd", 2).ok());
    // Four bytes are already staged here, yet a reader of the final name still sees the old
    // content.
    EXPECT_EQ(read_text(folder / "out.bin"), "old");
    ASSERT_TRUE(staged.value().commit().ok());
    EXPECT_EQ(read_text(folder / "out.bin"), "abcd");
    EXPECT_EQ(entry_count(folder.path()), 1u);
}

TEST(StagedFile, AnUncommittedFileLeavesNothingBehind) {
    TempDir folder;
    test::write_bytes(folder / "keep.bin", "old");
    {
        // The end of this block destroys the staged file without a commit, and that is what must
        // remove the temporary.
        Result<StagedFile> staged = StagedFile::create(folder / "keep.bin");
        ASSERT_TRUE(staged.ok());
        ASSERT_TRUE(staged.value().write("new", 3).ok());
        // Without this check the final count would also pass if no temporary had ever been made.
        EXPECT_TRUE(std::filesystem::exists(staged.value().temporary_path()));
    }
    EXPECT_EQ(read_text(folder / "keep.bin"), "old");
    EXPECT_EQ(entry_count(folder.path()), 1u);
}

// Every step that can fail: the old file stays as it was, the temporary is gone, and the caller
// gets the system's text for the failure.
TEST(StagedFile, EveryFailedStepKeepsTheOldFileAndRemovesTheTemporary) {
    const StagedFileStep steps[] = {StagedFileStep::create, StagedFileStep::write, StagedFileStep::flush,
                                    StagedFileStep::sync,   StagedFileStep::close, StagedFileStep::rename};
    for (StagedFileStep step : steps) {
        // Adds the step's number to any failure message, as the checks are the same for each step.
        SCOPED_TRACE(static_cast<int>(step));
        TempDir folder;
        test::write_bytes(folder / "sample.wav", "original");
        inject_staged_file_failure(step, ENOSPC);
        const Result<Done> full = write_file_staged(folder / "sample.wav", "replacement");
        ASSERT_FALSE(full.ok());
        EXPECT_EQ(full.error(), error_text(ENOSPC));
        EXPECT_EQ(read_text(folder / "sample.wav"), "original");
        // The one entry is sample.wav itself, so the temporary is gone.
        EXPECT_EQ(entry_count(folder.path()), 1u);
        // The injected failure was used up: the next write goes through.
        ASSERT_TRUE(write_file_staged(folder / "sample.wav", "replacement").ok());
        EXPECT_EQ(read_text(folder / "sample.wav"), "replacement");
    }
}

TEST(StagedFile, AfterAFailedWriteEveryLaterCallFailsTheSameWay) {
    TempDir folder;
    Result<StagedFile> staged = StagedFile::create(folder / "out.bin");
    ASSERT_TRUE(staged.ok());
    // Armed after the creation, and used up by the first write. The second write and the commit
    // therefore fail from the remembered error, not from a new one.
    inject_staged_file_failure(StagedFileStep::write, EIO);
    ASSERT_EQ(staged.value().write("x", 1).error(), error_text(EIO));
    EXPECT_EQ(staged.value().write("y", 1).error(), error_text(EIO));
    EXPECT_EQ(staged.value().commit().error(), error_text(EIO));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.bin"));
    // The staged file is still alive at this point, so the temporary was removed without waiting
    // for its destructor.
    EXPECT_EQ(entry_count(folder.path()), 0u);
}

TEST(StagedFile, RealFailuresLeaveTheFolderAsItWas) {
    TempDir folder;
    // The final name is a folder: the rename is refused and the folder is untouched.
    std::filesystem::create_directories(folder / "taken");
    test::write_bytes(folder / "taken/inside", "x");
    EXPECT_FALSE(write_file_staged(folder / "taken", "data").ok());
    EXPECT_EQ(read_text(folder / "taken/inside"), "x");
    EXPECT_EQ(entry_count(folder.path()), 1u);

    // A folder that does not exist: nothing can be created.
    const Result<Done> missing = write_file_staged(folder / "nowhere/out.bin", "data");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), error_text(ENOENT));
    // Still just "taken": the missing folder was not created along the way.
    EXPECT_EQ(entry_count(folder.path()), 1u);
}

TEST(StagedFile, CopiesFromADescriptorAfterWhatWasWritten) {
    TempDir folder;
    std::string big(300000, '\0');
    // The multiplication wraps at 256, so i = 37 gives 259 and is stored as 3. As 7 is odd, each
    // run of 256 bytes holds every value once, and bytes that are shifted or swapped show up in
    // the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    test::write_bytes(folder / "source.bin", big);
    const int source = ::open((folder / "source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    Result<StagedFile> staged = StagedFile::create(folder / "out.bin");
    ASSERT_TRUE(staged.ok());
    // The copy has to start after these four bytes, and the later "tail" has to land behind the
    // copied block, so both ends of the copy are checked.
    ASSERT_TRUE(staged.value().write("head", 4).ok());
    ASSERT_TRUE(staged.value().copy_from(source).ok());
    ::close(source);
    ASSERT_TRUE(staged.value().write("tail", 4).ok());
    ASSERT_TRUE(staged.value().commit().ok());
    EXPECT_EQ(staged.value().error_number(), 0);
    EXPECT_EQ(read_text(folder / "out.bin"), "head" + big + "tail");
}

// A pipe is something the kernel-side copy refuses; the plain copy takes over.
TEST(StagedFile, CopiesFromADescriptorTheKernelCannotCopyFrom) {
    TempDir folder;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes = "through a pipe";
    // The 14 bytes fit into the pipe's buffer, so this does not block without a reader. The write
    // end is closed before the copy because a pipe reports its end only when no writer is left;
    // otherwise the copy would wait forever.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    Result<StagedFile> staged = StagedFile::create(folder / "out.bin");
    ASSERT_TRUE(staged.ok());
    ASSERT_TRUE(staged.value().copy_from(ends[0]).ok());
    ::close(ends[0]);
    ASSERT_TRUE(staged.value().commit().ok());
    EXPECT_EQ(read_text(folder / "out.bin"), bytes);
}

// Unlike create, open hands back the staged file itself and keeps a failure inside it, where
// error_number and each later call report it. Zero means that nothing has failed.
TEST(StagedFile, AFailureKeepsItsErrorNumber) {
    TempDir folder;
    // A descriptor that cannot be read from: the copy fails and the temporary goes.
    StagedFile staged = StagedFile::open(folder / "out.bin");
    EXPECT_EQ(staged.error_number(), 0);
    EXPECT_EQ(staged.copy_from(-1).error(), error_text(EBADF));
    EXPECT_EQ(staged.error_number(), EBADF);
    EXPECT_EQ(staged.commit().error(), error_text(EBADF));
    EXPECT_EQ(entry_count(folder.path()), 0u);

    // A temporary that cannot be created: every call reports it.
    StagedFile nowhere = StagedFile::open(folder / "nowhere/out.bin");
    EXPECT_EQ(nowhere.error_number(), ENOENT);
    EXPECT_EQ(nowhere.write("x", 1).error(), error_text(ENOENT));
    EXPECT_EQ(nowhere.commit().error(), error_text(ENOENT));
}

}  // namespace
}  // namespace tessaloom

namespace tessaloom {
namespace {

TEST(StagedFile, SyncedOnAnotherThreadThenCommittedInOrder) {
    test::TempDir folder;
    Result<StagedFile> first = StagedFile::create(folder / "a.bin");
    Result<StagedFile> second = StagedFile::create(folder / "b.bin");
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(first.value().write("one", 3).ok());
    ASSERT_TRUE(second.value().write("two", 3).ok());
    // Starts out as a failure, so a sync that never ran on the worker could not pass for a
    // success.
    Result<Done> synced = fail("not synced yet");
    std::thread worker([&] { synced = first.value().sync(); });
    // The join must come before the result is read: it is what makes the worker's assignment
    // visible here without a lock.
    worker.join();
    EXPECT_TRUE(synced.ok());
    // Nothing is in place before the commit; bytes written after a sync are synced again.
    EXPECT_FALSE(std::filesystem::exists(folder / "a.bin"));
    ASSERT_TRUE(first.value().write("+", 1).ok());
    // With by_caller the commit leaves syncing the folder to the caller, which is done once for
    // both files by sync_folder below.
    EXPECT_TRUE(first.value().commit(StagedFile::FolderSync::by_caller).ok());
    EXPECT_TRUE(second.value().sync().ok());
    // A second sync with nothing written in between succeeds as well.
    EXPECT_TRUE(second.value().sync().ok());
    EXPECT_TRUE(second.value().commit().ok());
    sync_folder(folder.path());
    std::ifstream a(folder / "a.bin"), b(folder / "b.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "one+");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "two");
    // A failed sync fails the commit the same way and leaves nothing behind.
    Result<StagedFile> third = StagedFile::create(folder / "c.bin");
    ASSERT_TRUE(third.ok());
    // The explicit sync below uses this failure up, so the commit after it can fail only from the
    // remembered error.
    inject_staged_file_failure(StagedFileStep::sync, EIO);
    const Result<Done> failed = third.value().sync();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(third.value().commit().error(), failed.error());
    EXPECT_FALSE(std::filesystem::exists(folder / "c.bin"));
}

}  // namespace
}  // namespace tessaloom
