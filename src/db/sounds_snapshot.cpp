// The version numbers of the library's sounds, from the database file's change counter.
#include "db/sounds_snapshot.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "db/database_manager.h"
#include "db/sound_rows.h"
#include "db/sqlite_support.h"

namespace tessaloom {

namespace db_detail {

namespace {

// Offsets in the 100-byte header of an SQLite database file.
constexpr int header_size = 100;
constexpr int write_version_offset = 18;  // 2 in WAL mode
constexpr int read_version_offset = 19;
constexpr int change_counter_offset = 24;
constexpr unsigned char wal_mode = 2;

// The version number given to each file's current change counter. An application has one
// library; tests make many small ones.
constexpr std::size_t max_kept_files = 16;

struct KnownVersion {
    FileVersion file;
    std::uint64_t number = 0;
};

struct KnownVersions {
    std::mutex mutex;
    std::map<std::string, KnownVersion> by_file;  // guarded by mutex
    std::uint64_t last_number = 0;                // guarded by mutex
};

KnownVersions& known_versions() {
    static KnownVersions* versions = new KnownVersions;  // never destroyed: workers may use it at exit
    return *versions;
}

}  // namespace

std::uint64_t version_number(const std::string& file, const FileVersion& version) {
    KnownVersions& known = known_versions();
    std::lock_guard lock(known.mutex);
    auto found = known.by_file.find(file);
    if (found != known.by_file.end() && found->second.file == version) return found->second.number;
    if (found == known.by_file.end() && known.by_file.size() >= max_kept_files) known.by_file.erase(known.by_file.begin());
    KnownVersion& entry = known.by_file[file];
    entry.file = version;
    entry.number = ++known.last_number;
    return entry.number;
}

std::optional<FileVersion> read_file_version(SQLite::Database& db, const std::filesystem::path& db_path) {
    // Read through the connection's own file handle: opening and closing another descriptor on
    // the file would drop the process's locks on it.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        return std::nullopt;
    }
    unsigned char header[header_size] = {};
    if (file->pMethods->xRead(file, header, header_size, 0) != SQLITE_OK) return std::nullopt;
    if (header[write_version_offset] == wal_mode || header[read_version_offset] == wal_mode) return std::nullopt;
    struct stat info {};
    if (::stat(db_path.c_str(), &info) != 0) return std::nullopt;
    FileVersion version;
    version.device = static_cast<std::uint64_t>(info.st_dev);
    version.inode = static_cast<std::uint64_t>(info.st_ino);
    version.change_counter = (std::uint32_t{header[change_counter_offset]} << 24) |
                             (std::uint32_t{header[change_counter_offset + 1]} << 16) |
                             (std::uint32_t{header[change_counter_offset + 2]} << 8) |
                             std::uint32_t{header[change_counter_offset + 3]};
    return version;
}

void note_write_outside_sounds(const std::filesystem::path& db_path, const FileVersion& before) {
    KnownVersions& known = known_versions();
    std::lock_guard lock(known.mutex);
    const auto found = known.by_file.find(db_path.string());
    if (found == known.by_file.end() || !(found->second.file == before)) return;
    // A commit moves the counter by one; any other writer in between moves it further, and the
    // sounds then get a new number.
    found->second.file.change_counter = before.change_counter + 1;
}

}  // namespace db_detail

namespace {

// Starts a read on the connection, so the file stays as it is until the transaction ends.
void hold_read_lock(SQLite::Database& db) {
    SQLite::Statement probe(db, "SELECT COUNT(*) FROM sqlite_master");
    probe.executeStep();
}

}  // namespace

Result<std::optional<std::uint64_t>> DatabaseManager::sounds_version() const {
    using Version = std::optional<std::uint64_t>;
    return db_detail::guarded<Result<Version>>([&]() -> Result<Version> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        db_detail::Transaction transaction(db);
        hold_read_lock(db);
        const auto file = db_detail::read_file_version(db, db_path_);
        Version version;
        if (file) version = db_detail::version_number(db_path_.string(), *file);
        transaction.commit();
        return version;
    });
}

Result<DatabaseManager::VersionedSounds> DatabaseManager::get_all_sounds_versioned(SoundFields fields) const {
    return db_detail::guarded<Result<VersionedSounds>>([&]() -> Result<VersionedSounds> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // One read transaction: the version and the rows belong to the same state of the file.
        db_detail::Transaction transaction(db);
        hold_read_lock(db);
        const auto file = db_detail::read_file_version(db, db_path_);
        const char* columns =
            fields == SoundFields::all ? sound_columns_sql : sound_columns_without_tags_and_folder_sql;
        SQLite::Statement statement(db, std::string("SELECT ") + columns +
                                            " FROM sounds WHERE rating >= 0 ORDER BY id DESC LIMIT 50000");
        VersionedSounds read;
        bool complete = true;
        for (;;) {
            bool has_row = false;
            try {
                has_row = statement.executeStep();
            } catch (const std::exception& error) {
                if (db_detail::is_busy(error)) throw;  // as get_all_sounds: busy is no short list
                complete = false;  // the rows so far, as get_all_sounds gives them, without a version
            }
            if (!has_row) break;
            if (auto info = sample_info_from_row(statement)) read.sounds.push_back(std::move(*info));
        }
        transaction.commit();
        if (file && complete) read.version = db_detail::version_number(db_path_.string(), *file);
        return read;
    });
}

}  // namespace tessaloom
