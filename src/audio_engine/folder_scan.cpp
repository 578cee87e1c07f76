#include "audio_engine/folder_scan.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audio_engine/file_probe.h"
#include "unicode_text.h"

namespace tessaloom::audio_engine {

namespace fs = std::filesystem;

namespace {

// Inspection reads and analyses every file (the pitch search is the bulk of it); one thread per
// core keeps it ahead of the library's commits, which wait on the disk, not on the processor.
// The threads are the pass's own, never the request workers.
constexpr unsigned max_inspection_threads = 32;
constexpr int inspection_niceness = 10;

unsigned choose_threads(unsigned requested, std::size_t files) {
    unsigned threads = requested;
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, max_inspection_threads);
    if (files < threads) threads = static_cast<unsigned>(std::max<std::size_t>(files, 1));
    return threads;
}

// Inspects files[begin..] on worker threads and hands the records out strictly in file order.
// The caller takes index after index; a worker that runs ahead just parks its record in a slot.
class OrderedInspection {
public:
    OrderedInspection(const std::vector<fs::path>& files, std::size_t begin, const Inspector& inspect,
                      unsigned threads)
        : files_(files), inspect_(inspect), inline_(threads <= 1), slots_(files.size()), next_(begin) {
        if (inline_) return;
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }

    ~OrderedInspection() {
        stopping_.store(true);
        for (std::thread& worker : workers_) worker.join();
    }

    OrderedInspection(const OrderedInspection&) = delete;
    OrderedInspection& operator=(const OrderedInspection&) = delete;

    // The record of files[index]; rethrows what the inspection of that file threw.
    SampleInfo take(std::size_t index) {
        if (inline_) return inspect_(files_[index].string());
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].done; });
        Slot slot = std::move(slots_[index]);
        lock.unlock();
        if (slot.error) std::rethrow_exception(slot.error);
        return std::move(*slot.record);
    }

private:
    struct Slot {
        bool done = false;
        std::optional<SampleInfo> record;
        std::exception_ptr error;
    };

    void work() {
        // Below the thread that stores the batches: its commits wait on the disk, and with every
        // core busy inspecting, each wake-up after a sync would otherwise wait for a time slice.
        // Other requests of the engine keep their place ahead of a scan too.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), inspection_niceness);
        for (;;) {
            if (stopping_.load()) return;
            const std::size_t index = next_.fetch_add(1);
            if (index >= files_.size()) return;
            Slot slot;
            try {
                slot.record = inspect_(files_[index].string());
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.done = true;
            {
                std::lock_guard lock(mutex_);
                slots_[index] = std::move(slot);
            }
            ready_.notify_all();
        }
    }

    const std::vector<fs::path>& files_;
    const Inspector& inspect_;
    const bool inline_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Slot> slots_;  // guarded by mutex_
    std::atomic<std::size_t> next_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

const Inspector& default_inspector() {
    static const Inspector inspector = [](const std::string& path) { return inspect_audio_file(path); };
    return inspector;
}

}  // namespace

bool has_scannable_extension(const fs::path& path) {
    // path::extension() follows the same rule: ".wav" has none, "kick." has ".".
    const std::string extension = path.filename().extension().string();
    if (extension.size() < 2) return false;
    const std::string_view text = std::string_view(extension).substr(1);
    if (!unicode::is_valid_utf8(text)) return false;
    const std::string lower = unicode::to_lower(text);
    return lower == "wav" || lower == "aif" || lower == "aiff" || lower == "mp3" || lower == "flac";
}

std::vector<fs::path> list_audio_files(const std::string& folder) {
    std::vector<fs::path> found;
    const fs::path root(folder);
    std::error_code error;
    const fs::file_status root_status = fs::status(root, error);  // a link at the start is followed
    if (error) return found;
    if (fs::is_regular_file(root_status)) {
        if (has_scannable_extension(root)) found.push_back(root);
        return found;
    }
    if (!fs::is_directory(root_status)) return found;

    // Our own walk, one folder listing at a time, so that one unreadable entry costs only itself
    // (a recursive iterator gives up on the whole walk at the first error it reports).
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder_path = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator entries(folder_path, error);
        if (error) continue;
        for (const fs::directory_iterator end; entries != end;) {
            const fs::directory_entry& entry = *entries;
            // The entry's own type comes with the listing on most file systems, so only links
            // (and entries of unknown type) cost a look-up of their own.
            std::error_code entry_error;
            const bool link = entry.is_symlink(entry_error);
            if (!entry_error) {
                if (!link && entry.is_directory(entry_error)) {
                    if (!entry_error) pending.push_back(entry.path());  // a real folder; links to folders are not walked
                } else if (!entry_error && has_scannable_extension(entry.path())) {
                    const bool regular = link ? fs::is_regular_file(entry.status(entry_error))  // follows the link
                                              : entry.is_regular_file(entry_error);
                    if (!entry_error && regular) found.push_back(entry.path());
                }
            }
            entries.increment(error);
            if (error) break;  // this folder's listing failed part-way; keep what it gave
        }
    }
    // path comparison is component-wise with bytewise names: a folder's files interleave with
    // its subfolders by name, and "a/x.wav" sorts before "a b.wav".
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<SampleInfo> scan_directory(const std::string& folder) {
    const std::vector<fs::path> files = list_audio_files(folder);
    std::vector<SampleInfo> records;
    records.reserve(files.size());
    OrderedInspection inspection(files, 0, default_inspector(), choose_threads(0, files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SampleInfo record = inspection.take(i);
        record.folder_path = folder;
        records.push_back(std::move(record));
    }
    return records;
}

CheckpointScanResult scan_directory_with_checkpoint(const std::string& folder, std::uint64_t start_index,
                                                    std::uint64_t batch_size, const BatchCallback& on_batch) {
    CheckpointScanOptions options;
    options.start_index = start_index;
    options.batch_size = batch_size;
    return scan_directory_with_checkpoint(folder, options, on_batch);
}

CheckpointScanResult scan_directory_with_checkpoint(const std::string& folder, const CheckpointScanOptions& options,
                                                    const BatchCallback& on_batch) {
    CheckpointScanResult result;
    const std::vector<fs::path> files = list_audio_files(folder);
    const std::uint64_t total = files.size();
    result.total = total;
    if (total == 0) return result;

    std::uint64_t start = std::min(options.start_index, total);
    if (!options.resume_after.empty()) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].native() == options.resume_after) {
                start = i + 1;
                break;
            }
        }
    }
    const std::uint64_t batch_size = std::max<std::uint64_t>(options.batch_size, 1);
    const Inspector& inspect = options.inspect ? options.inspect : default_inspector();

    std::uint64_t position = start;
    std::uint64_t accepted_index = start;
    std::string accepted_last_file;
    std::vector<SampleInfo> batch;
    OrderedInspection inspection(files, static_cast<std::size_t>(start), inspect,
                                 choose_threads(options.threads, static_cast<std::size_t>(total - start)));
    for (std::uint64_t i = start; i < total; ++i) {
        SampleInfo record = inspection.take(static_cast<std::size_t>(i));
        record.folder_path = folder;
        batch.push_back(record);
        result.records.push_back(std::move(record));
        ++position;
        if (batch.size() >= batch_size || position == total) {
            const std::string last_file = batch.back().filepath;
            if (!on_batch(batch, position, total, last_file)) {
                result.stopped = true;
                break;
            }
            accepted_index = position;
            accepted_last_file = last_file;
            batch.clear();
        }
    }
    result.checkpoint_index = accepted_index;
    result.last_file = accepted_last_file;
    return result;
}

}  // namespace tessaloom::audio_engine
