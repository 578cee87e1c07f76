#pragma once
// Scanning folders into the library database: each batch of records is stored together with the
// folder's checkpoint after it (one transaction), so a pass that stops part-way can be resumed
// from its last stored batch. A checkpoint never counts records that were not stored: a failed
// batch ends the pass with the last good checkpoint left in place, and the pass reports it.
//
// Threads: plain functions on the calling (request) thread; inspection may use a few threads of
// its own. Several passes may run at once; the database orders their writes.
#include <cstdint>
#include <string>
#include <vector>

#include "audio_engine/folder_scan.h"
#include "base/result.h"
#include "db/database_manager.h"
#include "records/sample_info.h"

namespace tessaloom {

struct LibraryScanOutcome {
    std::uint64_t newly_processed = 0;  // records inspected (and stored) in this pass
    std::uint64_t checkpoint_index = 0;
    std::uint64_t total_files = 0;
    std::string scan_status;            // written to the folder's row: "complete" or "in_progress"
};

// Failure texts are the reply's "detail" as it stands.
inline constexpr const char* store_failure_prefix = "Could not store the scanned sounds: ";
inline constexpr const char* checkpoint_failure_prefix = "Could not record the scan checkpoint: ";

// Inspects every audio file below `folder` (as given) and stores all records in one call; the
// folder is not registered. Failure: "Path does not exist", or the store failure.
Result<std::vector<SampleInfo>> scan_and_store(const DatabaseManager& database, const std::string& folder);

// Registers `folder` (already trimmed) and scans it from the start in batches of 50.
// Failure: "Folder does not exist: <folder>", or a store or checkpoint failure.
Result<LibraryScanOutcome> add_library_path(const DatabaseManager& database, const std::string& folder,
                                            const audio_engine::Inspector& inspect = {});

// Continues `folder`'s pass after the last file of its checkpoint (or at the stored index when
// that file is gone from the listing; from the start without a row).
// Failure: "Folder does not exist or is offline: <folder>", or a store or checkpoint failure.
Result<LibraryScanOutcome> resume_library_scan(const DatabaseManager& database, const std::string& folder,
                                               std::uint64_t batch_size, const audio_engine::Inspector& inspect = {});

// Scans every registered folder again from the start; folders that are offline are skipped and
// keep their rows and sounds. Returns the number of records inspected over all folders.
Result<std::uint64_t> rescan_library(const DatabaseManager& database, const audio_engine::Inspector& inspect = {});

}  // namespace tessaloom
