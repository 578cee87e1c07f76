#pragma once
// Turning folders on disk into sample records: the audio-file walker shared by the library scans
// and by kit generation from named folders, and the checkpointed pass that hands records over
// in batches so a long scan can be stored as it goes and resumed later.
//
// Threads: plain functions, callable from any thread. One pass may inspect files on several
// threads of its own, but file order, batches, callbacks and results are exactly those of a
// one-thread pass: the batch callback always runs on the calling thread, in file order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/sample_info.h"

namespace tessaloom::audio_engine {

// True when the file name has an extension (text after its last dot; a name whose only dot is
// its first character has none) that lower-cases to wav, aif, aiff, mp3 or flac.
bool has_scannable_extension(const std::filesystem::path& path);

// The audio files at or below `folder` (taken as given; relative to the working folder), in file
// order: paths compared component by component, names byte by byte, so "a/x.wav" comes before
// "a b.wav". The starting point is followed when it is a link; links below it are listed when
// they lead to a file and never walked into. Entries that cannot be read (permission, vanished,
// broken link) are skipped and the walk goes on. A folder text naming one audio file lists it.
std::vector<std::filesystem::path> list_audio_files(const std::string& folder);

// Makes the record of one file; must be safe to call from several threads at once.
using Inspector = std::function<SampleInfo(const std::string& path)>;

// Every audio file below `folder`, inspected, with `folder_path` set to `folder` as given.
std::vector<SampleInfo> scan_directory(const std::string& folder);

struct CheckpointScanResult {
    std::vector<SampleInfo> records;    // inspected in this pass, in file order (see keep_records)
    std::uint64_t inspected = 0;        // records inspected in this pass, kept or not
    std::uint64_t checkpoint_index = 0; // files of the order accounted for after the last accepted batch
    std::uint64_t total = 0;            // audio files found
    std::string last_file;              // filepath of the last record of the last accepted batch
    bool stopped = false;               // the batch callback refused a batch and the pass ended there
};

// Called after each batch with the batch's records, the checkpoint index after it, the total and
// the batch's last filepath. Returning false ends the pass at once (the batch is not counted).
using BatchCallback = std::function<bool(const std::vector<SampleInfo>& batch, std::uint64_t checkpoint_index,
                                         std::uint64_t total, const std::string& last_file)>;

struct CheckpointScanOptions {
    std::uint64_t start_index = 0;  // files of the order to skip (clamped to the total)
    std::uint64_t batch_size = 50;  // 0 behaves as 1
    // When this path is in the current order, the pass starts just after it instead of at
    // start_index, so files removed or added ahead of a checkpoint neither skip unscanned files
    // nor repeat scanned ones.
    std::string resume_after;
    Inspector inspect;              // empty: inspect_audio_file
    // 0: chosen from the machine, starting with a few and adding threads while the inspection
    // falls behind the callbacks; n: n threads from the start; 1: inspect on the calling thread.
    unsigned threads = 0;
    // False: the pass keeps no records (the result's list stays empty, `inspected` counts them)
    // and lets go of each batch after its callback, away from the calling thread, whose time
    // belongs to the callbacks.
    bool keep_records = true;
};

CheckpointScanResult scan_directory_with_checkpoint(const std::string& folder, std::uint64_t start_index,
                                                    std::uint64_t batch_size, const BatchCallback& on_batch);
CheckpointScanResult scan_directory_with_checkpoint(const std::string& folder, const CheckpointScanOptions& options,
                                                    const BatchCallback& on_batch);

}  // namespace tessaloom::audio_engine
