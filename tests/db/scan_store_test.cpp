// A scan pass's connection: batches and checkpoints commit together, the connection stays open
// across batches without keeping other writers out, and a failed batch leaves the last good one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/scan_store.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using test::make_database;
using test::make_sample;
using test::query_int;

std::vector<SampleInfo> batch_of(int first, int count) {
    std::vector<SampleInfo> batch;
    for (int i = first; i < first + count; ++i) batch.push_back(make_sample("/lib/Drums/" + std::to_string(i) + ".wav"));
    return batch;
}

TEST(ScanStore, KeepsOneConnectionWithoutHoldingOtherWritersOff) {
    test::TempDir dir;
    const DatabaseManager db = make_database(dir / "lib.db");
    ScanStore store(db);
    ASSERT_TRUE(store.store_batch(batch_of(0, 50), "/lib/Drums", 50, 120, "/lib/Drums/49.wav", "in_progress").ok());

    // Between two batches another connection writes at once: the pass holds no lock while idle.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(db.rate_sound("/lib/Drums/3.wav", 4, "Boom Bap").ok());
    ASSERT_TRUE(db.update_checkpoint("/lib/Keys", 1, 1, "", "complete").ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    ASSERT_TRUE(store.store_batch(batch_of(50, 50), "/lib/Drums", 100, 120, "/lib/Drums/99.wav", "in_progress").ok());
    // The rating given between the batches survives the rescan of that sound.
    ASSERT_TRUE(store.store_batch(batch_of(0, 20), "/lib/Drums", 120, 120, "/lib/Drums/19.wav", "in_progress").ok());
    ASSERT_TRUE(store.update_checkpoint("/lib/Drums", 120, 120, "/lib/Drums/19.wav", "complete").ok());

    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sounds"), 100);
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT rating FROM sounds WHERE filepath = '/lib/Drums/3.wav'"), 4);
    const auto row = db.get_checkpoint_info("/lib/Drums");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->checkpoint_index, 120);
    EXPECT_EQ(row->status, "complete");
    EXPECT_TRUE(db.get_checkpoint_info("/lib/Keys").has_value());
}

TEST(ScanStore, FailedBatchStoresNeitherItsSoundsNorItsCheckpoint) {
    test::TempDir dir;
    const DatabaseManager db = make_database(dir / "lib.db");
    ScanStore store(db);
    ASSERT_TRUE(store.store_batch(batch_of(0, 2), "/lib/Drums", 2, 4, "/lib/Drums/1.wav", "in_progress").ok());

    // The second record of the next batch is refused part-way through the transaction.
    test::exec_sql(dir / "lib.db",
                   "CREATE TRIGGER refuse BEFORE INSERT ON sounds WHEN NEW.filepath = '/lib/Drums/3.wav' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(store.store_batch(batch_of(2, 2), "/lib/Drums", 4, 4, "/lib/Drums/3.wav", "in_progress").ok());
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sounds"), 2);
    EXPECT_EQ(db.get_checkpoint_info("/lib/Drums")->checkpoint_index, 2);

    // The same connection goes on once the refusal is gone.
    test::exec_sql(dir / "lib.db", "DROP TRIGGER refuse");
    ASSERT_TRUE(store.store_batch(batch_of(2, 2), "/lib/Drums", 4, 4, "/lib/Drums/3.wav", "in_progress").ok());
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sounds"), 4);
}

}  // namespace
}  // namespace tessaloom
