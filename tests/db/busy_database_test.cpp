// A database that another connection keeps locked: the listing that has already prepared its
// statement (the read the library gives when a writer takes the lock between preparing and
// stepping) fails instead of ending quietly with no rows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/database_manager.h"
#include "db/sqlite_support.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using namespace std::chrono_literals;

TEST(BusyDatabase, AListingThatMeetsALockFailsAsBusy) {
    test::TempDir dir;
    const DatabaseManager database = test::make_database(dir / "lib.db");
    ASSERT_TRUE(database.upsert_sounds({test::make_sample("/lib/a.wav"), test::make_sample("/lib/b.wav")}).ok());
    set_database_busy_wait_for_testing(100ms);

    SQLite::Database reader = db_detail::open_connection(dir / "lib.db");
    SQLite::Statement listing(reader, "SELECT filepath FROM sounds");
    SQLite::Database holder((dir / "lib.db").string(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    std::vector<std::string> rows;
    try {
        db_detail::for_each_row(listing, [&](const SQLite::Statement& row) { rows.push_back(row.getColumn(0)); });
        ADD_FAILURE() << "the listing ended quietly with " << rows.size() << " rows";
    } catch (const std::exception& error) {
        EXPECT_TRUE(db_detail::is_busy(error)) << error.what();
        EXPECT_EQ(db_detail::failure_of(error).message, library_busy_message);
    }
    EXPECT_TRUE(rows.empty());
    // The manager's operations say so too, where they used to give no sounds and zero figures.
    EXPECT_EQ(database.get_all_sounds().error(), library_busy_message);
    EXPECT_EQ(database.get_all_sounds_versioned().error(), library_busy_message);
    EXPECT_EQ(database.get_library_stats().error(), library_busy_message);
    holder.exec("ROLLBACK");
    set_database_busy_wait_for_testing(5000ms);

    EXPECT_EQ(database.get_all_sounds().value().size(), 2u);
    EXPECT_EQ(database.get_library_stats().value().total_sounds, 2);
}

}  // namespace
}  // namespace tessaloom
