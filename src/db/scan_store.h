#pragma once
// The library database as one scan pass writes it: a single connection opened at the first write
// and kept until the pass ends, with its two statements prepared once. Every batch is still its
// own transaction (the batch's sounds and the folder's checkpoint after it commit together), so
// the durable steps and what a kill leaves behind are those of one connection per batch; only
// the cost of opening a connection and preparing its statements 200 times goes away.
//
// Threads: one pass, one thread. The connection holds no lock between transactions, so other
// requests read and write the library while a pass runs; SQLite's file locking orders them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "db/db_result.h"
#include "records/sample_info.h"

namespace tessaloom {

class ScanStore {
public:
    explicit ScanStore(const DatabaseManager& database);
    ~ScanStore();
    ScanStore(const ScanStore&) = delete;
    ScanStore& operator=(const ScanStore&) = delete;

    // As DatabaseManager::store_scan_batch: the records and the checkpoint in one transaction.
    DbStatus store_batch(const std::vector<SampleInfo>& records, const std::string& folder, std::int64_t processed,
                         std::int64_t total, const std::string& last_file, const std::string& status);
    // As DatabaseManager::update_checkpoint.
    DbStatus update_checkpoint(const std::string& folder, std::int64_t processed, std::int64_t total,
                               const std::string& last_file, const std::string& status);

private:
    struct Connection;
    // The open connection; made again after a failure to open, so a locked or missing file at the
    // start of a pass fails only the write that met it.
    Connection& connection();
    DbStatus after_failure_reopen(DbStatus status);

    std::filesystem::path db_path_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tessaloom
