// Sound records: storing SampleInfo records as sounds rows and reading them back.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "db/database_manager.h"
#include "db/sound_rows.h"
#include "db/sqlite_support.h"
#include "unicode_text.h"

namespace tessaloom {

namespace {

// A rescan refreshes what the file says about itself but keeps what the user and the history
// own: the row id (kit links point to it), the rating and the creation time. Never INSERT OR
// REPLACE, which deletes the row and so changes the id and drops the rating.
constexpr const char* upsert_sql = R"sql(
INSERT INTO sounds (filepath, filename, category_heuristic, perc_type, bpm, note, pitch_hz,
                    brightness, duration, peak_db, rms_db, rating, tags, sample_type, folder_path,
                    last_scanned_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, CURRENT_TIMESTAMP)
ON CONFLICT(filepath) DO UPDATE SET
    filename = excluded.filename,
    category_heuristic = excluded.category_heuristic,
    perc_type = excluded.perc_type,
    bpm = excluded.bpm,
    note = excluded.note,
    pitch_hz = excluded.pitch_hz,
    brightness = excluded.brightness,
    duration = excluded.duration,
    peak_db = excluded.peak_db,
    rms_db = excluded.rms_db,
    tags = excluded.tags,
    sample_type = excluded.sample_type,
    folder_path = excluded.folder_path,
    last_scanned_at = CURRENT_TIMESTAMP
)sql";

// An absent list and an empty list both become empty text, and tags_from_text reads that back as
// absent. {"kick", "dry"} becomes "kick, dry"; the space after the comma is only for reading,
// since it is trimmed off again.
std::string join_tags(const std::optional<std::vector<std::string>>& tags) {
    std::string joined;
    if (!tags) return joined;
    for (std::size_t i = 0; i < tags->size(); ++i) {
        if (i > 0) joined += ", ";
        joined += (*tags)[i];
    }
    return joined;
}

// The numbers here are the ?1 to ?15 of upsert_sql, so a column added or moved there must move
// here too. The rating at 12 only counts for a new row, because the conflict branch does not
// assign it.
void bind_sound(SQLite::Statement& statement, const SampleInfo& record) {
    statement.bind(1, record.filepath);
    statement.bind(2, record.filename);
    statement.bind(3, record.category_heuristic);
    if (record.perc_type) {
        statement.bind(4, *record.perc_type);
    } else {
        // Binding without a value stores NULL, which leading_columns_from_row accepts as "no type"
        // rather than as a damaged row.
        statement.bind(4);
    }
    statement.bind(5, record.bpm);
    statement.bind(6, record.note);
    // 32-bit floats are stored as their exact 64-bit widening, so they read back bit for bit.
    statement.bind(7, static_cast<double>(record.pitch_hz.value_or(0.0f)));
    statement.bind(8, static_cast<double>(record.brightness));
    statement.bind(9, static_cast<double>(record.duration));
    statement.bind(10, static_cast<double>(record.peak_db));
    statement.bind(11, static_cast<double>(record.rms_db));
    statement.bind(12, record.rating);
    statement.bind(13, join_tags(record.tags));
    // An absent type is stored as a real value, so it reads back as "one_shot" and not as none.
    statement.bind(14, record.sample_type.value_or("one_shot"));
    statement.bind(15, record.folder_path.value_or(""));
}

// The seven columns every sounds query starts with (filepath, filename, category_heuristic,
// perc_type, duration, bpm, note), plus the fixed format the library assumes. Empty when one of
// them is missing or unreadable.
std::optional<SampleInfo> leading_columns_from_row(const SQLite::Statement& row) {
    using namespace db_detail;
    SampleInfo info;
    auto filepath = read_text(row.getColumn(0));
    auto filename = read_text(row.getColumn(1));
    auto category = read_text(row.getColumn(2));
    // Kept as a raw column because read_text gives none both for NULL and for unreadable text.
    // Here NULL is allowed and bad text is not, so the two have to be told apart below.
    const SQLite::Column perc_type = row.getColumn(3);
    auto duration = read_float(row.getColumn(4));
    auto bpm = read_uint32(row.getColumn(5));
    auto note = read_text(row.getColumn(6));
    // One bad value rejects the whole row. A bpm of -1, or one held as REAL such as 120.5, fails
    // read_uint32, and the listing callers then leave that sound out.
    if (!filepath || !filename || !category || !duration || !bpm || !note) return std::nullopt;
    if (!perc_type.isNull()) {
        auto text = read_text(perc_type);
        if (!text) return std::nullopt;
        info.perc_type = std::move(*text);
    }
    info.filepath = std::move(*filepath);
    info.filename = std::move(*filename);
    info.category_heuristic = std::move(*category);
    info.duration = *duration;
    info.sample_rate = 44100;
    info.channels = 2;
    info.bit_depth = 16;
    info.bpm = *bpm;
    info.note = std::move(*note);
    return info;
}

}  // namespace

// Splits at commas, trims each piece and drops the blank ones: "kick, ,dry" gives {"kick", "dry"}.
// Empty text gives none, while text of nothing but commas and blanks gives a list that is present
// but empty.
std::optional<std::vector<std::string>> tags_from_text(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string> tags;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string_view trimmed = unicode::trim(piece);
        if (!trimmed.empty()) tags.emplace_back(trimmed);
        // The test comes after the piece is stored, so the text behind the last comma is kept. In
        // "kick,dry" the second pass starts at 5, finds no comma, adds "dry" and stops.
        if (comma == std::string::npos) break;
        // After a trailing comma, start equals the text's length. substr accepts that position and
        // yields an empty piece, which is dropped.
        start = comma + 1;
    }
    return tags;
}

// Reads by position, so a query feeding it must supply 15 columns in this order. Only the leading
// seven can reject the row; an unreadable value in a later column becomes none or a default.
std::optional<SampleInfo> sample_info_from_row(const SQLite::Statement& row) {
    using namespace db_detail;
    std::optional<SampleInfo> read = leading_columns_from_row(row);
    if (!read) return std::nullopt;
    // A reference into the optional that is returned, so filling info fills the result.
    SampleInfo& info = *read;
    // None only when the column holds no number. bind_sound stores a missing pitch as 0, so a row
    // written by it reads back as 0 and not as none.
    info.pitch_hz = read_float(row.getColumn(7));
    info.brightness = read_float(row.getColumn(8)).value_or(2000.0f);
    info.peak_db = read_float(row.getColumn(9)).value_or(-0.5f);
    info.rms_db = read_float(row.getColumn(10)).value_or(-12.0f);
    // NULL and values outside 32 bits both read as 0; a stored 3000000000 is one such value.
    info.rating = read_int32(row.getColumn(11)).value_or(0);
    if (auto tags = read_text(row.getColumn(12))) info.tags = tags_from_text(*tags);
    info.sample_type = read_text(row.getColumn(13));
    info.folder_path = read_text(row.getColumn(14));
    return read;
}

namespace db_detail {

// upsert_sql is local to this source file. This pointer lets other db sources prepare the same
// text for the write_sounds form that takes a statement.
const char* const upsert_sound_sql = upsert_sql;

// Prepares the statement once for the whole list. It opens no transaction: unless the caller has
// one, each record commits by itself and a failure leaves the earlier ones written.
void write_sounds(SQLite::Database& db, const std::vector<SampleInfo>& records) {
    SQLite::Statement statement(db, upsert_sql);
    write_sounds(statement, records);
}

void write_sounds(SQLite::Statement& statement, const std::vector<SampleInfo>& records) {
    for (const SampleInfo& record : records) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before bind_sound. It also lets a caller pass in a statement it has
        // already run.
        statement.reset();
        statement.clearBindings();
        bind_sound(statement, record);
        statement.exec();
    }
}

}  // namespace db_detail

// All records are stored or none. The count returned is that of the records given, not of rows:
// two records with one filepath count as 2 but leave one row, holding the later record's refreshed
// fields.
Result<std::size_t> DatabaseManager::upsert_sounds(const std::vector<SampleInfo>& records) const {
    return db_detail::guarded<Result<std::size_t>>([&]() -> Result<std::size_t> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // Declared after db, so it is destroyed first and can still roll back on the open
        // connection when a write throws before the commit.
        db_detail::Transaction transaction(db);
        db_detail::write_sounds(db, records);
        transaction.commit();
        return records.size();
    });
}

// Leaves out sounds with a negative rating, and also those with a NULL one, since NULL >= 0 is not
// true in SQL. The limit keeps the highest ids and counts rows before unreadable ones are dropped,
// so fewer sounds may come back.
Result<std::vector<SampleInfo>> DatabaseManager::get_all_sounds() const {
    using Result = Result<std::vector<SampleInfo>>;
    return db_detail::guarded<Result>([&]() -> Result {
        SQLite::Database db = db_detail::open_connection(db_path_);
        SQLite::Statement statement(db, std::string("SELECT ") + sound_columns_sql +
                                            " FROM sounds WHERE rating >= 0 ORDER BY id DESC LIMIT 50000");
        std::vector<SampleInfo> sounds;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            if (auto info = sample_info_from_row(row)) sounds.push_back(std::move(*info));
        });
        return sounds;
    });
}

// The same listing without the rating test, so negative and NULL ratings are included, the latter
// read as 0. The cap of 50000 rows still holds.
Result<std::vector<SampleInfo>> DatabaseManager::get_every_sound() const {
    using Result = Result<std::vector<SampleInfo>>;
    return db_detail::guarded<Result>([&]() -> Result {
        SQLite::Database db = db_detail::open_connection(db_path_);
        SQLite::Statement statement(db, std::string("SELECT ") + sound_columns_sql +
                                            " FROM sounds ORDER BY id DESC LIMIT 50000");
        std::vector<SampleInfo> sounds;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            if (auto info = sample_info_from_row(row)) sounds.push_back(std::move(*info));
        });
        return sounds;
    });
}

Result<std::vector<SampleInfo>> DatabaseManager::get_sounds_by_folder(const std::string& folder,
                                                                        std::uint64_t limit) const {
    using Result = Result<std::vector<SampleInfo>>;
    return db_detail::guarded<Result>([&]() -> Result {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // ?1 stands in two places, as a file path and as a folder_path, and one bind serves both.
        // The parentheses from folder_condition keep its AND apart from the OR added here.
        SQLite::Statement statement(db, std::string("SELECT ") + sound_columns_sql + " FROM sounds WHERE " +
                                            db_detail::folder_condition(1) +
                                            " OR folder_path = ?1 ORDER BY filename ASC LIMIT ?4");
        // For "/a/Drums" the range runs from "/a/Drums/" up to but not including "/a/Drums0". That
        // takes "/a/Drums/kick.wav" but not "/a/Drums 2/kick.wav", because a space sorts before
        // "/".
        const db_detail::FolderRange range = db_detail::folder_range(folder);
        statement.bind(1, range.exact);
        statement.bind(2, range.low);
        statement.bind(3, range.high);
        // SQLite reads a negative LIMIT as none, which is what a count this large means anyway.
        const auto max_limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        statement.bind(4, static_cast<std::int64_t>(limit > max_limit ? max_limit : limit));
        std::vector<SampleInfo> sounds;
        db_detail::for_each_row(statement, [&](const SQLite::Statement& row) {
            if (auto info = sample_info_from_row(row)) sounds.push_back(std::move(*info));
        });
        return sounds;
    });
}

// Sets the current rating and appends a row to style_ratings in one transaction, so neither is
// kept without the other. Rating a sound again overwrites the first and adds another row to the
// second.
DbStatus DatabaseManager::rate_sound(const std::string& filepath, std::int32_t rating,
                                     const std::string& vibe) const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        SQLite::Statement update(db, "UPDATE sounds SET rating = ?1 WHERE filepath = ?2");
        update.bind(1, rating);
        update.bind(2, filepath);
        update.exec();
        SQLite::Statement lookup(db, "SELECT id FROM sounds WHERE filepath = ?1");
        lookup.bind(1, filepath);
        // A path that is not in the library updates nothing and finds no id, so no event is
        // written and the call still reports success.
        if (lookup.executeStep()) {
            if (const auto sound_id = db_detail::read_int64(lookup.getColumn(0))) {
                SQLite::Statement event(db, "INSERT INTO style_ratings (sound_id, vibe, rating) VALUES (?1, ?2, ?3)");
                event.bind(1, *sound_id);
                event.bind(2, vibe);
                event.bind(3, rating);
                event.exec();
            }
        }
        transaction.commit();
        return DbDone{};
    });
}

// A single statement is atomic by itself, so no Transaction is needed. Removing an unknown path
// succeeds as well.
DbStatus DatabaseManager::remove_sound(const std::string& filepath) const {
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        SQLite::Statement statement(db, "DELETE FROM sounds WHERE filepath = ?1");
        statement.bind(1, filepath);
        statement.exec();
        return DbDone{};
    });
}

DbStatus DatabaseManager::remove_path(const std::string& folder) const {
    // An empty folder would otherwise reach every relative path, and a blank one is never a
    // folder the user scanned; both remove nothing.
    if (unicode::trim(folder).empty()) return DbDone{};
    return db_detail::guarded<DbStatus>([&]() -> DbStatus {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        // Matches the stored path text exactly, so a trailing "/" matters here. It makes no
        // difference to the prefix range used for the sounds below.
        SQLite::Statement remove_row(db, "DELETE FROM scan_paths WHERE path = ?1");
        remove_row.bind(1, folder);
        remove_row.exec();
        // Selects by filepath alone. A sound that get_sounds_by_folder finds only through its
        // folder_path stays.
        SQLite::Statement remove_sounds(db, "DELETE FROM sounds WHERE " + db_detail::folder_condition(1));
        const db_detail::FolderRange range = db_detail::folder_range(folder);
        remove_sounds.bind(1, range.exact);
        remove_sounds.bind(2, range.low);
        remove_sounds.bind(3, range.high);
        remove_sounds.exec();
        transaction.commit();
        return DbDone{};
    });
}

Result<std::optional<SampleInfo>> DatabaseManager::get_alternative_sound(
    const std::string& category, const std::vector<std::string>& excluded_paths) const {
    // Not run through guarded, which would turn every exception into a Failure. Here only a busy
    // database is one; other errors give the same empty answer as finding no sound.
    try {
        SQLite::Database db = db_detail::open_connection(db_path_);
        std::string sql =
            "SELECT filepath, filename, category_heuristic, perc_type, duration, bpm, note, brightness, rating "
            "FROM sounds WHERE category_heuristic = ?1";
        // A bare "?" takes the number after the highest one so far. With ?1 already used, two
        // excluded paths become ?2 and ?3, which is why they are bound at i + 2.
        for (std::size_t i = 0; i < excluded_paths.size(); ++i) sql += " AND filepath != ?";
        // Chance only decides between equal ratings: among 5, 5 and 3, one of the two 5s is
        // picked.
        sql += " ORDER BY rating DESC, RANDOM() LIMIT 1";
        SQLite::Statement statement(db, sql);
        statement.bind(1, category);
        for (std::size_t i = 0; i < excluded_paths.size(); ++i) {
            statement.bind(static_cast<int>(i) + 2, excluded_paths[i]);
        }
        if (!statement.executeStep()) return std::optional<SampleInfo>();
        using namespace db_detail;
        std::optional<SampleInfo> read = leading_columns_from_row(statement);
        auto brightness = read_float(statement.getColumn(7));
        auto rating = read_int32(statement.getColumn(8));
        // Stricter than sample_info_from_row, which puts defaults in place of an unreadable
        // brightness or rating. Only one row was fetched, so no other candidate is tried.
        if (!read || !brightness || !rating) return std::optional<SampleInfo>();
        SampleInfo& info = *read;
        info.brightness = *brightness;
        // The query does not select the levels, so they get the same values that
        // sample_info_from_row falls back to.
        info.peak_db = -0.5f;
        info.rms_db = -12.0f;
        info.rating = *rating;
        return read;
    } catch (const std::exception& error) {
        // A library nobody could read is not one without an alternative.
        if (db_detail::is_busy(error)) return db_detail::failure_of(error);
        return std::optional<SampleInfo>();
    }
}

}  // namespace tessaloom
