#pragma once
// Where a kit request's candidate sounds come from: the library, a list the page scanned
// already, or scans of named folders. Each route has its own order of sources and fallbacks;
// the library is always read without the sounds whose files are gone (an unplugged drive), so
// no kit is built from, or swapped to, a file that cannot be played or copied.
//
// Threads: any engine worker; the database opens its own connection per call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "sample_info.h"

namespace tessaloom::kit_generation {

// The request fields that name the sources.
struct SampleSources {
    bool use_library = false;
    const std::optional<std::vector<SampleInfo>>* pre_scanned_samples = nullptr;
    const std::optional<std::vector<std::string>>* folder_paths = nullptr;
};

// The records whose file still exists, in their order.
std::vector<SampleInfo> drop_missing_files(std::vector<SampleInfo> samples);

// The library's sounds on disk; a database failure (or no database) gives an empty list, except
// a busy database, which is library_busy_message (an empty list would pass for an empty library).
Result<std::vector<SampleInfo>> library_sounds_on_disk(const DatabaseManager* database);

// The existence of the library's files is checked folder by folder and kept per library with
// the sounds version it was checked for (DatabaseManager::sounds_version): a folder whose
// identity, modification and change times are those of the last check, taken long enough after
// its last change that a change in the same clock tick cannot hide, and that held no symbolic
// links, still holds exactly the files it held then, so its files are not looked up again; every
// other folder's files are. The results are those of looking up every file.

// The listed sounds whose file exists, in their order; `version` is the version they were read
// at (none: no folder is trusted).
std::vector<SampleInfo> keep_files_on_disk(const DatabaseManager& database, std::optional<std::uint64_t> version,
                                           std::vector<SampleInfo> listed);

// True when the files of the library's sounds at `version` were checked before and no file has
// come or gone since.
bool library_files_unchanged(const DatabaseManager& database, std::uint64_t version);

// Forgets every check kept so far (the next call looks up every file again).
void forget_library_presence();

// Every folder scanned in the given order and the results appended (overlaps are kept).
std::vector<SampleInfo> scan_folders(const std::vector<std::string>& folders);

// Kit generation: the library when `use_library` is true; else the pre-scanned list when present
// (even empty); else the folder scans; else nothing.
std::vector<SampleInfo> gather_generation_samples(const DatabaseManager* database, const SampleSources& sources);

// Pad and quadrant swaps: as for generation, then the whole library when that gave nothing; a
// busy library is library_busy_message.
Result<std::vector<SampleInfo>> gather_swap_pool(const DatabaseManager* database, const SampleSources& sources);

// Agent curation: the library when asked for and not empty; else the pre-scanned list when
// present; else the folder scans; else nothing (no fallback to the library). A library asked
// for that is busy is library_busy_message: it is not an empty one to fall back from.
Result<std::vector<SampleInfo>> gather_curation_pool(const DatabaseManager* database, const SampleSources& sources);

}  // namespace tessaloom::kit_generation
