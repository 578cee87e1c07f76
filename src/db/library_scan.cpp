#include "db/library_scan.h"

#include <exception>
#include <system_error>
#include <utility>

#include "db/scan_store.h"

namespace tessaloom {

namespace {

constexpr std::uint64_t default_batch_size = 50;

bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

// One pass over `folder` from `options`, storing each batch together with its checkpoint, keyed by the
// folder text, through one connection kept for the whole pass. On success the folder's row is
// written once more with the final status. The inspection threads work on the next batches while
// a batch commits, so the pass costs little more than its commits.
Result<LibraryScanOutcome> run_pass(const DatabaseManager& database, const std::string& folder,
                                    const audio_engine::CheckpointScanOptions& options) {
    std::string failure;
    ScanStore store(database);
    audio_engine::CheckpointScanOptions pass_options = options;
    // The routes report how many records the pass made, never the records themselves.
    pass_options.keep_records = false;
    const auto store_batch = [&](const std::vector<SampleInfo>& batch, std::uint64_t checkpoint_index,
                                 std::uint64_t total, const std::string& last_file) {
        // One commit per batch: it is the durable step (SQLite syncs the file on every commit).
        const DbStatus stored = store.store_batch(batch, folder, static_cast<std::int64_t>(checkpoint_index),
                                                  static_cast<std::int64_t>(total), last_file, "in_progress");
        if (!stored.ok()) failure = store_failure_prefix + stored.error();
        return stored.ok();
    };
    audio_engine::CheckpointScanResult pass;
    try {
        pass = audio_engine::scan_directory_with_checkpoint(folder, pass_options, store_batch);
    } catch (const std::exception& error) {
        // Inspection never fails on a file; this is memory or threads running out.
        return fail(std::string("Scan failed: ") + error.what());
    }
    if (pass.stopped) return fail(failure);

    LibraryScanOutcome outcome;
    outcome.newly_processed = pass.inspected;
    outcome.checkpoint_index = pass.checkpoint_index;
    outcome.total_files = pass.total;
    outcome.scan_status = pass.checkpoint_index < pass.total ? "in_progress" : "complete";
    if (auto recorded = store.update_checkpoint(folder, static_cast<std::int64_t>(pass.checkpoint_index),
                                                   static_cast<std::int64_t>(pass.total), pass.last_file,
                                                   outcome.scan_status);
        !recorded.ok()) {
        return fail(checkpoint_failure_prefix + recorded.error());
    }
    return outcome;
}

}  // namespace

Result<std::vector<SampleInfo>> scan_and_store(const DatabaseManager& database, const std::string& folder) {
    if (!path_exists(folder)) return fail("Path does not exist");
    std::vector<SampleInfo> records;
    try {
        records = audio_engine::scan_directory(folder);
    } catch (const std::exception& error) {
        return fail(std::string("Scan failed: ") + error.what());
    }
    if (auto stored = database.upsert_sounds(records); !stored.ok()) {
        return fail(store_failure_prefix + stored.error());
    }
    return records;
}

Result<LibraryScanOutcome> add_library_path(const DatabaseManager& database, const std::string& folder,
                                            const audio_engine::Inspector& inspect) {
    if (!path_exists(folder)) return fail("Folder does not exist: " + folder);
    audio_engine::CheckpointScanOptions options;
    options.batch_size = default_batch_size;
    options.inspect = inspect;
    return run_pass(database, folder, options);
}

Result<LibraryScanOutcome> resume_library_scan(const DatabaseManager& database, const std::string& folder,
                                               std::uint64_t batch_size, const audio_engine::Inspector& inspect) {
    if (!path_exists(folder)) return fail("Folder does not exist or is offline: " + folder);
    audio_engine::CheckpointScanOptions options;
    options.batch_size = batch_size;
    options.inspect = inspect;
    if (const auto checkpoint = database.get_checkpoint_info(folder)) {
        options.start_index = checkpoint->checkpoint_index > 0 ? static_cast<std::uint64_t>(checkpoint->checkpoint_index) : 0;
        options.resume_after = checkpoint->checkpoint_last_file;
    }
    return run_pass(database, folder, options);
}

Result<std::uint64_t> rescan_library(const DatabaseManager& database, const audio_engine::Inspector& inspect) {
    auto folders = database.get_scan_paths();
    if (!folders.ok()) return fail(folders.error());
    std::uint64_t total_found = 0;
    for (const std::string& folder : folders.value()) {
        // An unplugged drive is not an empty folder: leave its row and its sounds as they are.
        if (!path_exists(folder)) continue;
        audio_engine::CheckpointScanOptions options;
        options.batch_size = default_batch_size;
        options.inspect = inspect;
        auto pass = run_pass(database, folder, options);
        if (!pass.ok()) return fail(pass.error());
        total_found += pass.value().newly_processed;
    }
    return total_found;
}

}  // namespace tessaloom
