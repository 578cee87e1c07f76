#include "db/database_manager.h"

#include <array>
#include <cstdio>
#include <system_error>
#include <utility>

#include "db/sqlite_support.h"
#include "platform/folders.h"

namespace tessaloom {

namespace {

// The five tables as first created. Columns added later are the migrations below, so a file
// made by an older version gains them on the next start.
constexpr const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS sounds (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    filepath TEXT UNIQUE,
    filename TEXT,
    category_heuristic TEXT,
    perc_type TEXT,
    bpm INTEGER DEFAULT 120,
    note TEXT DEFAULT 'C',
    brightness REAL DEFAULT 2000.0,
    duration REAL DEFAULT 1.0,
    rating INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    last_scanned_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS scan_paths (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT UNIQUE,
    files_found INTEGER DEFAULT 0,
    last_scanned_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS kit_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kit_name TEXT,
    vibe TEXT,
    prompt_rating INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS kit_sounds (
    kit_id INTEGER,
    sound_id INTEGER,
    PRIMARY KEY (kit_id, sound_id)
);
CREATE TABLE IF NOT EXISTS style_ratings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sound_id INTEGER,
    vibe TEXT,
    rating INTEGER,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
)sql";

// There is no schema version: every start runs all twelve, and those already applied fail with
// SQLite's duplicate-column error, which is expected and passed over.
constexpr std::array<const char*, 12> migrations = {
    "ALTER TABLE sounds ADD COLUMN pitch_hz REAL DEFAULT 0.0",
    "ALTER TABLE sounds ADD COLUMN peak_db REAL DEFAULT -0.5",
    "ALTER TABLE sounds ADD COLUMN rms_db REAL DEFAULT -12.0",
    "ALTER TABLE sounds ADD COLUMN tags TEXT DEFAULT ''",
    "ALTER TABLE sounds ADD COLUMN sample_type TEXT DEFAULT 'one_shot'",
    "ALTER TABLE sounds ADD COLUMN folder_path TEXT DEFAULT ''",
    "ALTER TABLE scan_paths ADD COLUMN total_files INTEGER DEFAULT 0",
    "ALTER TABLE scan_paths ADD COLUMN checkpoint_index INTEGER DEFAULT 0",
    "ALTER TABLE scan_paths ADD COLUMN checkpoint_last_file TEXT DEFAULT ''",
    "ALTER TABLE scan_paths ADD COLUMN status TEXT DEFAULT 'complete'",
    "ALTER TABLE scan_paths ADD COLUMN key_distribution TEXT DEFAULT '{}'",
    "ALTER TABLE scan_paths ADD COLUMN category_counts TEXT DEFAULT '{}'",
};

constexpr const char* db_file_name = "sound_library.db";

}  // namespace

DatabaseManager::DatabaseManager(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}

std::filesystem::path DatabaseManager::default_db_path() {
    // A data entry beside the program wins, so a portable or development copy keeps its library
    // next to it. Any kind of entry counts, even a plain file (the database then fails to open).
    std::error_code error;
    const auto data_status = std::filesystem::status("data", error);
    if (!error && std::filesystem::exists(data_status)) return std::filesystem::path("./data") / db_file_name;
    if (auto folder = platform::user_data_dir()) return *folder / db_file_name;
    return std::filesystem::path(db_file_name);
}

DatabaseManager DatabaseManager::create_default() {
    DatabaseManager manager(default_db_path());
    const auto parent = manager.db_path().parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    if (const DbStatus created = manager.create_tables(); !created.ok()) {
        // Start anyway: every library operation then reports its own error. This line is the
        // only trace at start-up of why the library is empty.
        std::fprintf(stderr, "[Tessaloom] Library database unavailable at %s: %s\n",
                     manager.db_path().string().c_str(), created.error().c_str());
    }
    return manager;
}

DbStatus DatabaseManager::create_tables() const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db.exec(schema_sql);
        for (const char* migration : migrations) {
            try {
                db.exec(migration);
            } catch (const std::exception&) {
                // Normally the column exists already.
            }
        }
        return DbDone{};
    });
}

DbStatus DatabaseManager::wipe() const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        db.exec(
            "DELETE FROM sounds; DELETE FROM scan_paths; DELETE FROM kit_history; "
            "DELETE FROM kit_sounds; DELETE FROM style_ratings;");
        transaction.commit();
        return DbDone{};
    });
}

}  // namespace tessaloom
