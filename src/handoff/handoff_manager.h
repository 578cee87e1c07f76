#pragma once
// The suite hand-off list, kept in the manifest file that this application shares with its
// sibling applications (~/.mpc_suite_handoff/handoff_manifest.json), and the suite list with
// its launcher.
//
// The in-memory list is a cache of the file: every operation first reloads the file and works on
// what it finds there, falling back to the last good list when the file does not read. Changes
// (send, accept, dismiss) write the whole list back through a temporary file in the hand-off
// folder renamed over the manifest, so a sibling never reads a torn file.
//
// A manifest that does not read (a sibling caught mid-write, a record we cannot read) is read
// once more after about 50 ms. If it still does not read, listings answer the last good list,
// and the next change first saves the file's bytes beside it as
// "handoff_manifest.json.unreadable-<milliseconds>", so the siblings' records are never lost.
//
// Threads: any engine worker calls any method. `mutex_` guards `handoffs_` and is held
// exclusively by every manifest operation from its reload to the end of its write or copy; no
// other lock is taken under it. The notification of the sibling enhancer runs on a detached
// thread of its own (30 s time-out) and touches nothing shared. detect_suites and launch_suite
// take no lock.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "handoff/handoff_records.h"

namespace tessaloom {

class HandoffManager {
public:
    // Creates the hand-off folder in the manifest's home folder (a failure is left for the
    // writes to report) and loads the manifest.
    HandoffManager();

    HandoffManager(const HandoffManager&) = delete;
    HandoffManager& operator=(const HandoffManager&) = delete;

    // Fills in a missing id, timestamp, status and file names, puts the record first (replacing
    // any with the same id), keeps the first 50 and writes the file. The stored record, or the
    // write's error text.
    Result<HandoffPayload> send(HandoffPayload handoff);
    // Marks the first record with `id` "accepted". The record as stored, or
    // "Handoff with id '<id>' not found", or the write's error text.
    Result<HandoffPayload> accept(const std::string& id);
    // Marks the first record with `id` "dismissed"; an unknown id changes nothing. The file is
    // written in either case. Fails with the write's error text.
    Result<Done> dismiss(const std::string& id);
    // The pending records for `target` (empty: every pending record), in list order.
    std::vector<HandoffPayload> get_pending(const std::string& target);
    std::vector<HandoffPayload> get_all();

    // The five applications of the suite with their state; never fails. Blocks for up to two
    // 150 ms port probes and one process search.
    std::vector<SuiteInfo> detect_suites() const;
    // Starts the application with id `suite_id` through the launcher table
    // (src/platform/launchers.h). The success message, or the failure message as error.
    Result<std::string> launch_suite(const std::string& suite_id) const;

    const std::filesystem::path& handoff_dir() const { return handoff_dir_; }
    const std::filesystem::path& manifest_path() const { return manifest_path_; }

private:
    // What one reading of the manifest found.
    struct Reading {
        enum class Kind { missing, loaded, unparsable, unreadable } kind = Kind::missing;
        std::vector<HandoffPayload> handoffs;  // loaded
        std::string bytes;                     // unparsable: the file as found
        std::string error;                     // unreadable: the system's text
    };
    Reading read_manifest() const;
    // Reload step of every operation (lock held): reads, retries once after a pause when the
    // file does not read, and replaces the list when it does. For a change it also secures an
    // unreadable file before it is overwritten; failing to do so fails this step and stops the change.
    Result<Done> load_manifest(bool for_change);
    // Write step (lock held): the whole list, staged in the hand-off folder and renamed over
    // the manifest with the old file's permission bits. Fails with the write's error text.
    Result<Done> save_manifest();
    std::string next_generated_id();

    std::filesystem::path handoff_dir_;
    std::filesystem::path manifest_path_;
    mutable std::shared_mutex mutex_;
    std::vector<HandoffPayload> handoffs_;  // guarded by mutex_
    std::atomic<std::uint64_t> last_generated_millisecond_{0};
};

}  // namespace tessaloom
