/*
 * Writes a scan pass's batches and checkpoints through one lazily opened SQLite connection. Both
 * write methods obtain it from connection(), run the shared db_detail writers on its prepared
 * statements, and hand their status to after_failure_reopen. A failed write drops the connection
 * there, so the following write opens and prepares a new one.
 */
#include "db/scan_store.h"

#include <optional>
#include <utility>

#include "db/sqlite_support.h"

namespace tessaloom {

struct ScanStore::Connection {
    explicit Connection(const std::filesystem::path& db_path)
        : db(db_detail::open_connection(db_path)),
          upsert(db, db_detail::upsert_sound_sql),
          checkpoint(db, db_detail::checkpoint_sql) {}

    // The database is declared before its statements: they are prepared on it during construction,
    // and reverse destruction finalizes them before it closes.
    SQLite::Database db;
    SQLite::Statement upsert;
    SQLite::Statement checkpoint;
};

ScanStore::ScanStore(const DatabaseManager& database) : db_path_(database.db_path()) {}

// Defined here, where Connection is complete, because unique_ptr needs the full type to delete it.
ScanStore::~ScanStore() = default;

ScanStore::Connection& ScanStore::connection() {
    // If opening throws, connection_ stays null and the next call tries again.
    if (!connection_) connection_ = std::make_unique<Connection>(db_path_);
    return *connection_;
}

DbStatus ScanStore::after_failure_reopen(DbStatus status) {
    // A statement that failed keeps its error until it is reset, and the reset reports it again;
    // the next write starts on a fresh connection instead.
    if (!status.ok()) connection_.reset();
    return status;
}

DbStatus ScanStore::store_batch(const std::vector<SampleInfo>& records, const std::string& folder,
                                std::int64_t processed, std::int64_t total, const std::string& last_file,
                                const std::string& status) {
    return after_failure_reopen(db_detail::guarded<DbStatus>([&]() -> DbStatus {
        // Obtained inside the guarded call, so a failure to open takes the same route as a failed
        // write.
        Connection& c = connection();
        db_detail::Transaction transaction(c.db);
        db_detail::write_sounds(c.upsert, records);
        db_detail::write_checkpoint(c.checkpoint, folder, processed, total, last_file, status);
        // A statement left mid-step would keep the read lock past the commit.
        c.upsert.reset();
        c.checkpoint.reset();
        transaction.commit();
        return DbDone{};
    }));
}

DbStatus ScanStore::update_checkpoint(const std::string& folder, std::int64_t processed, std::int64_t total,
                                      const std::string& last_file, const std::string& status) {
    return after_failure_reopen(db_detail::guarded<DbStatus>([&]() -> DbStatus {
        Connection& c = connection();
        db_detail::write_checkpoint(c.checkpoint, folder, processed, total, last_file, status);
        c.checkpoint.reset();
        return DbDone{};
    }));
}

}  // namespace tessaloom
