// Scan-path checkpoints and the library figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database_manager.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using test::exec_sql;
using test::make_database;
using test::make_sample;

// Checks the figures that get_library_stats reports and the checkpoint rows behind them, against a
// database file of the test's own. Sounds, kit usage and checkpoints go in through the
// DatabaseManager, while exec_sql works on the same file by its path to plant times and values
// directly. Member order matters: the path is built from the directory and the database from the
// path, and destruction runs in reverse, so the manager is gone before the directory.
class LibraryFigures : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "lib.db";
    DatabaseManager db = make_database(file);
};

TEST_F(LibraryFigures, EmptyDatabase) {
    const auto stats = db.get_library_stats();
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats.value().total_sounds, 0);
    EXPECT_TRUE(stats.value().categories.empty());
    EXPECT_TRUE(stats.value().scan_paths.empty());
    EXPECT_TRUE(stats.value().offline_paths.empty());
    EXPECT_TRUE(stats.value().recent_kits.empty());
    EXPECT_EQ(stats.value().fresh_count, 0);
}

TEST_F(LibraryFigures, CheckpointIsOneRowPerFolderAndLatestFirst) {
    EXPECT_FALSE(db.get_checkpoint_info("/never").has_value());
    ASSERT_TRUE(db.update_checkpoint("/a", 50, 120, "/a/50.wav", "in_progress").ok());
    ASSERT_TRUE(db.update_checkpoint("/b", 3, 3, "/b/3.wav", "complete").ok());
    // Both rows are set back to 2001, so the next write of /a is clearly the newer one. Without
    // this the two times could tie and the order checked at the end would prove nothing.
    exec_sql(file, "UPDATE scan_paths SET last_scanned_at = '2001-01-01 00:00:00'");
    ASSERT_TRUE(db.update_checkpoint("/a", 120, 120, "/a/120.wav", "complete").ok());

    const auto info = db.get_checkpoint_info("/a");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->checkpoint_index, 120);
    EXPECT_EQ(info->total_files, 120);
    EXPECT_EQ(info->checkpoint_last_file, "/a/120.wav");
    EXPECT_EQ(info->status, "complete");
    EXPECT_EQ(test::query_int(file, "SELECT files_found FROM scan_paths WHERE path = '/a'"), 120);
    EXPECT_EQ(test::query_int(file, "SELECT COUNT(*) FROM scan_paths"), 2);

    const auto stats = db.get_library_stats().value();
    ASSERT_EQ(stats.scan_paths.size(), 2u);
    EXPECT_EQ(stats.scan_paths[0].path, "/a");
    EXPECT_EQ(stats.scan_paths[1].path, "/b");
}

TEST_F(LibraryFigures, UnreadableCheckpointIsAbsent) {
    // The word 'many' cannot be read as an index; the lookup then gives no value, just as for a
    // folder without a row.
    exec_sql(file, "INSERT INTO scan_paths (path, checkpoint_index) VALUES ('/bad', 'many')");
    EXPECT_FALSE(db.get_checkpoint_info("/bad").has_value());
}

TEST_F(LibraryFigures, FolderFiguresCountExactlyTheFolder) {
    test::TempDir drums;
    const std::string root = drums.path().string();
    SampleInfo kick = make_sample(root + "/kick.wav", "Kick");
    kick.note = "A";
    SampleInfo snare = make_sample(root + "/sub/snare.wav", "Snare");
    snare.note = "";
    SampleInfo neighbour = make_sample(root + " 2/kick.wav", "Kick");
    neighbour.note = "A";
    SampleInfo upper = make_sample(root + "/KICK.wav", "Kick");
    upper.note = "C#";
    ASSERT_TRUE(db.upsert_sounds({kick, snare, neighbour, upper}).ok());
    exec_sql(file, "UPDATE sounds SET category_heuristic = NULL WHERE filepath LIKE '%snare.wav'");
    ASSERT_TRUE(db.update_checkpoint(root, 3, 3, "", "complete").ok());

    const auto stats = db.get_library_stats().value();
    ASSERT_EQ(stats.scan_paths.size(), 1u);
    // Under root lie kick (A), KICK (C#) and snare. The " 2" neighbour shares the text prefix but
    // is another folder, so Kick is 2 here and 3 in the whole library. Snare adds no key, its note
    // being empty, and no folder category, its category being NULL; the library-wide figures book
    // it as Other.
    const ScanPathItem& item = stats.scan_paths[0];
    EXPECT_TRUE(item.online);
    EXPECT_EQ(item.key_distribution, (std::map<std::string, std::uint64_t>{{"A", 1}, {"C#", 1}}));
    EXPECT_EQ(item.category_counts, (std::map<std::string, std::uint64_t>{{"Kick", 2}}));
    EXPECT_EQ(stats.categories, (std::map<std::string, std::int64_t>{{"Kick", 3}, {"Other", 1}}));
    EXPECT_EQ(stats.total_sounds, 4);
}

TEST_F(LibraryFigures, OfflineFolderCountsItsStoredSounds) {
    // The path of c.wav begins with the folder's text too, yet lies in drive2, so the offline
    // count is 2 and not 3.
    ASSERT_TRUE(db.upsert_sounds({make_sample("/gone/drive/a.wav", "Kick"), make_sample("/gone/drive/b.wav", "Bass"),
                                  make_sample("/gone/drive2/c.wav")})
                    .ok());
    ASSERT_TRUE(db.update_checkpoint("/gone/drive", 2, 2, "", "complete").ok());
    const auto stats = db.get_library_stats().value();
    ASSERT_EQ(stats.scan_paths.size(), 1u);
    EXPECT_FALSE(stats.scan_paths[0].online);
    EXPECT_EQ(stats.offline_paths, (std::vector<std::string>{"/gone/drive"}));
    EXPECT_EQ(stats.offline_sound_count, 2);
    EXPECT_EQ(stats.scan_paths[0].category_counts.size(), 2u);
}

TEST_F(LibraryFigures, RecentKitsAndRecentlyUsedCount) {
    std::vector<SampleInfo> sounds;
    for (int i = 0; i < 7; ++i) sounds.push_back(make_sample("/lib/" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(db.upsert_sounds(sounds).ok());
    for (int i = 0; i < 7; ++i) {
        // Kit i links sound i and sound 0; kit 0 names sound 0 twice. The five latest kits are 6
        // down to 2, and the four recently used sounds are those linked by kits 4, 5 and 6, which
        // leaves 7 - 4 = 3 fresh.
        ASSERT_TRUE(db.record_kit_usage("Kit " + std::to_string(i), "vibe",
                                        {"/lib/" + std::to_string(i) + ".wav", "/lib/0.wav"})
                        .ok());
    }
    const auto stats = db.get_library_stats().value();
    EXPECT_EQ(stats.kits_generated, 7);
    ASSERT_EQ(stats.recent_kits.size(), 5u);
    EXPECT_EQ(stats.recent_kits[0].kit_name, "Kit 6");
    EXPECT_EQ(stats.recent_kits[4].kit_name, "Kit 2");
    EXPECT_EQ(stats.recently_used_count, 4);  // sounds 0, 4, 5, 6
    EXPECT_EQ(stats.fresh_count, 3);
}

TEST_F(LibraryFigures, FreshCountNeverBelowZero) {
    ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav"), make_sample("/lib/b.wav")}).ok());
    ASSERT_TRUE(db.record_kit_usage("Kit", "", {"/lib/a.wav", "/lib/b.wav"}).ok());
    ASSERT_TRUE(db.remove_sound("/lib/a.wav").ok());
    ASSERT_TRUE(db.remove_sound("/lib/b.wav").ok());
    const auto stats = db.get_library_stats().value();
    // Kit links outlive their sounds, so 2 used sounds stand against 0 stored ones; the difference
    // of -2 is reported as 0.
    EXPECT_EQ(stats.recently_used_count, 2);
    EXPECT_EQ(stats.fresh_count, 0);
}

}  // namespace
}  // namespace tessaloom
