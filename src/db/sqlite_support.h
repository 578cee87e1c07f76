#pragma once
// Connection and column helpers shared by the db module's source files. Not for other modules:
// they throw SQLite::Exception, which the DatabaseManager operations turn into Failure.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/db_result.h"
#include "sample_info.h"

namespace tessaloom::db_detail {

// Opens the file read-write (created when missing) with URI names allowed, no per-connection
// mutex, extended result codes and a 5000 ms busy wait (SQLite's busy handler, set through its C
// API: while another connection holds a lock, each statement retries for up to that long).
// Throws on failure.
SQLite::Database open_connection(const std::filesystem::path& db_path);

// Whether `error` is SQLite's SQLITE_BUSY or SQLITE_LOCKED: the database stayed locked through
// the busy wait. Reads that otherwise degrade quietly (a count of 0, the rows so far) rethrow
// these, since an empty answer would then describe a library nobody looked at.
bool is_busy(const std::exception& error);

// The Failure for an exception: library_busy_message for a busy database, else its message.
Failure failure_of(const std::exception& error);

// Runs `body` and turns any exception into a Failure (failure_of).
template <typename Result, typename Body>
Result guarded(Body&& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        return failure_of(error);
    }
}

// A deferred transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(SQLite::Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();  // throws; the destructor then rolls back

private:
    SQLite::Database& database_;
    bool done_ = false;
};

// Steps through the rows, calling `on_row(statement)` for each; a failure while stepping ends the
// listing quietly with the rows seen so far (list-building reads never fail part-way), except a
// busy database, which is rethrown.
template <typename OnRow>
void for_each_row(SQLite::Statement& statement, OnRow&& on_row) {
    for (;;) {
        bool has_row = false;
        try {
            has_row = statement.executeStep();
        } catch (const std::exception& error) {
            if (is_busy(error)) throw;
            return;
        }
        if (!has_row) return;
        on_row(statement);
    }
}

// Column readers: none when the value is NULL or of a storage class the field cannot take.
std::optional<std::string> read_text(const SQLite::Column& column);  // TEXT holding valid UTF-8
std::optional<float> read_float(const SQLite::Column& column);       // INTEGER or REAL, narrowed
std::optional<std::int64_t> read_int64(const SQLite::Column& column);
std::optional<std::int32_t> read_int32(const SQLite::Column& column);
std::optional<std::uint32_t> read_uint32(const SQLite::Column& column);

// The texts that select the rows stored inside a folder: the folder itself as a file path, or any
// path that begins with the folder followed by "/". Compared as a half-open range on the
// filepath column, so "_" and "%" are plain characters, case counts, "Drums" does not take
// "Drums 2", and the column's unique index serves the lookup. An empty folder matches nothing by
// prefix.
struct FolderRange {
    std::string exact;  // bind as ?N:   filepath = ?N
    std::string low;    // bind as ?N+1: filepath >= ?N+1
    std::string high;   // bind as ?N+2: filepath < ?N+2
};
FolderRange folder_range(const std::string& folder);
// The SQL condition for a FolderRange bound at parameters first, first + 1 and first + 2.
std::string folder_condition(int first);
// The same test on a path in memory (SQLite compares text bytewise, as std::string does).
inline bool in_folder(const std::string& path, const FolderRange& range) {
    return path == range.exact || (path >= range.low && path < range.high);
}

// Statements shared by several operations; they run on the caller's connection (and so inside
// the caller's transaction) and throw on failure. The forms taking a statement reuse one the
// caller prepared from the matching SQL text, for a connection that writes many times.
extern const char* const upsert_sound_sql;
extern const char* const checkpoint_sql;
void write_sounds(SQLite::Database& db, const std::vector<SampleInfo>& records);
void write_sounds(SQLite::Statement& upsert, const std::vector<SampleInfo>& records);
void write_checkpoint(SQLite::Database& db, const std::string& folder, std::int64_t processed, std::int64_t total,
                      const std::string& last_file, const std::string& status);
void write_checkpoint(SQLite::Statement& statement, const std::string& folder, std::int64_t processed,
                      std::int64_t total, const std::string& last_file, const std::string& status);

}  // namespace tessaloom::db_detail
