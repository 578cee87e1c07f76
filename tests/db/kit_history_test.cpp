// Kit history and usage counts.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "db/database_manager.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using test::make_database;
using test::make_sample;
using test::query_int;

// Gives each test a fresh library holding the sounds a, b and c. The members are built in
// declaration order and each uses the one before it, so the order must stay; on the way out the
// database goes before its folder.
class KitHistory : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.upsert_sounds({make_sample("/lib/a.wav"), make_sample("/lib/b.wav"), make_sample("/lib/c.wav")})
                        .ok());
    }
    test::TempDir dir;
    std::filesystem::path file = dir / "lib.db";
    DatabaseManager db = make_database(file);
};

TEST_F(KitHistory, ConsecutiveIdsAndRecentSetOfTheLastKit) {
    const auto first = db.record_kit_usage("One", "Boom Bap", {"/lib/a.wav", "/lib/b.wav"});
    // Yields a single link: the repeated path names the same kit and sound pair, which is the
    // table's primary key, and the path outside the library has no sound id.
    const auto second = db.record_kit_usage("Two", "Trap", {"/lib/c.wav", "/lib/c.wav", "/outside.wav"});
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), first.value() + 1);
    EXPECT_EQ(db.get_recently_used_filepaths(1).value(), (std::unordered_set<std::string>{"/lib/c.wav"}));
    // The argument counts kits, not files: two kits bring in a, b and c.
    EXPECT_EQ(db.get_recently_used_filepaths(2).value().size(), 3u);
    EXPECT_EQ(db.get_recently_used_filepaths(-1).value().size(), 3u);  // no limit
    EXPECT_TRUE(db.get_recently_used_filepaths(0).value().empty());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM kit_sounds WHERE kit_id = " + std::to_string(second.value())), 1);
}

TEST_F(KitHistory, CountsUsesAndForgetsRemovedSounds) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.record_kit_usage("Kit", "", {"/lib/a.wav"}).ok());
    ASSERT_TRUE(db.record_kit_usage("Kit", "", {"/lib/b.wav", "/nowhere.wav"}).ok());
    auto counts = db.get_sound_usage_counts().value();
    EXPECT_EQ(counts.at("/lib/a.wav"), 3u);
    EXPECT_EQ(counts.at("/lib/b.wav"), 1u);
    EXPECT_EQ(counts.count("/nowhere.wav"), 0u);

    ASSERT_TRUE(db.remove_sound("/lib/b.wav").ok());
    counts = db.get_sound_usage_counts().value();
    EXPECT_EQ(counts.count("/lib/b.wav"), 0u);
    // The last kit still fills the window of one although its sound is gone; the lookup does not
    // reach back to the earlier kits with a.wav.
    EXPECT_EQ(db.get_recently_used_filepaths(1).value().size(), 0u);
}

TEST_F(KitHistory, ClearHistoryEmptiesBothTablesAndIdsKeepGrowing) {
    std::int64_t last = 0;
    for (int i = 0; i < 3; ++i) last = db.record_kit_usage("Kit", "", {"/lib/a.wav"}).value();
    // A rating is stored so the test can show that clearing the history leaves it alone.
    ASSERT_TRUE(db.rate_sound("/lib/a.wav", 2, "").ok());
    ASSERT_TRUE(db.clear_history().ok());
    EXPECT_TRUE(db.get_sound_usage_counts().value().empty());
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM kit_sounds"), 0);
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM style_ratings"), 1);
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM sounds"), 3);
    EXPECT_GT(db.record_kit_usage("After", "", {}).value(), last);
}

TEST_F(KitHistory, ClearHistoryIsOneTransaction) {
    ASSERT_TRUE(db.record_kit_usage("Kit", "", {"/lib/a.wav"}).ok());
    // The trigger fires for each deleted row, so the kit above needs a link. ABORT undoes just the
    // failing statement; a kit row deleted earlier comes back only through a rollback of the whole
    // transaction.
    test::exec_sql(file, "CREATE TRIGGER keep_links BEFORE DELETE ON kit_sounds BEGIN SELECT RAISE(ABORT, 'links kept'); END;");
    const DbStatus cleared = db.clear_history();
    ASSERT_FALSE(cleared.ok());
    EXPECT_NE(cleared.error().find("links kept"), std::string::npos);
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM kit_history"), 1);
}

TEST_F(KitHistory, FailedKitStoresNothing) {
    test::exec_sql(file, "CREATE TRIGGER no_kits BEFORE INSERT ON kit_history BEGIN SELECT RAISE(ABORT, 'no kits'); END;");
    const auto kit = db.record_kit_usage("Kit", "", {"/lib/a.wav"});
    ASSERT_FALSE(kit.ok());
    EXPECT_NE(kit.error().find("no kits"), std::string::npos);
    // A link needs the id of its kit, so a refused kit must leave none behind.
    EXPECT_EQ(query_int(file, "SELECT COUNT(*) FROM kit_sounds"), 0);
}

TEST_F(KitHistory, FailingLinkDoesNotFailTheKit) {
    // Refuses the link to b alone. It stands in the middle of the list, so c shows that linking
    // goes on after a failure.
    test::exec_sql(file,
                   "CREATE TRIGGER no_b BEFORE INSERT ON kit_sounds WHEN NEW.sound_id = "
                   "(SELECT id FROM sounds WHERE filepath = '/lib/b.wav') BEGIN SELECT RAISE(ABORT, 'no b'); END;");
    const auto kit = db.record_kit_usage("Kit", "", {"/lib/a.wav", "/lib/b.wav", "/lib/c.wav"});
    ASSERT_TRUE(kit.ok());
    EXPECT_EQ(db.get_recently_used_filepaths(1).value(),
              (std::unordered_set<std::string>{"/lib/a.wav", "/lib/c.wav"}));
}

}  // namespace
}  // namespace tessaloom
