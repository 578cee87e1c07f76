/*
 * Runs copy_kit_folder on real folders in a temporary directory and compares the names and bytes
 * that arrive. The cases cover what is left out of a copy, which destinations are refused, and how
 * a copy ends when the cancel flag is set before or during it. The last test turns to the tidy
 * functions and shows that links inside a kit do not lead them to delete files elsewhere. Each
 * test builds its own tree, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "expansion_builder/kit_copy.h"
#include "expansion_builder/kit_tidy.h"
#include "expansion_builder/track_fixtures.h"
#include "support/kit_files.h"
#include "support/result_checks.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a deeply nested file in one call.
void touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    test::write_bytes(path, bytes);
}

TEST(KitCopy, CopiesTheTreeWithoutDebrisOrLinks) {
    test::TempDir dir;
    const fs::path kit = dir / "Kit";
    touch(kit / "Kick.wav", "kick");
    touch(kit / ".DS_Store");
    touch(kit / "._Kick.wav");
    touch(kit / "Kit_[TrackData]" / "Snare.wav", "snare");
    touch(kit / "__MACOSX" / "x.wav");
    touch(dir / "outside" / "keep.wav");
    fs::create_directory_symlink(dir / "outside", kit / "linked folder");
    fs::create_symlink(dir / "outside" / "keep.wav", kit / "linked.wav");
    // The destination already holds a file of the same name with other content. Reading back
    // "kick" further down shows that the copy replaces it rather than keeping the old one.
    touch(dir / "target" / "Kit" / "Kick.wav", "old");

    std::atomic<bool> cancel{false};
    EXPECT_TRUE(test::succeeded(copy_kit_folder(kit, dir / "target" / "Kit", cancel)));
    EXPECT_EQ(test::entry_names(dir / "target" / "Kit"), (std::set<std::string>{"Kick.wav", "Kit_[TrackData]"}));
    EXPECT_EQ(test::read_file(dir / "target" / "Kit" / "Kick.wav"), "kick");
    EXPECT_EQ(test::read_file(dir / "target" / "Kit" / "Kit_[TrackData]" / "Snare.wav"), "snare");
}

TEST(KitCopy, RefusesADestinationInsideTheKit) {
    test::TempDir dir;
    touch(dir / "Kit" / "Kick.wav");
    std::atomic<bool> cancel{false};
    // The second path reduces to Kit/b once "." and "a/.." are resolved, so a plain comparison of
    // the path text would not be enough. The third is the kit folder itself, which counts as
    // inside.
    for (const fs::path& inside : {dir / "Kit" / "Copy", dir / "Kit" / "." / "a" / ".." / "b", dir / "Kit"}) {
        const Result<Done> copied = copy_kit_folder(dir / "Kit", inside, cancel);
        ASSERT_FALSE(copied.ok()) << inside;
        EXPECT_NE(copied.error().find("lies inside the kit folder being copied"), std::string::npos) << copied.error();
    }
    // A refused copy must leave no trace, not even the empty destination folder.
    EXPECT_EQ(test::entry_names(dir / "Kit"), (std::set<std::string>{"Kick.wav"}));
    // Through a link to the kit as well.
    fs::create_directory_symlink(dir / "Kit", dir / "KitLink");
    EXPECT_FALSE(copy_kit_folder(dir / "Kit", dir / "KitLink" / "Copy", cancel).ok());
    EXPECT_FALSE(copy_kit_folder(dir / "missing", dir / "Out", cancel).ok());
}

TEST(KitCopy, CancelStopsBeforeTheNextEntry) {
    test::TempDir dir;
    for (int i = 0; i < 50; ++i) touch(dir / "Kit" / ("Hit " + std::to_string(i) + ".wav"));
    // The flag is set before the call, so the destination folder is made but no entry reaches it.
    std::atomic<bool> cancel{true};
    const Result<Done> cancelled = copy_kit_folder(dir / "Kit", dir / "Out", cancel);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Build cancelled");
    EXPECT_TRUE(fs::is_directory(dir / "Out"));
    EXPECT_TRUE(test::entry_names(dir / "Out").empty());

    // Set from another thread during a copy of many files.
    for (int i = 0; i < 4000; ++i) touch(dir / "Big" / ("f" + std::to_string(i / 100)) / (std::to_string(i) + ".wav"));
    // On a crowded machine the canceller may not run before the whole copy is done: such a try
    // shows nothing, so a few are allowed; the copy must never go on once the flag is seen.
    std::string outcome;  // the failure text of the last try; empty when that copy completed
    for (int attempt = 0; attempt < 5 && outcome != "Build cancelled"; ++attempt) {
        // Each try gets a new destination. With a shared one, f0 would exist from the try before
        // and the flag would be set before the copy had begun.
        const fs::path out = dir / ("Out2-" + std::to_string(attempt));
        std::atomic<bool> late{false};
        // Waiting for f0 in the destination makes sure that the copy is under way when the flag is
        // set.
        std::thread canceller([&] {
            while (!fs::exists(out / "f0")) std::this_thread::yield();
            late = true;
        });
        const Result<Done> copied = copy_kit_folder(dir / "Big", out, late);
        canceller.join();
        outcome = copied.ok() ? std::string() : copied.error();
    }
    EXPECT_EQ(outcome, "Build cancelled");
}

TEST(KitTidyLinks, LinksInsideAKitNeverCostOutsideFiles) {
    test::TempDir dir;
    const fs::path outside = dir / "outside";
    // Each name is bait for one kind of clean-up: a file of no use to the MPC, a sample that no
    // track names, and an old preview.
    for (const char* name : {"notes.txt", "Unused.wav", "Beat.xpm.wav"}) touch(outside / name);
    const fs::path kit = dir / "Kit";
    fs::create_directories(kit / "Sub");
    fs::create_directory_symlink(outside, kit / "Sub" / "linked");
    fs::create_directory_symlink(outside, kit / "Beat_[TrackData]");
    fs::create_directory_symlink(outside, kit / "[Previews]");
    // Both tracks name Kick.wav only, so Unused.wav would look unreferenced if it were reached
    // through the linked sample folder.
    test::write_gzip_track(kit / "Beat.xtd", test::header_16_pads,
                           test::track_document("Beat", Json::array({test::current_instrument({test::current_layer("Kick.wav")})})));
    test::write_gzip_track(kit / "Other.xtd", test::header_16_pads,
                           test::track_document("Other", Json::array({test::current_instrument({test::current_layer("Kick.wav")})})));

    dedup_and_sync_xtd_in_kit_dir(kit);
    purge_non_mpc_files_in_subfolders(kit);
    prune_kit_to_mpc_files(kit);
    EXPECT_EQ(test::entry_names(outside), (std::set<std::string>{"notes.txt", "Unused.wav", "Beat.xpm.wav"}));
}

}  // namespace
}  // namespace tessaloom::expansion_builder
