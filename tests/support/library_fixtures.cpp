/*
 * Builds sample records and database files for tests, and makes writes fail on purpose. Each SQL
 * helper opens its own short-lived connection, so it shares nothing with a DatabaseManager but the
 * database file. Writes are refused in two ways: triggers stored in the database abort changes to
 * one table, and ReadOnlyFile blocks the whole file for its own lifetime through permission bits
 * and, for root, an inode flag.
 */
#include "support/library_fixtures.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace tessaloom::test {

SampleInfo make_sample(const std::string& filepath, const std::string& category) {
    SampleInfo info;
    info.filepath = filepath;
    info.filename = std::filesystem::path(filepath).filename().string();
    info.category_heuristic = category;
    info.duration = 0.5f;
    info.sample_rate = 48000;
    info.channels = 1;
    info.bit_depth = 24;
    info.bpm = 120;
    info.note = "C";
    info.pitch_hz = 65.41f;
    info.brightness = 1500.0f;
    info.peak_db = -0.5f;
    info.rms_db = -12.0f;
    info.rating = 0;
    info.tags = std::vector<std::string>{"Role: " + category};
    info.sample_type = "one_shot";
    return info;
}

// Throws when the tables cannot be created, so a test never goes on with a half-prepared manager.
DatabaseManager make_database(const std::filesystem::path& path) {
    DatabaseManager manager(path);
    const DbStatus created = manager.create_tables();
    if (!created.ok()) throw std::runtime_error("cannot create test database: " + created.error());
    return manager;
}

void exec_sql(const std::filesystem::path& db_path, const std::string& sql) {
    SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// The read-only open makes a missing database an error instead of creating an empty one. A query
// without a row throws too, here and in query_int.
std::string query_text(const std::filesystem::path& db_path, const std::string& sql) {
    SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement statement(db, sql);
    if (!statement.executeStep()) throw std::runtime_error("no row for: " + sql);
    return statement.getColumn(0).getString();
}

long long query_int(const std::filesystem::path& db_path, const std::string& sql) {
    SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement statement(db, sql);
    if (!statement.executeStep()) throw std::runtime_error("no row for: " + sql);
    return statement.getColumn(0).getInt64();
}

namespace {
// The triggers are stored in the file, so they act on other connections too and stay until
// dropped. They fire per row: an UPDATE that matches no row still succeeds. A second call for the
// same table throws because the trigger names exist already, and message goes into an SQL literal,
// so it must hold no single quote.
void refuse_writes(const std::filesystem::path& db_path, const std::string& table, const std::string& message) {
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        exec_sql(db_path, "CREATE TRIGGER refuse_" + table + "_" + event + " BEFORE " + event + " ON " + table +
                              " BEGIN SELECT RAISE(ABORT, '" + message + "'); END;");
    }
}

bool set_immutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the one bit changes; the flags just read are written back with it, so the file
        // keeps its other attributes.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
}  // namespace

void refuse_sound_writes(const std::filesystem::path& db_path, const std::string& message) {
    refuse_writes(db_path, "sounds", message);
}

void refuse_scan_path_writes(const std::filesystem::path& db_path, const std::string& message) {
    refuse_writes(db_path, "scan_paths", message);
}

ReadOnlyFile::ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::permissions(path_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read,
                                 ignored);
    // Root passes the permission checks, so it needs the immutable flag. The flag comes after the
    // permission change because an immutable file refuses a new mode.
    if (::geteuid() == 0) immutable_ = set_immutable(path_, true);
    // Tries a real open for writing instead of trusting the steps above, whose errors are ignored.
    // Without O_TRUNC the attempt leaves the content alone.
    const int fd = ::open(path_.c_str(), O_WRONLY);
    active_ = fd < 0;
    if (fd >= 0) ::close(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
    // The flag has to go first, or the permission change would be refused. Owner access is then
    // added to the current bits; the mode from before construction is not recorded.
    if (immutable_) set_immutable(path_, false);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
}

}  // namespace tessaloom::test
