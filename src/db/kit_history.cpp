// Kit history and usage: which kits were generated and which library sounds each one used.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "db/database_manager.h"
#include "db/sound_rows.h"
#include "db/sounds_snapshot.h"
#include "db/sqlite_support.h"

namespace tessaloom {

namespace {
// An inner join: a link whose sound row is gone matches nothing, so it drops out of the counts,
// the paths and the listings alike.
constexpr const char* sounds_of_kits_sql =
    "FROM sounds s JOIN kit_sounds ks ON s.id = ks.sound_id";

// The stored sound columns, each taken from the sounds table of a join.
std::string prefixed_sound_columns() {
    // Turns a list such as "id, filepath" into "s.id, s.filepath", keeping the order. It cuts at
    // every comma, so the list must hold plain column names; an expression with a comma inside
    // would be split in two.
    std::string columns;
    std::string_view all = sound_columns_sql;
    while (!all.empty()) {
        const auto comma = all.find(',');
        std::string_view column = all.substr(0, comma);
        while (!column.empty() && column.front() == ' ') column.remove_prefix(1);
        if (!columns.empty()) columns += ", ";
        columns += "s.";
        columns += column;
        // The last column has no comma after it. Without this exit npos + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        if (comma == std::string_view::npos) break;
        all.remove_prefix(comma + 1);
    }
    return columns;
}
}  // namespace

// Inserts the kit row first because the links need its id, then looks up and links each path. A
// failure outside the link loop leaves before the commit, so neither the kit nor its links are
// kept.
Result<std::int64_t> DatabaseManager::record_kit_usage(const std::string& kit_name, const std::string& vibe,
                                                         const std::vector<std::string>& sample_paths) const {
    return db_detail::guarded<Result<std::int64_t>>([&]() -> Result<std::int64_t> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        SQLite::Statement insert_kit(db, "INSERT INTO kit_history (kit_name, vibe) VALUES (?1, ?2)");
        insert_kit.bind(1, kit_name);
        insert_kit.bind(2, vibe);
        insert_kit.exec();
        // Read before any link is inserted: kit_sounds has row ids too, so a link insert would
        // replace this value.
        const std::int64_t kit_id = db.getLastInsertRowid();

        SQLite::Statement lookup(db, "SELECT id FROM sounds WHERE filepath = ?1");
        // The primary key is the pair of kit and sound, so a path listed twice in one kit gives a
        // single link, at its first place in the order.
        SQLite::Statement link(db, "INSERT OR IGNORE INTO kit_sounds (kit_id, sound_id) VALUES (?1, ?2)");
        for (const std::string& path : sample_paths) {
            // A path outside the library, or one whose lookup or link fails, is left out: the
            // kit itself is still recorded with the links that could be made.
            try {
                // A statement must be reset before it is bound again. SQLite's reset repeats the
                // error of a failed previous run; tryReset returns it instead of throwing, so one
                // bad path does not cost the next one too.
                lookup.tryReset();
                lookup.bind(1, path);
                if (!lookup.executeStep()) continue;
                const auto sound_id = db_detail::read_int64(lookup.getColumn(0));
                if (!sound_id) continue;
                link.tryReset();
                link.bind(1, kit_id);
                link.bind(2, *sound_id);
                link.exec();
            } catch (const std::exception&) {
                continue;
            }
        }
        // The inserts above hold the write lock, so this is the version the commit moves on from.
        const auto before = db_detail::read_file_version(db, db_path_);
        transaction.commit();
        // The commit moves the file's change counter although no sound changed; this note lets
        // sounds_version keep its number. It follows the commit, so a commit that throws is never
        // noted.
        if (before) db_detail::note_write_outside_sounds(db_path_, *before);
        return kit_id;
    });
}

Result<std::unordered_map<std::string, std::uint64_t>> DatabaseManager::get_sound_usage_counts() const {
    using Counts = std::unordered_map<std::string, std::uint64_t>;
    return db_detail::guarded<Result<Counts>>([&]() -> Result<Counts> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // Each pair of kit and sound is linked at most once, so the count of links is the number
        // of kits.
        SQLite::Statement statement(
            db, std::string("SELECT s.filepath, COUNT(ks.kit_id) ") + sounds_of_kits_sql + " GROUP BY s.id");
        Counts counts;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            auto path = db_detail::read_text(row.getColumn(0));
            auto count = db_detail::read_int64(row.getColumn(1));
            // The sign check guards the cast, since a negative count would turn into a huge
            // unsigned one.
            if (path && count && *count >= 0) counts[std::move(*path)] = static_cast<std::uint64_t>(*count);
        });
        return counts;
    });
}

Result<std::unordered_set<std::string>> DatabaseManager::get_recently_used_filepaths(std::int64_t kit_count) const {
    using Paths = std::unordered_set<std::string>;
    return db_detail::guarded<Result<Paths>>([&]() -> Result<Paths> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // Most recent means highest id, not creation time. With kits 4, 7 and 9 and a count of 2,
        // kits 9 and 7 are searched; a kit without links still takes up one of the places.
        SQLite::Statement statement(db, std::string("SELECT DISTINCT s.filepath ") + sounds_of_kits_sql +
                                            " WHERE ks.kit_id IN "
                                            "(SELECT id FROM kit_history ORDER BY id DESC LIMIT ?1)");
        // SQLite reads a negative LIMIT as no limit, which gives the every-kit case; 0 selects no
        // kit.
        statement.bind(1, kit_count);
        Paths paths;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            if (auto path = db_detail::read_text(row.getColumn(0))) paths.insert(std::move(*path));
        });
        return paths;
    });
}

// A kit id that has no links gives an empty list, not a failure.
Result<std::vector<SampleInfo>> DatabaseManager::get_kit_sounds(std::int64_t kit_id, std::uint64_t limit) const {
    using Result = Result<std::vector<SampleInfo>>;
    return db_detail::guarded<Result>([&]() -> Result {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // The links carry no position of their own; their row order is the order they were made.
        SQLite::Statement statement(db, std::string("SELECT ") + prefixed_sound_columns() + " " + sounds_of_kits_sql +
                                            " WHERE ks.kit_id = ?1 ORDER BY ks.rowid ASC LIMIT ?2");
        statement.bind(1, kit_id);
        // LIMIT is a signed 64-bit value, so a larger limit is capped rather than allowed to turn
        // negative.
        statement.bind(2, static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)));
        std::vector<SampleInfo> sounds;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            // The limit is applied by the query, so rows left out here are not made up for by
            // later ones.
            if (auto info = sample_info_from_row(row)) sounds.push_back(std::move(*info));
        });
        return sounds;
    });
}

// Both tables go together because get_sound_usage_counts reads the links without looking at
// kit_history: links left behind would still be counted.
DbStatus DatabaseManager::clear_history() const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        db.exec("DELETE FROM kit_history");
        db.exec("DELETE FROM kit_sounds");
        transaction.commit();
        return DbDone{};
    });
}

}  // namespace tessaloom
