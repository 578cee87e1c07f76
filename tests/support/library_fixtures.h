#pragma once
// Library fixtures shared by the db and library-route tests and the library benchmark: sample
// records, a prepared database file, and ways to make that file refuse writes.
// No GoogleTest dependency, so the benchmarks can link this file as well.
#include <filesystem>
#include <string>

#include "db/database_manager.h"
#include "records/sample_info.h"

namespace tessaloom::test {

// A record as inspection would make it, with the given path and category.
SampleInfo make_sample(const std::string& filepath, const std::string& category = "Kick");

// A database file at `path` with the tables and migrated columns created.
DatabaseManager make_database(const std::filesystem::path& path);

// Runs SQL on the file directly (fixtures and fault injection); throws on failure.
void exec_sql(const std::filesystem::path& db_path, const std::string& sql);
// The first column of the first row of a query, as text ("" for NULL); throws on failure.
std::string query_text(const std::filesystem::path& db_path, const std::string& sql);
long long query_int(const std::filesystem::path& db_path, const std::string& sql);

// Makes every write to the sounds table fail with SQLite's error "<message>", as a full disk or a
// damaged file would, whoever runs the tests (file permissions do not stop root).
void refuse_sound_writes(const std::filesystem::path& db_path, const std::string& message = "disk refused");
// Makes every write to the scan_paths table fail the same way.
void refuse_scan_path_writes(const std::filesystem::path& db_path, const std::string& message = "disk refused");

// Makes a file truly read-only for as long as the object lives: permission bits, and for root
// the immutable attribute where the file system allows it. active() tells whether a write
// attempt is now refused; when it is not, the test cannot be made on this machine.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool active() const { return active_; }

private:
    std::filesystem::path path_;
    bool immutable_ = false;
    bool active_ = false;
};

}  // namespace tessaloom::test
