// Scanned folders, their checkpoints, and the library figures computed from all tables.
#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "db/database_manager.h"
#include "db/sqlite_support.h"

namespace tessaloom {

namespace {

// A count that the figures can do without: 0 when the statement fails.
std::int64_t count_or_zero(SQLite::Database& db, const std::string& sql) {
    // A COUNT query gives one row even on an empty table, so 0 comes from an empty table, an
    // unreadable value or a failed statement such as one on a missing table.
    try {
        SQLite::Statement statement(db, sql);
        if (!statement.executeStep()) return 0;
        return db_detail::read_int64(statement.getColumn(0)).value_or(0);
    } catch (const std::exception& error) {
        // The rethrow leaves get_library_stats as well, so a lock ends the whole call instead of
        // showing up as one zero among real figures.
        if (db_detail::is_busy(error)) throw;  // a busy library is not an empty one
        return 0;
    }
}

// The error_code overload reports a failed lookup through error instead of throwing, and such a
// path counts as not existing. An empty path is answered without asking the file system.
bool path_exists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

}  // namespace

// Folders come in the order of their ids. A later checkpoint updates the row in place and leaves
// its id alone, so rescanning a folder does not move it in this list.
Result<std::vector<std::string>> DatabaseManager::get_scan_paths() const {
    using Paths = std::vector<std::string>;
    return db_detail::guarded<Result<Paths>>([&]() -> Result<Paths> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        SQLite::Statement statement(db, "SELECT path FROM scan_paths ORDER BY id");
        Paths paths;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            // A row whose path cannot be read is left out and the remaining folders are still
            // returned.
            if (auto path = db_detail::read_text(row.getColumn(0))) paths.push_back(std::move(*path));
        });
        return paths;
    });
}

namespace db_detail {

// Parameter ?2 is bound once and fills both files_found and checkpoint_index: a checkpoint at 150
// of 400 files stores 150, 400 and 150. The conflict clause relies on path being unique in
// scan_paths, and excluded names the values the insert would have written. ScanStore prepares this
// same text.
const char* const checkpoint_sql = R"sql(
INSERT INTO scan_paths (path, files_found, total_files, checkpoint_index, checkpoint_last_file, status,
                        last_scanned_at)
VALUES (?1, ?2, ?3, ?2, ?4, ?5, CURRENT_TIMESTAMP)
ON CONFLICT(path) DO UPDATE SET
    files_found = excluded.files_found,
    total_files = excluded.total_files,
    checkpoint_index = excluded.checkpoint_index,
    checkpoint_last_file = excluded.checkpoint_last_file,
    status = excluded.status,
    last_scanned_at = CURRENT_TIMESTAMP
)sql";

// For a single write: the statement is prepared here and finalized on return, so it is no longer
// active when store_scan_batch commits.
void write_checkpoint(SQLite::Database& db, const std::string& folder, std::int64_t processed, std::int64_t total,
                      const std::string& last_file, const std::string& status) {
    SQLite::Statement statement(db, checkpoint_sql);
    write_checkpoint(statement, folder, processed, total, last_file, status);
}

void write_checkpoint(SQLite::Statement& statement, const std::string& folder, std::int64_t processed,
                      std::int64_t total, const std::string& last_file, const std::string& status) {
    // SQLite refuses to bind a statement that has been stepped and not reset, so a statement
    // reused from the previous batch is reset before the five values are bound.
    statement.reset();
    statement.clearBindings();
    statement.bind(1, folder);
    statement.bind(2, processed);
    statement.bind(3, total);
    statement.bind(4, last_file);
    statement.bind(5, status);
    statement.exec();
}

}  // namespace db_detail

// There is no explicit transaction: SQLite commits the single upsert by itself.
DbStatus DatabaseManager::update_checkpoint(const std::string& folder, std::int64_t processed, std::int64_t total,
                                            const std::string& last_file, const std::string& status) const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::write_checkpoint(db, folder, processed, total, last_file, status);
        return DbDone{};
    });
}

// Opens a connection and prepares its statements on every call; ScanStore::store_batch does the
// same work on a connection it keeps.
DbStatus DatabaseManager::store_scan_batch(const std::vector<SampleInfo>& records, const std::string& folder,
                                           std::int64_t processed, std::int64_t total, const std::string& last_file,
                                           const std::string& status) const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        db_detail::write_sounds(db, records);
        db_detail::write_checkpoint(db, folder, processed, total, last_file, status);
        // An exception from either write skips this line, and closing the connection discards what
        // was not committed. The checkpoint therefore cannot move past sounds that were not
        // stored.
        transaction.commit();
        return DbDone{};
    });
}

// No row, an unreadable column and a database failure all give an empty result.
// resume_library_scan then keeps its default start options and scans from the beginning.
std::optional<CheckpointInfo> DatabaseManager::get_checkpoint_info(const std::string& folder) const {
    try {
        SQLite::Database db = db_detail::open_connection(db_path_);
        SQLite::Statement statement(
            db,
            "SELECT checkpoint_index, total_files, checkpoint_last_file, status FROM scan_paths WHERE path = ?1");
        statement.bind(1, folder);
        if (!statement.executeStep()) return std::nullopt;
        auto index = db_detail::read_int64(statement.getColumn(0));
        auto total = db_detail::read_int64(statement.getColumn(1));
        auto last_file = db_detail::read_text(statement.getColumn(2));
        auto status = db_detail::read_text(statement.getColumn(3));
        // The four values are used together, so one that cannot be read discards the whole
        // checkpoint instead of returning a partly filled one.
        if (!index || !total || !last_file || !status) return std::nullopt;
        return CheckpointInfo{*index, *total, std::move(*last_file), std::move(*status)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The parts are filled one after another on one connection, each with its own fallback: a failure
// other than a busy database costs only that part, while a busy database fails the call.
Result<LibraryStats> DatabaseManager::get_library_stats() const {
    return db_detail::guarded<Result<LibraryStats>>([&]() -> Result<LibraryStats> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        LibraryStats stats;

        stats.total_sounds = count_or_zero(db, "SELECT COUNT(*) FROM sounds");
        stats.kits_generated = count_or_zero(db, "SELECT COUNT(*) FROM kit_history");

        // The scanned folders, latest checkpoint first.
        std::vector<db_detail::FolderRange> ranges;
        try {
            // The stored date-and-time text runs from year down to second, so ordering it as text
            // orders it by time.
            SQLite::Statement folders(db,
                                      "SELECT path, files_found, last_scanned_at, total_files, checkpoint_index, "
                                      "checkpoint_last_file, status FROM scan_paths ORDER BY last_scanned_at DESC");
            db_detail::for_each_row(folders, [&](const SQLite::Statement& row) {
                auto path = db_detail::read_text(row.getColumn(0));
                auto files_found = db_detail::read_int64(row.getColumn(1));
                auto last_scanned_at = db_detail::read_text(row.getColumn(2));
                // Returning before anything is appended keeps scan_paths, offline_paths and ranges
                // consistent when a row is dropped.
                if (!path || !files_found || !last_scanned_at) return;
                ScanPathItem item;
                item.path = std::move(*path);
                item.files_found = *files_found;
                item.last_scanned_at = std::move(*last_scanned_at);
                // Missing progress values read as a finished scan: a row with files_found 120 and
                // NULL in the other columns shows 120 of 120, no last file and "complete".
                item.total_files = db_detail::read_int64(row.getColumn(3)).value_or(*files_found);
                item.checkpoint_index = db_detail::read_int64(row.getColumn(4)).value_or(*files_found);
                item.checkpoint_last_file = db_detail::read_text(row.getColumn(5)).value_or("");
                item.status = db_detail::read_text(row.getColumn(6)).value_or("complete");
                item.online = path_exists(item.path);
                if (!item.online) stats.offline_paths.push_back(item.path);
                // Appended in step with scan_paths, so ranges[i] always belongs to scan_paths[i];
                // the pass over the sounds depends on that. It must come before the next line,
                // which moves the item away.
                ranges.push_back(db_detail::folder_range(item.path));
                stats.scan_paths.push_back(std::move(item));
            });
        } catch (const std::exception& error) {
            if (db_detail::is_busy(error)) throw;
            // The listing may have failed after some rows. All three lists are emptied together,
            // since a leftover range would index a scan_paths entry that is gone.
            stats.scan_paths.clear();
            stats.offline_paths.clear();
            ranges.clear();
        }

        // One pass over the sounds gives the category figures and every folder's tallies at once:
        // per-folder statements would each walk the folder's rows again, which grows with folders
        // times sounds. A sound is a folder's when its path is the folder or lies inside it, by the
        // same literal test as removal and the folder listing.
        try {
            SQLite::Statement sounds(db, "SELECT filepath, note, category_heuristic FROM sounds");
            db_detail::for_each_row(sounds, [&](const SQLite::Statement& row) {
                const SQLite::Column category_column = row.getColumn(2);
                const auto category = db_detail::read_text(category_column);
                // NULL counts as "Other" in the library's categories but in no folder's
                // category_counts. A category that is present but unreadable is counted in
                // neither, so the categories can add up to less than total_sounds.
                if (category_column.isNull()) {
                    stats.categories["Other"] += 1;
                } else if (category) {
                    stats.categories[*category] += 1;
                }
                // With no folders there is nothing left to tally for this sound, and its path and
                // note need not be read.
                if (ranges.empty()) return;
                const auto filepath = db_detail::read_text(row.getColumn(0));
                if (!filepath) return;
                const auto note = db_detail::read_text(row.getColumn(1));
                // The loop does not stop at the first match because scanned folders can be nested:
                // with /a and /a/b both listed, /a/b/kick.wav adds to the tallies of each.
                for (std::size_t i = 0; i < ranges.size(); ++i) {
                    if (!db_detail::in_folder(*filepath, ranges[i])) continue;
                    ScanPathItem& item = stats.scan_paths[i];
                    if (!item.online) stats.offline_sound_count += 1;
                    if (note && !note->empty()) item.key_distribution[*note] += 1;
                    if (category) item.category_counts[*category] += 1;
                }
            });
        } catch (const std::exception& error) {
            // Tallies made before the failure are kept, unlike the folder list above.
            if (db_detail::is_busy(error)) throw;
        }

        try {
            // The highest ids stand for the newest kits. The limit applies before unreadable rows
            // are dropped, so fewer than five items can result even when more kits exist.
            SQLite::Statement kits(db,
                                   "SELECT id, kit_name, vibe, created_at FROM kit_history ORDER BY id DESC LIMIT 5");
            db_detail::for_each_row(kits, [&](const SQLite::Statement& row) {
                auto id = db_detail::read_int64(row.getColumn(0));
                auto kit_name = db_detail::read_text(row.getColumn(1));
                auto vibe = db_detail::read_text(row.getColumn(2));
                auto created_at = db_detail::read_text(row.getColumn(3));
                if (!id || !kit_name || !vibe || !created_at) return;
                stats.recent_kits.push_back(
                    RecentKitItem{*id, std::move(*kit_name), std::move(*vibe), std::move(*created_at)});
            });
        } catch (const std::exception& error) {
            if (db_detail::is_busy(error)) throw;
        }

        // A sound is counted once however many of the three kits hold it: 24 placements of which 4
        // are repeats give 20.
        stats.recently_used_count = count_or_zero(
            db,
            "SELECT COUNT(DISTINCT sound_id) FROM kit_sounds WHERE kit_id IN "
            "(SELECT id FROM kit_history ORDER BY id DESC LIMIT 3)");
        // If the total fell back to 0 while 12 sounds were recently used, the difference would be
        // -12 and the result is 0. The explicit template argument is needed because the literal 0
        // is an int.
        stats.fresh_count = std::max<std::int64_t>(0, stats.total_sounds - stats.recently_used_count);
        return stats;
    });
}

}  // namespace tessaloom
