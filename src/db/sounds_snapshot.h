#pragma once
// The version of a library database file that the sounds' version numbers follow. Only for the
// db module's source files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

namespace tessaloom::db_detail {

struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t change_counter = 0;
    bool operator==(const FileVersion&) const = default;
};

// The file's identity and change counter as the connection sees them. Call it only while the
// connection holds a lock on the file (inside a transaction that has read or written), so no
// other connection can commit meanwhile. None for a database in WAL mode, an empty file or any
// read failure.
std::optional<FileVersion> read_file_version(SQLite::Database& db, const std::filesystem::path& db_path);

// The number DatabaseManager::sounds_version gives the sounds of a file at `version`.
std::uint64_t version_number(const std::string& file, const FileVersion& version);

// A write of this process committed exactly one transaction after `before` without touching the
// sounds: the number given at `before` stands for the next counter too.
void note_write_outside_sounds(const std::filesystem::path& db_path, const FileVersion& before);

}  // namespace tessaloom::db_detail
