#include "audio_engine/folder_scan.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audio_engine/file_probe.h"
#include "base/unicode_text.h"

namespace tessaloom::audio_engine {

namespace fs = std::filesystem;

namespace {

// Inspection reads and analyses every file (the pitch search is the bulk of it). A plain scan
// waits on nothing else, so it takes one thread per core. A pass that stores batches waits on the
// disk for each commit, and there every core kept busy beyond what keeps the inspection ahead
// only slows the commits (measured: 10-40% slower commits with every core inspecting): such a
// pass starts with a few threads and adds one each time the batch it stores next is not ready.
// The threads are the pass's own, never the request workers.
constexpr unsigned max_inspection_threads = 32;
constexpr unsigned first_batch_pass_threads = 4;
constexpr int inspection_niceness = 10;

unsigned choose_threads(unsigned requested, std::size_t files) {
    unsigned threads = requested;
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, max_inspection_threads);
    if (files < threads) threads = static_cast<unsigned>(std::max<std::size_t>(files, 1));
    return threads;
}

// Inspects files[begin..] on worker threads and hands the records out strictly in file order,
// each with `folder` as its folder_path. The caller takes index after index; a worker that runs
// ahead just parks its record in a slot. It starts `first_threads` of at most `threads` workers;
// once the caller has taken its first records, every wait for a record not yet made adds one.
class OrderedInspection {
public:
    OrderedInspection(const std::vector<std::string>& files, std::size_t begin, const Inspector& inspect,
                      const std::string& folder, unsigned threads, unsigned first_threads)
        : files_(files), inspect_(inspect), folder_(folder), inline_(threads <= 1), max_workers_(threads),
          slots_(files.size()), next_(begin) {
        if (inline_) return;
        workers_.reserve(threads);
        for (unsigned i = 0; i < std::clamp(first_threads, 1u, threads); ++i) {
            if (!add_worker()) break;
        }
        inline_ = workers_.empty();
    }

    ~OrderedInspection() {
        stopping_.store(true);
        for (std::thread& worker : workers_) worker.join();
    }

    OrderedInspection(const OrderedInspection&) = delete;
    OrderedInspection& operator=(const OrderedInspection&) = delete;

    // Appends the records of files[begin..end) to `out` in order, waiting for each as needed;
    // rethrows what the inspection of a file threw, after the records before it.
    void take(std::size_t begin, std::size_t end, std::vector<SampleInfo>& out) {
        if (inline_) {
            for (std::size_t index = begin; index < end; ++index) out.push_back(inspect_one(index));
            return;
        }
        std::unique_lock lock(mutex_);
        for (std::size_t index = begin; index < end; ++index) {
            if (!slots_[index].done && may_grow_ && workers_.size() < max_workers_ &&
                next_.load() < files_.size()) {
                // The inspection fell behind its caller while files are still waiting for a
                // thread: one more. Threads are only ever added here, on the caller's thread, so
                // workers_ needs no lock.
                lock.unlock();
                if (!add_worker()) max_workers_ = static_cast<unsigned>(workers_.size());
                lock.lock();
            }
            ready_.wait(lock, [&] { return slots_[index].done; });
            Slot& slot = slots_[index];
            if (slot.error) std::rethrow_exception(slot.error);
            out.push_back(std::move(*slot.record));
            slot.record.reset();
        }
        // Every record is late at the start; only later waits say the threads are too few.
        may_grow_ = true;
    }

private:
    struct Slot {
        bool done = false;
        std::optional<SampleInfo> record;
        std::exception_ptr error;
    };

    bool add_worker() {
        try {
            workers_.emplace_back([this] { work(); });
            return true;
        } catch (const std::system_error&) {
            return false;  // no more threads to be had: the ones running do the work
        }
    }

    // The whole record is made here, so the thread taking them only moves it on.
    SampleInfo inspect_one(std::size_t index) {
        SampleInfo record = inspect_(files_[index]);
        record.folder_path = folder_;
        return record;
    }

    void work() {
        // Below the thread that stores the batches: its commits wait on the disk, and with cores
        // busy inspecting, each wake-up after a sync would otherwise wait for a time slice.
        // Other requests of the engine keep their place ahead of a scan too.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), inspection_niceness);
        for (;;) {
            if (stopping_.load()) return;
            const std::size_t index = next_.fetch_add(1);
            if (index >= files_.size()) return;
            Slot slot;
            try {
                slot.record = inspect_one(index);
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

    const std::vector<std::string>& files_;
    const Inspector& inspect_;
    const std::string& folder_;
    bool inline_;
    unsigned max_workers_;
    bool may_grow_ = false;  // the caller's own
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Slot> slots_;  // guarded by mutex_
    std::atomic<std::size_t> next_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

// Lets go of the batches a pass does not keep, on a thread of its own. Their records were made
// on the inspection threads, so every free goes back to another thread's heap and takes a lock:
// thousands of them would otherwise come between the calling thread's commits.
class BatchDisposal {
public:
    BatchDisposal() {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: each batch is let go of where it is handed in.
        }
    }

    ~BatchDisposal() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        more_.notify_one();
        thread_.join();
    }

    BatchDisposal(const BatchDisposal&) = delete;
    BatchDisposal& operator=(const BatchDisposal&) = delete;

    void dispose(std::vector<SampleInfo>&& batch) {
        if (!thread_.joinable()) {
            batch.clear();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(batch));
        }
        more_.notify_one();
    }

private:
    void work() {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), inspection_niceness);
        std::vector<std::vector<SampleInfo>> taken;
        std::unique_lock lock(mutex_);
        for (;;) {
            more_.wait(lock, [&] { return !queue_.empty() || finished_; });
            if (queue_.empty()) return;
            taken.swap(queue_);
            lock.unlock();
            taken.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::vector<SampleInfo>> queue_;  // guarded by mutex_
    bool finished_ = false;                       // guarded by mutex_
    std::thread thread_;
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

namespace {

// The scannable-extension test on a bare file name, without building a path: the common
// ASCII names are decided here, anything else by the full test.
bool name_has_scannable_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;  // no extension, or a hidden name's only dot
    const std::string_view extension = name.substr(dot + 1);
    char lower[4];
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const auto c = static_cast<unsigned char>(extension[i]);
        if (c >= 0x80) return has_scannable_extension(fs::path(name));
        if (i < sizeof lower) lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    const std::string_view text(lower, std::min(extension.size(), sizeof lower));
    if (extension.size() == 3) return text == "wav" || text == "aif" || text == "mp3";
    if (extension.size() == 4) return text == "aiff" || text == "flac";
    return false;
}

// `name` below `parent`, joined as path's operator/ joins them: one separator, none added when
// the parent text already ends in one.
std::string child_path(const std::string& parent, std::string_view name) {
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out = parent;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// The walk below a folder. Every folder is listed once, on a few threads at a time (a large
// library spreads over many folders, and listing is most of a walk's time); each listing keeps
// its audio files and real subfolders sorted by name. File order (paths compared component by
// component, names byte by byte) is then a depth-first visit in name order, in which a
// subfolder's files come where its name sorts among its neighbours: "a/x.wav" before "a b.wav".
class FolderWalk {
public:
    explicit FolderWalk(const std::string& root) {
        folders_.push_back(std::make_unique<Listing>());
        folders_.back()->path = root;
        // The first listing tells whether there is anything to share out.
        list(*folders_.back());
        if (queue_.empty()) return;
        const unsigned helpers = std::min(std::max(std::thread::hardware_concurrency(), 1u), max_walk_threads) - 1;
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones running (and this one) do the walk
            }
        }
        work();
        for (std::thread& thread : threads) thread.join();
        if (failure_) std::rethrow_exception(failure_);
    }

    std::vector<std::string> files_in_order() const {
        std::vector<std::string> files;
        struct Position {
            const Listing* folder;
            std::size_t entry;
        };
        std::vector<Position> stack{{folders_.front().get(), 0}};
        while (!stack.empty()) {
            Position& at = stack.back();
            if (at.entry == at.folder->entries.size()) {
                stack.pop_back();
                continue;
            }
            const Entry& entry = at.folder->entries[at.entry++];
            if (entry.subfolder != nullptr) {
                stack.push_back({entry.subfolder, 0});
            } else {
                files.push_back(child_path(at.folder->path, entry.name));
            }
        }
        return files;
    }

private:
    struct Listing;
    struct Entry {
        std::string name;
        const Listing* subfolder = nullptr;  // none for a file
    };
    struct Listing {
        std::string path;
        std::vector<Entry> entries;  // sorted by name
    };

    static constexpr unsigned max_walk_threads = 8;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            more_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
            if (queue_.empty()) return;  // nothing queued and nobody listing: the walk is over
            Listing* folder = queue_.back();
            queue_.pop_back();
            ++busy_;
            lock.unlock();
            try {
                list(*folder);
            } catch (...) {
                // Memory ran out: end the walk everywhere and report it to the caller.
                lock.lock();
                if (!failure_) failure_ = std::current_exception();
                queue_.clear();
                --busy_;
                more_.notify_all();
                return;
            }
            lock.lock();
            --busy_;
            if (busy_ == 0 && queue_.empty()) more_.notify_all();
        }
    }

    // Lists one folder: one unreadable entry costs only itself, and a listing that fails part-way
    // keeps what it gave. The entry's type comes with the listing on most file systems, so only
    // links (and entries of unknown type) cost a look-up of their own.
    void list(Listing& folder) {
        std::vector<std::string> subfolders;
        DIR* listing = ::opendir(folder.path.c_str());
        if (listing != nullptr) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..") continue;
                unsigned char type = entry->d_type;
                if (type != DT_DIR && type != DT_REG && type != DT_LNK) {
                    struct stat info {};
                    if (::lstat(child_path(folder.path, name).c_str(), &info) != 0) continue;
                    type = S_ISLNK(info.st_mode)   ? DT_LNK
                           : S_ISDIR(info.st_mode) ? DT_DIR
                           : S_ISREG(info.st_mode) ? DT_REG
                                                   : DT_UNKNOWN;
                }
                if (type == DT_DIR) {
                    subfolders.emplace_back(name);  // a real folder; links to folders are not walked
                    continue;
                }
                if ((type != DT_REG && type != DT_LNK) || !name_has_scannable_extension(name)) continue;
                if (type == DT_LNK) {
                    struct stat target {};
                    if (::stat(child_path(folder.path, name).c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
                        continue;  // follows the link: listed only when it leads to a file
                    }
                }
                folder.entries.push_back(Entry{std::string(name), nullptr});
            }
            ::closedir(listing);
        }
        if (!subfolders.empty()) {
            std::lock_guard lock(mutex_);
            for (std::string& name : subfolders) {
                folders_.push_back(std::make_unique<Listing>());
                Listing* subfolder = folders_.back().get();
                subfolder->path = child_path(folder.path, name);
                folder.entries.push_back(Entry{std::move(name), subfolder});
                queue_.push_back(subfolder);
            }
            more_.notify_all();
        }
        std::sort(folder.entries.begin(), folder.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }

    std::mutex mutex_;
    std::condition_variable more_;  // a folder was queued, or the walk is over
    // Guarded by mutex_ (a listing itself belongs to the one thread listing it until the walk ends):
    std::vector<std::unique_ptr<Listing>> folders_;  // the root first
    std::vector<Listing*> queue_;
    unsigned busy_ = 0;
    std::exception_ptr failure_;
};

// The audio files at or below `folder`, in file order, as texts.
std::vector<std::string> audio_file_paths(const std::string& folder) {
    std::error_code error;
    const fs::file_status root_status = fs::status(fs::path(folder), error);  // a link at the start is followed
    if (error) return {};
    if (fs::is_regular_file(root_status)) {
        if (has_scannable_extension(fs::path(folder))) return {folder};
        return {};
    }
    if (!fs::is_directory(root_status)) return {};
    return FolderWalk(folder).files_in_order();
}

}  // namespace

std::vector<fs::path> list_audio_files(const std::string& folder) {
    std::vector<std::string> texts = audio_file_paths(folder);
    std::vector<fs::path> found;
    found.reserve(texts.size());
    for (std::string& text : texts) found.emplace_back(std::move(text));
    return found;
}

std::vector<SampleInfo> scan_directory(const std::string& folder) {
    const std::vector<std::string> files = audio_file_paths(folder);
    std::vector<SampleInfo> records;
    records.reserve(files.size());
    const unsigned threads = choose_threads(0, files.size());
    OrderedInspection inspection(files, 0, default_inspector(), folder, threads, threads);
    inspection.take(0, files.size(), records);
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
    const std::vector<std::string> files = audio_file_paths(folder);
    const std::uint64_t total = files.size();
    result.total = total;
    if (total == 0) return result;

    std::uint64_t start = std::min(options.start_index, total);
    if (!options.resume_after.empty()) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i] == options.resume_after) {
                start = i + 1;
                break;
            }
        }
    }
    const std::uint64_t batch_size = std::max<std::uint64_t>(options.batch_size, 1);
    const Inspector& inspect = options.inspect ? options.inspect : default_inspector();

    std::uint64_t accepted_index = start;
    std::string accepted_last_file;
    std::vector<SampleInfo> batch;
    // Declared before the inspection, so that its threads are gone before the batches' are.
    std::optional<BatchDisposal> disposal;
    if (!options.keep_records) disposal.emplace();
    const unsigned threads = choose_threads(options.threads, static_cast<std::size_t>(total - start));
    // Threads asked for by number all start at once.
    const unsigned first_threads = options.threads == 0 ? first_batch_pass_threads : threads;
    OrderedInspection inspection(files, static_cast<std::size_t>(start), inspect, folder, threads, first_threads);
    if (options.keep_records) result.records.reserve(static_cast<std::size_t>(total - start));
    for (std::uint64_t position = start; position < total;) {
        // A batch is the next batch_size files, or the rest.
        const std::uint64_t end = total - position <= batch_size ? total : position + batch_size;
        if (batch.capacity() == 0) batch.reserve(static_cast<std::size_t>(end - position));
        inspection.take(static_cast<std::size_t>(position), static_cast<std::size_t>(end), batch);
        position = end;
        // The batch's records join the results after the call, moved rather than copied.
        std::string last_file = batch.back().filepath;
        const bool accepted = on_batch(batch, position, total, last_file);
        result.inspected += batch.size();
        if (disposal) {
            disposal->dispose(std::exchange(batch, {}));
        } else {
            for (SampleInfo& done : batch) result.records.push_back(std::move(done));
            batch.clear();
        }
        if (!accepted) {
            result.stopped = true;
            break;
        }
        accepted_index = position;
        accepted_last_file = std::move(last_file);
    }
    result.checkpoint_index = accepted_index;
    result.last_file = accepted_last_file;
    return result;
}

}  // namespace tessaloom::audio_engine
