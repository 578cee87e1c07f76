#pragma once
// The library database: one SQLite file with the sounds, the scanned folders and their scan
// checkpoints, the history of generated kits with the sounds each used, and rating events.
//
// The manager holds nothing but the file path. Every operation opens its own connection
// (read-write, created when missing, 5000 ms busy wait), runs prepared statements with bound
// parameters and closes the connection again; no PRAGMA is ever issued.
//
// Threads: any engine worker may call any operation at any time; the manager takes no lock of its
// own. Concurrent operations each hold their own connection and SQLite's file locking orders
// them. Operations of several statements run in one transaction, so a reader never sees half of
// one. No exception leaves these functions: a failure comes back as a Failure holding
// SQLite's message, or library_busy_message (db_result.h) when another connection kept the
// database locked through the whole busy wait; no listing or count then passes for an empty one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db_result.h"
#include "db/library_stats.h"
#include "sample_info.h"

namespace tessaloom {

// Where a folder's scan stands, as its scan-paths row records it.
struct CheckpointInfo {
    std::int64_t checkpoint_index = 0;
    std::int64_t total_files = 0;
    std::string checkpoint_last_file;
    std::string status;
};

class DatabaseManager {
public:
    // Uses the database file at `db_path` as it is; call create_tables() to prepare a new file.
    explicit DatabaseManager(std::filesystem::path db_path);

    // The application's database: "./data/sound_library.db" when an entry named data exists in
    // the working folder, else sound_library.db in the per-user data folder, else in the working
    // folder. Creates the file's folder, the tables and the migrated columns. Never fails: when
    // the file cannot be opened or its tables cannot be created it writes one line on standard
    // error and every later operation reports its own error.
    static DatabaseManager create_default();

    // The file create_default() chooses, without touching the disk.
    static std::filesystem::path default_db_path();

    const std::filesystem::path& db_path() const { return db_path_; }

    // Creates the five tables when missing, then adds the migrated columns one by one; a
    // migration whose column already exists fails and is passed over. Returns the failure to
    // open the file or to create the tables.
    DbStatus create_tables() const;

    // Empties all five tables in one transaction. Row ids continue after the highest ever given.
    DbStatus wipe() const;

    // ---- Sounds ----

    // Stores the records in one transaction, all or nothing: a new path gets a new row, a known
    // path keeps its id, rating and creation time and takes every other stored field from the
    // record. Returns the number of records.
    Result<std::size_t> upsert_sounds(const std::vector<SampleInfo>& records) const;
    // Every sound rated 0 or more, most recently inserted first, at most 50,000. Unreadable rows
    // are left out; a failure part-way gives the rows read so far, except a busy database, which
    // is an error.
    Result<std::vector<SampleInfo>> get_all_sounds() const;
    // The version of the sounds as this process knows them: the same number while nothing has
    // written to the file since, a new one after any committed write (the file's change
    // counter moves with every commit), except that a kit-history record made through this
    // manager, which touches no sound, keeps the number. None for a database in WAL mode (whose
    // counter does not move); a failure to open the file is an error.
    Result<std::optional<std::uint64_t>> sounds_version() const;
    // get_all_sounds and the version it was read at (none when the listing failed part-way or
    // the file has no version), in one read transaction. With `without_tags_and_folder` the tags
    // and the folder are not read (both left absent): the automatic kit reads neither, and they
    // are most of a record's text. The rows listed are the same either way.
    struct VersionedSounds {
        std::optional<std::uint64_t> version;
        std::vector<SampleInfo> sounds;
    };
    enum class SoundFields { all, without_tags_and_folder };
    Result<VersionedSounds> get_all_sounds_versioned(SoundFields fields = SoundFields::all) const;
    // Every sound whatever its rating, banished ones included, most recently inserted first, at
    // most 50,000: the notes vault's ledger lists banished sounds too.
    Result<std::vector<SampleInfo>> get_every_sound() const;
    // Sets the sound's rating and appends a rating event, in one transaction. A path that is not
    // in the library changes nothing and is not a failure.
    DbStatus rate_sound(const std::string& filepath, std::int32_t rating, const std::string& vibe) const;
    DbStatus remove_sound(const std::string& filepath) const;
    // Forgets a scanned folder and the sounds stored inside it (the folder text followed by "/",
    // taken literally: a neighbouring "Drums 2" stays when "Drums" goes), in one transaction. An
    // empty or blank path removes nothing.
    DbStatus remove_path(const std::string& folder) const;
    // The highest-rated sound of exactly this category whose path is not excluded (ties broken at
    // random), or none; every failure also gives none, except a busy database, which is
    // library_busy_message.
    Result<std::optional<SampleInfo>> get_alternative_sound(const std::string& category,
                                                            const std::vector<std::string>& excluded_paths) const;
    // The sounds of one folder (inside it as remove_path counts it, or stored with exactly this
    // folder_path), whatever their rating, by file name, at most `limit`.
    Result<std::vector<SampleInfo>> get_sounds_by_folder(const std::string& folder, std::uint64_t limit) const;

    // ---- Kit history ----

    // Records a kit and links the given paths that are in the library, in one transaction.
    // Returns the new kit id.
    Result<std::int64_t> record_kit_usage(const std::string& kit_name, const std::string& vibe,
                                            const std::vector<std::string>& sample_paths) const;
    // How many kits used each sound (sounds no kit used are absent).
    Result<std::unordered_map<std::string, std::uint64_t>> get_sound_usage_counts() const;
    // The paths used by the `kit_count` most recent kits; a negative count means every kit.
    Result<std::unordered_set<std::string>> get_recently_used_filepaths(std::int64_t kit_count) const;
    // The library sounds a kit of the history used, in the order its links were recorded (pad
    // order for generated kits), at most `limit`.
    Result<std::vector<SampleInfo>> get_kit_sounds(std::int64_t kit_id, std::uint64_t limit) const;
    // Deletes every kit and every kit link, in one transaction.
    DbStatus clear_history() const;

    // ---- Scanned folders ----

    Result<std::vector<std::string>> get_scan_paths() const;
    // Creates or replaces the folder's checkpoint: files processed (also the files-found count),
    // total audio files, last file stored, status ("in_progress" or "complete").
    DbStatus update_checkpoint(const std::string& folder, std::int64_t processed, std::int64_t total,
                               const std::string& last_file, const std::string& status) const;
    // Stores a scanned batch and the folder's checkpoint after it in one transaction, so a
    // recorded checkpoint never counts records that were not stored, even across a crash.
    DbStatus store_scan_batch(const std::vector<SampleInfo>& records, const std::string& folder,
                              std::int64_t processed, std::int64_t total, const std::string& last_file,
                              const std::string& status) const;
    // None when the folder has no row, the row cannot be read, or the database fails.
    std::optional<CheckpointInfo> get_checkpoint_info(const std::string& folder) const;
    // The library figures. Degrades figure by figure (a failed count is 0, a failed list empty);
    // the only errors are the failure to open the database and a database that stays busy
    // (library_busy_message: zeros would read as an empty library).
    Result<LibraryStats> get_library_stats() const;

private:
    std::filesystem::path db_path_;
};

}  // namespace tessaloom
