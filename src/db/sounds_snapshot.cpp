// The shared sound list of get_all_sounds_shared and the file versions it is keyed by.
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

// One list per database file; an application has one library, tests make many small ones.
constexpr std::size_t max_kept_libraries = 4;

struct KeptList {
    FileVersion version;
    std::shared_ptr<const std::vector<SampleInfo>> sounds;
    std::uint64_t last_use = 0;
};

struct KeptLists {
    std::mutex mutex;
    std::map<std::string, KeptList> by_file;  // guarded by mutex
    std::uint64_t uses = 0;                   // guarded by mutex
};

KeptLists& kept_lists() {
    static KeptLists* lists = new KeptLists;  // never destroyed: workers may still use it at exit
    return *lists;
}

std::shared_ptr<const std::vector<SampleInfo>> find_kept(const std::string& file, const FileVersion& version) {
    KeptLists& lists = kept_lists();
    std::lock_guard lock(lists.mutex);
    const auto found = lists.by_file.find(file);
    if (found == lists.by_file.end() || !(found->second.version == version)) return nullptr;
    found->second.last_use = ++lists.uses;
    return found->second.sounds;
}

void keep(const std::string& file, const FileVersion& version, std::shared_ptr<const std::vector<SampleInfo>> sounds) {
    KeptLists& lists = kept_lists();
    std::lock_guard lock(lists.mutex);
    if (!lists.by_file.count(file) && lists.by_file.size() >= max_kept_libraries) {
        auto oldest = lists.by_file.begin();
        for (auto it = lists.by_file.begin(); it != lists.by_file.end(); ++it) {
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        }
        lists.by_file.erase(oldest);
    }
    lists.by_file[file] = KeptList{version, std::move(sounds), ++lists.uses};
}

}  // namespace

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
    KeptLists& lists = kept_lists();
    std::lock_guard lock(lists.mutex);
    const auto found = lists.by_file.find(db_path.string());
    if (found == lists.by_file.end() || !(found->second.version == before)) return;
    // A commit moves the counter by one; any other writer in between moves it further, and the
    // list is then read again.
    found->second.version.change_counter = before.change_counter + 1;
}

}  // namespace db_detail

Result<std::shared_ptr<const std::vector<SampleInfo>>> DatabaseManager::get_all_sounds_shared() const {
    using Shared = std::shared_ptr<const std::vector<SampleInfo>>;
    return db_detail::guarded<Result<Shared>>([&]() -> Result<Shared> {
        SQLite::Database db = db_detail::open_connection(db_path_);
        // One read transaction: the version and the rows belong to the same state of the file.
        db_detail::Transaction transaction(db);
        {
            SQLite::Statement probe(db, "SELECT COUNT(*) FROM sqlite_master");
            probe.executeStep();
        }
        const std::string file = db_path_.string();
        const auto version = db_detail::read_file_version(db, db_path_);
        if (version) {
            if (Shared kept = db_detail::find_kept(file, *version)) {
                transaction.commit();
                return kept;
            }
        }
        SQLite::Statement statement(db, std::string("SELECT ") + sound_columns_sql +
                                            " FROM sounds WHERE rating >= 0 ORDER BY id DESC LIMIT 50000");
        auto sounds = std::make_shared<std::vector<SampleInfo>>();
        bool complete = true;
        for (;;) {
            bool has_row = false;
            try {
                has_row = statement.executeStep();
            } catch (const std::exception&) {
                complete = false;  // the rows so far, as get_all_sounds gives them, but never kept
            }
            if (!has_row) break;
            if (auto info = sample_info_from_row(statement)) sounds->push_back(std::move(*info));
        }
        transaction.commit();
        Shared shared = std::move(sounds);
        if (version && complete) db_detail::keep(file, *version, shared);
        return shared;
    });
}

}  // namespace tessaloom
