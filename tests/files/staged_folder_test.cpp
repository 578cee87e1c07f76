#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "files/staged_file.h"
#include "files/staged_folder.h"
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

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Every entry below `folder`, relative, folders marked with a trailing "/".
std::set<std::string> tree_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.insert(name);
    }
    return names;
}

void make_old(const fs::path& path, int minutes) {
    const struct timeval now_minus[2] = {{::time(nullptr) - minutes * 60, 0}, {::time(nullptr) - minutes * 60, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), now_minus), 0) << path;
}

// A process id that certainly belongs to no running process: a child that already ended.
long long ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(StagedFolder, NewFolderAppearsOnlyAtCommitAndNeverReplacesAnExistingName) {
    TempDir parent;
    auto staged = StagedFolder::create_for(parent / "Kit");
    ASSERT_TRUE(staged.ok()) << staged.error();
    EXPECT_EQ(staged.value().path().parent_path(), parent.path());
    EXPECT_EQ(staged.value().path().filename().string().rfind(".kit-stage-" + std::to_string(::getpid()) + "-", 0), 0u);
    test::write_bytes(staged.value().path() / "a.wav", "A");
    EXPECT_FALSE(fs::exists(parent / "Kit"));
    ASSERT_TRUE(staged.value().commit_replacing(nullptr).ok());
    EXPECT_EQ(names_in(parent.path()), (std::set<std::string>{"Kit"}));
    EXPECT_EQ(read_text(parent / "Kit" / "a.wav"), "A");

    auto second = StagedFolder::create_in(parent.path());
    ASSERT_TRUE(second.ok());
    test::write_bytes(second.value().path() / "b.wav", "B");
    EXPECT_EQ(second.value().commit_new(parent / "Kit").outcome, platform::RenameOutcome::target_exists);
    EXPECT_EQ(read_text(parent / "Kit" / "a.wav"), "A");
    EXPECT_EQ(second.value().commit_new(parent / ("Kit - " + second.value().suffix())).outcome,
              platform::RenameOutcome::renamed);
    EXPECT_EQ(read_text(parent / ("Kit - " + second.value().suffix()) / "b.wav"), "B");
    EXPECT_EQ(names_in(parent.path()).size(), 2u);
}

TEST(StagedFolder, FilesWrittenInsideAreSyncedTogetherWhenTheFolderIsCommitted) {
    TempDir parent;
    Result<StagedFolder> staged = StagedFolder::create_in(parent.path());
    ASSERT_TRUE(staged.ok());
    const fs::path stage = staged.value().path();
    EXPECT_TRUE(is_inside_live_staging_folder(stage));
    EXPECT_TRUE(is_inside_live_staging_folder(stage / "Kit_[TrackData]"));
    EXPECT_FALSE(is_inside_live_staging_folder(parent.path()));
    EXPECT_FALSE(is_inside_live_staging_folder(parent / ".kit-stage-1-abc"));  // not one of ours

    // Files inside go through the usual staged writes (minus their own syncs); the tree sync
    // skips links and special files and never follows a link out of the folder.
    fs::create_directories(stage / "Kit_[TrackData]" / "deeper");
    ASSERT_TRUE(write_file_staged(stage / "Kit.xtd", "track"));
    ASSERT_TRUE(write_file_staged(stage / "Kit_[TrackData]" / "001.wav", "sample"));
    ASSERT_TRUE(write_file_staged(stage / "Kit_[TrackData]" / "deeper" / "note.txt", "note"));
    test::write_bytes(parent / "outside.txt", "outside");
    fs::create_symlink(parent / "outside.txt", stage / "link.txt");
    ASSERT_EQ(::mkfifo((stage / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(sync_folder_tree(stage).ok());
    EXPECT_FALSE(sync_folder_tree(parent / "missing").ok());

    const fs::path kit = parent / "Kit";
    ASSERT_EQ(staged.value().commit_new(kit).outcome, platform::RenameOutcome::renamed);
    EXPECT_FALSE(is_inside_live_staging_folder(kit));
    EXPECT_FALSE(is_inside_live_staging_folder(stage));
    EXPECT_EQ(read_text(kit / "Kit.xtd"), "track");
    EXPECT_EQ(read_text(kit / "Kit_[TrackData]" / "001.wav"), "sample");
    EXPECT_EQ(read_text(kit / "Kit_[TrackData]" / "deeper" / "note.txt"), "note");
    EXPECT_EQ(tree_of(kit), (std::set<std::string>{"Kit.xtd", "Kit_[TrackData]/", "Kit_[TrackData]/001.wav",
                                                   "Kit_[TrackData]/deeper/", "Kit_[TrackData]/deeper/note.txt",
                                                   "link.txt", "pipe"}));
    EXPECT_EQ(read_text(parent / "outside.txt"), "outside");
}

TEST(StagedFolder, AnAbandonedStagingFolderIsRemovedWithEverythingInIt) {
    TempDir parent;
    {
        auto staged = StagedFolder::create_in(parent.path());
        ASSERT_TRUE(staged.ok());
        fs::create_directories(staged.value().path() / "deep" / "er");
        test::write_bytes(staged.value().path() / "deep" / "er" / "x.wav", "x");
    }
    EXPECT_TRUE(names_in(parent.path()).empty());
}

TEST(StagedFolder, RemovingATreeTakesEverythingInItAndFollowsNoLink) {
    TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "kept");
    test::write_bytes(outside / "kept.wav", "k");
    // Few entries (one thread) and many (several), nested, with links to a file and a folder
    // outside and a named pipe.
    for (const std::size_t count : {std::size_t{3}, std::size_t{200}}) {
        SCOPED_TRACE(count);
        const fs::path tree = dir / ("tree" + std::to_string(count));
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path folder = tree / ("f" + std::to_string(i % 7)) / (i % 2 ? "deep" : "");
            fs::create_directories(folder);
            test::write_bytes(folder / ("s" + std::to_string(i) + ".wav"), std::string(100, 'x'));
        }
        fs::create_directories(tree / "empty" / "er");
        fs::create_symlink(outside / "kept.wav", tree / "file-link.wav");
        fs::create_directory_symlink(outside / "kept", tree / "f0" / "folder-link");
        ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
        remove_tree(tree);
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        EXPECT_EQ(tree_of(outside), (std::set<std::string>{"kept/", "kept.wav"}));
    }
    remove_tree(dir / "absent");  // nothing there: nothing happens
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"outside"});
}

TEST(StagedFolder, MovingOnlyAPartOfTheStagingFolderRemovesTheRest) {
    TempDir parent;
    auto staged = StagedFolder::create_in(parent.path());
    ASSERT_TRUE(staged.ok());
    fs::create_directories(staged.value().path() / "inner" / "Kit");
    test::write_bytes(staged.value().path() / "inner" / "Kit" / "a.wav", "A");
    test::write_bytes(staged.value().path() / "scratch.wav", "S");
    EXPECT_EQ(staged.value().commit_new(parent / "Kit", fs::path("inner") / "Kit").outcome,
              platform::RenameOutcome::renamed);
    EXPECT_EQ(names_in(parent.path()), (std::set<std::string>{"Kit"}));
    EXPECT_EQ(read_text(parent / "Kit" / "a.wav"), "A");
}

// A rebuild swaps the whole folder: the new files win, what the caller keeps is carried over
// (folders merged entry by entry), everything else of the old folder is gone, and no staging
// entry is left. Both the atomic exchange and the two-rename form give the same result.
TEST(StagedFolder, RebuildReplacesTheFolderAndCarriesOverWhatTheCallerKeeps) {
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        TempDir parent;
        const fs::path kit = parent / "Kit";
        fs::create_directories(kit / "Kit_[TrackData]" / "user stuff");
        test::write_bytes(kit / "Kit.xtd", "old track");
        test::write_bytes(kit / "cover.jpg", "user cover");
        test::write_bytes(kit / "notes.txt", "user notes");
        test::write_bytes(kit / "Old.xpm", "old program");
        test::write_bytes(kit / "Kit_[TrackData]" / "001_old.wav", "old sample");
        test::write_bytes(kit / "Kit_[TrackData]" / "user stuff" / "take.wav", "take");
        fs::create_symlink("notes.txt", kit / "link to notes");

        auto staged = StagedFolder::create_for(kit);
        ASSERT_TRUE(staged.ok());
        const fs::path& stage = staged.value().path();
        fs::create_directories(stage / "Kit_[TrackData]");
        test::write_bytes(stage / "Kit.xtd", "new track");
        test::write_bytes(stage / "Kit_[TrackData]" / "001_new.wav", "new sample");
        // The old folder stays whole until the commit.
        EXPECT_EQ(read_text(kit / "Kit.xtd"), "old track");

        const auto keep = [](const fs::path& relative) {
            const std::string text = relative.string();
            return text != "Old.xpm" && text != "Kit_[TrackData]/001_old.wav";
        };
        if (!exchange) inject_no_folder_exchange();
        ASSERT_TRUE(staged.value().commit_replacing(keep).ok());
        EXPECT_EQ(tree_of(kit), (std::set<std::string>{"Kit.xtd", "cover.jpg", "notes.txt", "link to notes",
                                                        "Kit_[TrackData]/", "Kit_[TrackData]/001_new.wav",
                                                        "Kit_[TrackData]/user stuff/",
                                                        "Kit_[TrackData]/user stuff/take.wav"}));
        EXPECT_EQ(read_text(kit / "Kit.xtd"), "new track");
        EXPECT_EQ(read_text(kit / "cover.jpg"), "user cover");
        EXPECT_EQ(read_text(kit / "Kit_[TrackData]" / "user stuff" / "take.wav"), "take");
        EXPECT_TRUE(fs::is_symlink(kit / "link to notes"));
        EXPECT_EQ(names_in(parent.path()), (std::set<std::string>{"Kit"}));
    }
}

TEST(StagedFolder, RebuildThroughALinkReplacesTheRealFolderAndKeepsTheLink) {
    TempDir parent;
    fs::create_directories(parent / "real" / "Kit");
    test::write_bytes(parent / "real" / "Kit" / "a.wav", "old");
    fs::create_symlink(parent / "real" / "Kit", parent / "Kit");
    auto staged = StagedFolder::create_for(parent / "Kit");
    ASSERT_TRUE(staged.ok());
    test::write_bytes(staged.value().path() / "a.wav", "new");
    ASSERT_TRUE(staged.value().commit_replacing(nullptr).ok());
    EXPECT_TRUE(fs::is_symlink(parent / "Kit"));
    EXPECT_EQ(read_text(parent / "real" / "Kit" / "a.wav"), "new");
    EXPECT_EQ(names_in(parent / "real"), (std::set<std::string>{"Kit"}));
}

TEST(StagedFolder, AFileUnderTheFinalNameIsRefusedAndLeftAlone) {
    TempDir parent;
    test::write_bytes(parent / "Kit", "a file");
    auto staged = StagedFolder::create_for(parent / "Kit");
    ASSERT_TRUE(staged.ok());
    EXPECT_FALSE(staged.value().commit_replacing(nullptr).ok());
    EXPECT_EQ(read_text(parent / "Kit"), "a file");
}

// The sweep removes leftovers of writers that stopped: old enough and owned by no running
// process. Younger entries, entries of a running process and entries this process is writing
// stay; a replaced folder whose final name is free goes back under it, at once when its writer
// is gone.
TEST(StagedFolder, SweepRemovesOnlyStaleLeftoversOfStoppedWriters) {
    TempDir parent;
    const std::string gone = std::to_string(ended_process_id());
    const std::string running = std::to_string(::getppid());
    const auto make_folder = [&](const std::string& name, int minutes) {
        fs::create_directories(parent / name / "inner");
        test::write_bytes(parent / name / "inner" / "x.wav", "x");
        make_old(parent / name, minutes);
    };
    const auto make_file = [&](const std::string& name, int minutes) {
        test::write_bytes(parent / name, "x");
        make_old(parent / name, minutes);
    };
    make_folder(".kit-stage-" + gone + "-abc", 10);                // stale: removed
    make_file(".tessaloom-staged-" + gone + "-7", 10);             // stale: removed
    make_folder(".kit-stage-1f2e3d", 10);                          // older naming, stale: removed
    make_folder(".kit-stage-" + gone + "-fresh", 0);               // too young: kept
    make_folder(".kit-stage-" + running + "-busy", 10);            // a running process: kept
    make_folder(".kit-stage-" + gone + "-def-was-My Kit", 10);     // restored as "My Kit"
    make_folder(".kit-stage-" + gone + "-123-was-Taken", 10);      // "Taken" exists: removed
    fs::create_directories(parent / "Taken");
    make_folder(".kit-stage-" + gone + "-456-was-Fresh Kit", 0);   // its writer is gone: restored at once
    make_folder(".kit-stage-" + running + "-789-was-Busy Kit", 0); // still being replaced: kept
    make_folder(".tessaloom-export-12345678901234567890", 10);     // an earlier release's, stale: removed
    make_folder(".tessaloom-previous-98765432109876543210", 10);   // removed
    make_folder(".tessaloom-export-55555", 0);                     // too young: kept
    make_folder(".kit-stagehand", 10);                             // not ours: kept
    make_file("kit.wav", 10);
    auto live = StagedFile::create(parent / "live.wav");           // this process's live write
    ASSERT_TRUE(live.ok());
    make_old(live.value().temporary_path(), 10);

    sweep_stale_staging(parent.path());
    EXPECT_EQ(names_in(parent.path()),
              (std::set<std::string>{".kit-stage-" + gone + "-fresh", ".kit-stage-" + running + "-busy", "My Kit",
                                     "Taken", "Fresh Kit", ".kit-stage-" + running + "-789-was-Busy Kit",
                                     ".tessaloom-export-55555", ".kit-stagehand", "kit.wav",
                                     live.value().temporary_path().filename().string()}));
    EXPECT_EQ(read_text(parent / "Fresh Kit" / "inner" / "x.wav"), "x");
    EXPECT_EQ(read_text(parent / "My Kit" / "inner" / "x.wav"), "x");
    ASSERT_TRUE(live.value().commit().ok());
}

TEST(StagedFolder, WritersSweepTheFolderTheyWriteInto) {
    TempDir parent;
    const std::string gone = std::to_string(ended_process_id());
    fs::create_directories(parent / "a" / (".kit-stage-" + gone + "-1"));
    make_old(parent / "a" / (".kit-stage-" + gone + "-1"), 10);
    fs::create_directories(parent / "b");
    test::write_bytes(parent / "b" / (".tessaloom-staged-" + gone + "-1"), "x");
    make_old(parent / "b" / (".tessaloom-staged-" + gone + "-1"), 10);

    auto staged = StagedFolder::create_in(parent / "a");
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(names_in(parent / "a"), (std::set<std::string>{staged.value().path().filename().string()}));
    ASSERT_TRUE(write_file_staged(parent / "b" / "out.txt", "y").ok());
    EXPECT_EQ(names_in(parent / "b"), (std::set<std::string>{"out.txt"}));
}

// A caller that works on the merged result before it is put in place (a delivered copy is
// tidied) carries the existing folder's entries over first; the existing folder is untouched.
TEST(StagedFolder, CarryingOverEarlyMergesWhatTheStagedFolderLacks) {
    TempDir parent;
    const fs::path kit = parent / "Kit";
    fs::create_directories(kit / "sub");
    test::write_bytes(kit / "extra.txt", "old extra");
    test::write_bytes(kit / "same.txt", "old");
    test::write_bytes(kit / "sub" / "x.wav", "old x");
    test::write_bytes(kit / "skipped.txt", "not kept");
    auto staged = StagedFolder::create_for(kit);
    ASSERT_TRUE(staged.ok());
    const fs::path stage = staged.value().path();
    fs::create_directories(stage / "sub");
    test::write_bytes(stage / "same.txt", "new");
    test::write_bytes(stage / "sub" / "y.wav", "new y");
    ASSERT_TRUE(staged.value().carry_over_existing([](const fs::path& relative) {
        return relative != "skipped.txt";
    }));
    EXPECT_EQ(tree_of(stage), (std::set<std::string>{"extra.txt", "same.txt", "sub/", "sub/x.wav", "sub/y.wav"}));
    EXPECT_EQ(read_text(stage / "same.txt"), "new");
    EXPECT_EQ(read_text(kit / "same.txt"), "old");
    ASSERT_TRUE(staged.value().commit_replacing(nullptr));
    EXPECT_EQ(tree_of(kit), (std::set<std::string>{"extra.txt", "same.txt", "sub/", "sub/x.wav", "sub/y.wav"}));

    auto nothing_there = StagedFolder::create_for(parent / "New Kit");
    ASSERT_TRUE(nothing_there.ok());
    EXPECT_TRUE(nothing_there.value().carry_over_existing([](const fs::path&) { return true; }));
}

// A replacement by two renames stopped between them (a kill, a drive pulled out): the old folder
// waits under its hidden name and the note names its folder. The next start puts it back and
// drops the note; a note whose folder is not there (a drive not plugged in) waits, and so does
// the note of a replacement still running in another process.
TEST(StagedFolder, TheNextStartPutsBackAKitLeftBetweenTwoRenames) {
    TempDir parent;
    const fs::path notes = parent / "notes";
    const fs::path kit = parent / "Kit";
    fs::create_directories(kit);
    test::write_bytes(kit / "a.wav", "old");
    set_replacement_notes_folder(notes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto staged = StagedFolder::create_for(kit);
        if (!staged.ok()) ::_exit(1);
        test::write_bytes(staged.value().path() / "a.wav", "new");
        inject_no_folder_exchange([] { ::raise(SIGKILL); });
        (void)staged.value().commit_replacing(nullptr);
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(kit));
    ASSERT_EQ(names_in(notes).size(), 1u);

    const std::string gone = std::to_string(ended_process_id());
    const std::string running = std::to_string(::getppid());
    test::write_bytes(notes / (gone + "-1"), (parent / "unplugged drive").string());
    test::write_bytes(notes / (running + "-2"), parent.path().string());
    recover_interrupted_replacements();
    EXPECT_EQ(read_text(kit / "a.wav"), "old");
    EXPECT_EQ(names_in(notes), (std::set<std::string>{gone + "-1", running + "-2"}));
    set_replacement_notes_folder({});
}

}  // namespace
}  // namespace tessaloom
