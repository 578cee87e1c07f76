// The database file: where it goes, its tables and migrated columns, opening failures and wipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/database_manager.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"

namespace tessaloom {
namespace {

using test::exec_sql;
using test::make_database;
using test::make_sample;
using test::query_int;
using test::query_text;

// One column as SQLite describes it. primary_key is the column's place in the key counted from
// one, with 0 for a column outside it, so the two-column key of kit_sounds shows 1 and 2.
struct ColumnSpec {
    std::string name;
    std::string type;
    std::string default_value;  // as SQLite reports it; "" for none
    int primary_key = 0;
};

std::vector<ColumnSpec> table_columns(const std::filesystem::path& db, const std::string& table) {
    SQLite::Database database(db.string(), SQLite::OPEN_READONLY);
    SQLite::Statement statement(database, "PRAGMA table_info(" + table + ")");
    std::vector<ColumnSpec> columns;
    while (statement.executeStep()) {
        // Result column 3, the NOT NULL flag, is skipped and so not checked. A missing default
        // becomes "", while a default of empty text is reported with its quotes as '', so the two
        // stay distinct.
        columns.push_back({statement.getColumn(1).getString(), statement.getColumn(2).getString(),
                           statement.getColumn(4).isNull() ? "" : statement.getColumn(4).getString(),
                           statement.getColumn(5).getInt()});
    }
    return columns;
}

void expect_columns(const std::filesystem::path& db, const std::string& table, const std::vector<ColumnSpec>& expected) {
    const auto actual = table_columns(db, table);
    // The size check has to stop this helper before the loop, which would otherwise index past the
    // end of a shorter list. ASSERT leaves just the helper, and the calling test goes on to the
    // next table.
    ASSERT_EQ(actual.size(), expected.size()) << table;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << table << " column " << i;
        EXPECT_EQ(actual[i].type, expected[i].type) << table << "." << expected[i].name;
        EXPECT_EQ(actual[i].default_value, expected[i].default_value) << table << "." << expected[i].name;
        EXPECT_EQ(actual[i].primary_key, expected[i].primary_key) << table << "." << expected[i].name;
    }
}

// Columns are compared by position. SQLite appends an added column at the end, so the migrated
// ones come last: from pitch_hz on in sounds and from total_files on in scan_paths. A new column
// belongs after them, or new and upgraded files would differ in order.
TEST(DatabaseFile, CreatesFiveTablesWithMigratedColumnsInOrder) {
    test::TempDir dir;
    make_database(dir / "lib.db");
    expect_columns(dir / "lib.db", "sounds",
                   {{"id", "INTEGER", "", 1},
                    {"filepath", "TEXT", ""},
                    {"filename", "TEXT", ""},
                    {"category_heuristic", "TEXT", ""},
                    {"perc_type", "TEXT", ""},
                    {"bpm", "INTEGER", "120"},
                    {"note", "TEXT", "'C'"},
                    {"brightness", "REAL", "2000.0"},
                    {"duration", "REAL", "1.0"},
                    {"rating", "INTEGER", "0"},
                    {"created_at", "DATETIME", "CURRENT_TIMESTAMP"},
                    {"last_scanned_at", "DATETIME", "CURRENT_TIMESTAMP"},
                    {"pitch_hz", "REAL", "0.0"},
                    {"peak_db", "REAL", "-0.5"},
                    {"rms_db", "REAL", "-12.0"},
                    {"tags", "TEXT", "''"},
                    {"sample_type", "TEXT", "'one_shot'"},
                    {"folder_path", "TEXT", "''"}});
    expect_columns(dir / "lib.db", "scan_paths",
                   {{"id", "INTEGER", "", 1},
                    {"path", "TEXT", ""},
                    {"files_found", "INTEGER", "0"},
                    {"last_scanned_at", "DATETIME", "CURRENT_TIMESTAMP"},
                    {"total_files", "INTEGER", "0"},
                    {"checkpoint_index", "INTEGER", "0"},
                    {"checkpoint_last_file", "TEXT", "''"},
                    {"status", "TEXT", "'complete'"},
                    {"key_distribution", "TEXT", "'{}'"},
                    {"category_counts", "TEXT", "'{}'"}});
    expect_columns(dir / "lib.db", "kit_history",
                   {{"id", "INTEGER", "", 1},
                    {"kit_name", "TEXT", ""},
                    {"vibe", "TEXT", ""},
                    {"prompt_rating", "INTEGER", "0"},
                    {"created_at", "DATETIME", "CURRENT_TIMESTAMP"}});
    expect_columns(dir / "lib.db", "kit_sounds", {{"kit_id", "INTEGER", "", 1}, {"sound_id", "INTEGER", "", 2}});
    expect_columns(dir / "lib.db", "style_ratings",
                   {{"id", "INTEGER", "", 1},
                    {"sound_id", "INTEGER", ""},
                    {"vibe", "TEXT", ""},
                    {"rating", "INTEGER", ""},
                    {"created_at", "DATETIME", "CURRENT_TIMESTAMP"}});
    // Only the indexes of the PRIMARY KEY and UNIQUE constraints exist.
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              0);
}

// create_tables runs again on a file that already has its tables, so it must accept existing
// tables and columns and keep the rows. The 18 columns are the twelve original ones plus six
// migrated ones.
TEST(DatabaseFile, SecondStartKeepsTablesAndRows) {
    test::TempDir dir;
    DatabaseManager db = make_database(dir / "lib.db");
    ASSERT_TRUE(db.upsert_sounds({make_sample("/s/a.wav")}).ok());
    ASSERT_TRUE(db.create_tables().ok());
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sounds"), 1);
    EXPECT_EQ(table_columns(dir / "lib.db", "sounds").size(), 18u);
}

TEST(DatabaseFile, OldFileGainsMigratedColumnsWithDefaults) {
    test::TempDir dir;
    // Builds a file with the older layout: sounds lacks its six later columns and scan_paths lacks
    // its six. Each table holds a row, so the test shows what existing rows receive and not just
    // that the columns appear.
    exec_sql(dir / "old.db",
             "CREATE TABLE sounds (id INTEGER PRIMARY KEY AUTOINCREMENT, filepath TEXT UNIQUE, filename TEXT, "
             "category_heuristic TEXT, perc_type TEXT, bpm INTEGER DEFAULT 120, note TEXT DEFAULT 'C', "
             "brightness REAL DEFAULT 2000.0, duration REAL DEFAULT 1.0, rating INTEGER DEFAULT 0, "
             "created_at DATETIME DEFAULT CURRENT_TIMESTAMP, last_scanned_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
             "CREATE TABLE scan_paths (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT UNIQUE, "
             "files_found INTEGER DEFAULT 0, last_scanned_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
             "INSERT INTO sounds (filepath, filename, category_heuristic) VALUES ('/old/k.wav', 'k.wav', 'Kick');"
             "INSERT INTO scan_paths (path, files_found) VALUES ('/old', 7);");
    DatabaseManager db(dir / "old.db");
    ASSERT_TRUE(db.create_tables().ok());

    const auto sounds = db.get_all_sounds();
    ASSERT_TRUE(sounds.ok());
    ASSERT_EQ(sounds.value().size(), 1u);
    const SampleInfo& old = sounds.value()[0];
    // Exact comparison works for these floats because 0, -0.5 and -12 have exact binary forms.
    EXPECT_EQ(old.pitch_hz, 0.0f);
    EXPECT_EQ(old.peak_db, -0.5f);
    EXPECT_EQ(old.rms_db, -12.0f);
    // The column default is empty text, yet it is read back as no value, so callers see one form
    // of "no tags".
    EXPECT_FALSE(old.tags.has_value());
    EXPECT_EQ(old.sample_type, "one_shot");
    EXPECT_EQ(old.folder_path, "");

    const auto checkpoint = db.get_checkpoint_info("/old");
    // A folder recorded before checkpoints existed must read as a finished scan at index 0, not as
    // one that was interrupted.
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(checkpoint->checkpoint_index, 0);
    EXPECT_EQ(checkpoint->status, "complete");
    EXPECT_EQ(query_text(dir / "old.db", "SELECT key_distribution FROM scan_paths"), "{}");
}

TEST(DatabaseFile, OperationsOnAnUnopenableFileReportSqliteErrors) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder.db");  // a folder cannot be opened as a database
    DatabaseManager db(dir / "folder.db");
    const DbStatus created = db.create_tables();
    ASSERT_FALSE(created.ok());
    EXPECT_FALSE(created.error().empty());
    EXPECT_FALSE(db.upsert_sounds({make_sample("/s/a.wav")}).ok());
    EXPECT_FALSE(db.get_all_sounds().ok());
    EXPECT_FALSE(db.get_library_stats().ok());
    EXPECT_FALSE(db.wipe().ok());
    // This call returns a bare optional, so a database failure looks the same as a folder with no
    // checkpoint.
    EXPECT_FALSE(db.get_checkpoint_info("/s").has_value());
    EXPECT_FALSE(db.get_alternative_sound("Kick", {}).value().has_value());  // not busy: none
}

TEST(DatabaseFile, PathWithNulByteIsAnError) {
    // The length is given because a plain C string would end at the NUL: 3 characters, the NUL and
    // 7 more make 11. SQLite takes the file name as a C string, so a path passed on unchecked
    // would be cut to "bad".
    DatabaseManager db(std::filesystem::path(std::string("bad\0name.db", 11)));
    EXPECT_FALSE(db.create_tables().ok());
}

TEST(DatabaseFile, WipeEmptiesEveryTableAndIdsContinue) {
    test::TempDir dir;
    DatabaseManager db = make_database(dir / "lib.db");
    EXPECT_TRUE(db.wipe().ok());  // on an empty database
    ASSERT_TRUE(db.upsert_sounds({make_sample("/s/a.wav"), make_sample("/s/b.wav")}).ok());
    // Together these calls put a row into each of the five tables: the rating fills style_ratings,
    // the checkpoint scan_paths, and the kit both kit_history and kit_sounds. Without that the
    // zero counts below would prove nothing.
    ASSERT_TRUE(db.rate_sound("/s/a.wav", 1, "Boom Bap").ok());
    ASSERT_TRUE(db.update_checkpoint("/s", 2, 2, "/s/b.wav", "complete").ok());
    const auto first_kit = db.record_kit_usage("Kit", "Boom Bap", {"/s/a.wav"});
    ASSERT_TRUE(first_kit.ok());

    ASSERT_TRUE(db.wipe().ok());
    for (const char* table : {"sounds", "scan_paths", "kit_history", "kit_sounds", "style_ratings"}) {
        EXPECT_EQ(query_int(dir / "lib.db", std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    const auto next_kit = db.record_kit_usage("Kit 2", "Boom Bap", {});
    ASSERT_TRUE(next_kit.ok());
    // Ids are not reused after a wipe, so an id kept from before cannot come to mean a new row.
    EXPECT_GT(next_kit.value(), first_kit.value());
    ASSERT_TRUE(db.upsert_sounds({make_sample("/s/c.wav")}).ok());
    // The two sounds stored before the wipe took ids 1 and 2, so the new one must lie above 2.
    EXPECT_GT(query_int(dir / "lib.db", "SELECT id FROM sounds WHERE filepath = '/s/c.wav'"), 2);
}

TEST(DatabaseFile, WipeIsAllOrNothing) {
    test::TempDir dir;
    DatabaseManager db = make_database(dir / "lib.db");
    ASSERT_TRUE(db.upsert_sounds({make_sample("/s/a.wav")}).ok());
    // Gives scan_paths a row for the wipe to remove, so that the refusal set up next has something
    // to act on.
    ASSERT_TRUE(db.update_checkpoint("/s", 1, 1, "/s/a.wav", "complete").ok());
    test::refuse_scan_path_writes(dir / "lib.db", "scan paths locked");
    const DbStatus wiped = db.wipe();
    ASSERT_FALSE(wiped.ok());
    // Searches for the text instead of comparing the whole message, which leaves room for wording
    // around it.
    EXPECT_NE(wiped.error().find("scan paths locked"), std::string::npos);
    EXPECT_EQ(query_int(dir / "lib.db", "SELECT COUNT(*) FROM sounds"), 1);  // rolled back
}

// ---- Choosing the file ----

TEST(DatabaseLocation, DataFolderInWorkingFolderComesFirst) {
    test::TempEnv env;
    std::filesystem::create_directory(env.work() / "data");
    // Paths compare element by element as written, so the leading "./" is part of what is expected
    // here. The file check below goes through the absolute folder and shows that both name the
    // same place.
    EXPECT_EQ(DatabaseManager::default_db_path(), std::filesystem::path("./data/sound_library.db"));
    DatabaseManager db = DatabaseManager::create_default();
    EXPECT_TRUE(std::filesystem::exists(env.work() / "data" / "sound_library.db"));
    EXPECT_TRUE(db.upsert_sounds({make_sample("/s/a.wav")}).ok());
}

TEST(DatabaseLocation, DataAsPlainFileStartsButEveryOperationFails) {
    test::TempEnv env;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // manager looks at it.
    std::ofstream(env.work() / "data") << "not a folder";
    testing::internal::CaptureStderr();
    DatabaseManager db = DatabaseManager::create_default();
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    // The choice stays with ./data even though it cannot hold a database; there is no fallback to
    // the per-user folder.
    EXPECT_EQ(db.db_path(), std::filesystem::path("./data/sound_library.db"));
    EXPECT_NE(stderr_text.find("Library database unavailable"), std::string::npos);
    // One newline means the failure is reported once, on a single line.
    EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1);
    EXPECT_FALSE(db.upsert_sounds({make_sample("/s/a.wav")}).ok());
    EXPECT_FALSE(db.get_checkpoint_info("/s").has_value());
}

TEST(DatabaseLocation, PerUserDataFolderUnderHome) {
    test::TempEnv env;
    // With no data folder in the working folder, the choice falls to the user's own data folder.
    EXPECT_EQ(DatabaseManager::default_db_path(), env.home() / ".local/share/tessaloom/sound_library.db");
    testing::internal::CaptureStderr();
    DatabaseManager db = DatabaseManager::create_default();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(env.home() / ".local/share/tessaloom/sound_library.db"));
}

TEST(DatabaseLocation, XdgDataHomeWhenAbsolute) {
    test::TempEnv env;
    ::setenv("XDG_DATA_HOME", (env.root() / "xdg").c_str(), 1);
    EXPECT_EQ(DatabaseManager::default_db_path(), env.root() / "xdg/tessaloom/sound_library.db");
    ::setenv("XDG_DATA_HOME", "relative/xdg", 1);  // ignored, as the XDG rules say
    // The environment is read again on each call, so changing the variable within one test changes
    // the answer.
    EXPECT_EQ(DatabaseManager::default_db_path(), env.home() / ".local/share/tessaloom/sound_library.db");
}

TEST(DatabaseLocation, WorkingFolderWithoutHome) {
    test::TempEnv env;
    ::unsetenv("HOME");
    // The last resort, with neither a data folder nor HOME: a bare file name, relative to the
    // working folder.
    EXPECT_EQ(DatabaseManager::default_db_path(), std::filesystem::path("sound_library.db"));
    // The returned manager is dropped at once; the file it created must remain.
    DatabaseManager::create_default();
    EXPECT_TRUE(std::filesystem::exists(env.work() / "sound_library.db"));
}

}  // namespace
}  // namespace tessaloom
