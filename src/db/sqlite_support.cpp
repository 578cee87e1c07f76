#include "db/sqlite_support.h"

#include <atomic>
#include <limits>
#include <stdexcept>

#include <sqlite3.h>

#include "unicode_text.h"

namespace tessaloom::db_detail {

namespace {
// Long enough for a scan's batch to commit while another request waits; short enough that a
// stuck writer turns into a visible error rather than a hung request.
constexpr int default_busy_wait_ms = 5000;
std::atomic<int> busy_wait_ms{default_busy_wait_ms};
}  // namespace

SQLite::Database open_connection(const std::filesystem::path& db_path) {
    const std::string& native = db_path.native();
    if (native.find('\0') != std::string::npos) {
        throw std::runtime_error("database path contains a NUL byte");
    }
    SQLite::Database database(native,
                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX);
    sqlite3_extended_result_codes(database.getHandle(), 1);
    // SQLite's own busy handler: it sleeps and retries, a little longer each time, until the
    // lock is free or the wait is used up.
    sqlite3_busy_timeout(database.getHandle(), busy_wait_ms.load(std::memory_order_relaxed));
    return database;
}

bool is_busy(const std::exception& error) {
    const auto* sqlite_error = dynamic_cast<const SQLite::Exception*>(&error);
    if (sqlite_error == nullptr) return false;
    const int primary = sqlite_error->getErrorCode() & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Failure failure_of(const std::exception& error) {
    if (is_busy(error)) return Failure{library_busy_message};
    return Failure{error.what()};
}

Transaction::Transaction(SQLite::Database& database) : database_(database) { database_.exec("BEGIN DEFERRED"); }

Transaction::~Transaction() {
    if (done_) return;
    try {
        database_.exec("ROLLBACK");
    } catch (const std::exception&) {
        // Nothing more to do: closing the connection drops the transaction as well.
    }
}

void Transaction::commit() {
    database_.exec("COMMIT");
    done_ = true;
}

std::optional<std::string> read_text(const SQLite::Column& column) {
    if (!column.isText()) return std::nullopt;
    std::string text = column.getString();
    if (!unicode::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<float> read_float(const SQLite::Column& column) {
    if (column.isInteger()) return static_cast<float>(column.getInt64());
    if (column.isFloat()) return static_cast<float>(column.getDouble());
    return std::nullopt;
}

std::optional<std::int64_t> read_int64(const SQLite::Column& column) {
    if (!column.isInteger()) return std::nullopt;
    return column.getInt64();
}

std::optional<std::int32_t> read_int32(const SQLite::Column& column) {
    const auto value = read_int64(column);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> read_uint32(const SQLite::Column& column) {
    const auto value = read_int64(column);
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

FolderRange folder_range(const std::string& folder) {
    if (folder.empty()) return FolderRange{folder, "", ""};
    std::string prefix = folder;
    if (prefix.back() != '/') prefix.push_back('/');
    // Every text that begins with prefix sorts at or after it and before the same text with its
    // final "/" raised to the next byte, "0".
    std::string high = prefix;
    high.back() = static_cast<char>('/' + 1);
    return FolderRange{folder, std::move(prefix), std::move(high)};
}

std::string folder_condition(int first) {
    const std::string a = std::to_string(first);
    const std::string b = std::to_string(first + 1);
    const std::string c = std::to_string(first + 2);
    return "(filepath = ?" + a + " OR (filepath >= ?" + b + " AND filepath < ?" + c + "))";
}

}  // namespace tessaloom::db_detail

namespace tessaloom {

void set_database_busy_wait_for_testing(std::chrono::milliseconds wait) {
    db_detail::busy_wait_ms.store(static_cast<int>(wait.count()), std::memory_order_relaxed);
}

}  // namespace tessaloom
