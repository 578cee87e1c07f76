/*
 * Collects candidate sounds for generation, swaps and curation, and drops library records whose
 * files are gone. The gather functions choose a source; library reads go through
 * library_sounds_on_disk, which hands the listing and its sounds version to keep_files_on_disk.
 * With a version, folder stamps in a process-wide cache decide which files need another lookup;
 * without one, existence_flags looks up the whole list. The cache's mutex is held through a
 * refresh, so versioned checks run one at a time. library_files_unchanged can answer true only
 * after keep_files_on_disk has filled the entry for that version.
 */
#include "kit_generation/sample_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "audio_engine/folder_scan.h"

namespace tessaloom::kit_generation {

namespace {

// A library of tens of thousands of sounds costs as many file-system lookups; below this many
// they are cheap enough on one thread.
constexpr std::size_t parallel_check_threshold = 4096;
constexpr unsigned max_check_threads = 8;

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// One flag per sample, looked up on several threads for a large library (the lookups wait on
// the file system, not on the processor).
std::vector<char> existence_flags(const std::vector<SampleInfo>& samples) {
    // Holds char rather than bool because the workers write neighbouring elements at once, and
    // std::vector<bool> packs several flags into one byte.
    std::vector<char> exists(samples.size(), 0);
    auto check = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) exists[i] = file_exists(samples[i].filepath) ? 1 : 0;
    };
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    const unsigned threads = samples.size() < parallel_check_threshold
                                 ? 1
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, max_check_threads);
    if (threads == 1) {
        check(0, samples.size());
        return exists;
    }
    std::vector<std::thread> workers;
    // Rounds up so that the chunks cover the whole list: 4097 samples on 8 threads give chunks of
    // 513, and the last one is cut to 3591..4097.
    const std::size_t chunk = (samples.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t from = std::min(samples.size(), t * chunk);
        const std::size_t to = std::min(samples.size(), from + chunk);
        workers.emplace_back(check, from, to);
    }
    for (std::thread& worker : workers) worker.join();
    return exists;
}

std::vector<SampleInfo> pre_scanned_or_folders(const SampleSources& sources) {
    // The first star reaches the optional and the second its list, so both the pointer and
    // has_value() are tested beforehand.
    if (sources.pre_scanned_samples && sources.pre_scanned_samples->has_value()) return **sources.pre_scanned_samples;
    if (sources.folder_paths && sources.folder_paths->has_value()) return scan_folders(**sources.folder_paths);
    return {};
}

}  // namespace

// Uses no cache, unlike keep_files_on_disk: a call looks up the whole list again.
std::vector<SampleInfo> drop_missing_files(std::vector<SampleInfo> samples) {
    const std::vector<char> exists = existence_flags(samples);
    std::vector<SampleInfo> kept;
    kept.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (exists[i]) kept.push_back(std::move(samples[i]));
    }
    return kept;
}

Result<std::vector<SampleInfo>> library_sounds_on_disk(const DatabaseManager* database) {
    if (!database) return std::vector<SampleInfo>{};
    auto sounds = database->get_all_sounds_versioned();
    if (!sounds.ok()) {
        if (is_library_busy(sounds.error())) return fail(sounds.error());
        return std::vector<SampleInfo>{};
    }
    // Moves just the sounds member, so the version read in the same call is unaffected by the
    // order in which the arguments are evaluated.
    return keep_files_on_disk(*database, sounds.value().version, std::move(sounds.value().sounds));
}

namespace {

// A folder as the last existence check saw it.
struct FolderStamp {
    bool valid = false;    // the folder could be looked up
    bool trusted = false;  // its last change was well before the check
    bool links = false;    // it held a symbolic link among the library's files
    // Device and inode together identify the folder itself, so another folder mounted or renamed
    // onto the same path is noticed.
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    // The change time also moves when a program sets the modification time back by hand.
    struct timespec changed {};
};

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder that could not be looked up matches nothing, not even another failed stamp, so its
// files are looked up again.
bool same_folder(const FolderStamp& a, const FolderStamp& b) {
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode && same_time(a.modified, b.modified) &&
           same_time(a.changed, b.changed);
}

// File-system timestamps advance in clock ticks, so a folder whose entries changed in the tick of
// a check may keep its modification time through a later change; a stamp is trusted only once
// that time is this old.
constexpr std::chrono::seconds settled_age{2};

FolderStamp stamp_folder(const std::string& folder) {
    FolderStamp stamp;
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0) return stamp;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // tv_sec drops the fraction of a second, and the extra second makes up for it. A change at
    // 10.9 counts as 10, so at 12.5 it looks 2.5 seconds old though it is 1.6; the limit of 3
    // still rejects it. A time in the future gives a negative age and is not trusted either.
    stamp.trusted = now - std::chrono::seconds(info.st_mtim.tv_sec) > settled_age + std::chrono::seconds(1);
    return stamp;
}

// Whether the file exists as stat() sees it (following links); notes a link.
bool file_exists_noting_links(const std::string& path, bool& link) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISLNK(info.st_mode)) return true;
    // Set before the target is looked up, so a dangling link counts too. A target can come or go
    // without touching this folder's times, which is why a folder with links is not skipped later.
    link = true;
    return ::stat(path.c_str(), &info) == 0;
}

// Two index spaces meet here: folders, members and stamps run by group number, while paths and
// exists run by list position. members translates from the first to the second.
struct LibraryPresence {
    std::optional<std::uint64_t> version;          // the library's sounds version the lists belong to
    std::vector<std::string> paths;                // the listed sounds' paths, in list order
    std::vector<std::string> folders;              // parent folder of each group ("" for none)
    std::vector<std::vector<std::size_t>> members;  // list positions of each folder's files
    std::vector<FolderStamp> stamps;
    std::vector<char> exists;                      // per list position
    bool checked = false;                          // every flag has been looked up once
};

struct PresenceCache {
    std::mutex mutex;
    std::map<std::string, LibraryPresence> by_library;  // guarded by mutex
};

PresenceCache& presence_cache() {
    static PresenceCache* cache = new PresenceCache;  // never destroyed: workers may use it at exit
    return *cache;
}

constexpr std::size_t max_kept_libraries = 4;

// Call with the mutex held, and keep the reference no longer than the lock, since another call may
// erase the entry. When the cache is full, the entry with the smallest path makes room; that
// library then gets a full check next time.
LibraryPresence& presence_of(PresenceCache& cache, const DatabaseManager& database) {
    const std::string key = database.db_path().string();
    if (!cache.by_library.count(key) && cache.by_library.size() >= max_kept_libraries) {
        cache.by_library.erase(cache.by_library.begin());
    }
    return cache.by_library[key];
}

void group_by_folder(LibraryPresence& presence, const std::vector<SampleInfo>& listed) {
    presence.paths.clear();
    presence.paths.reserve(listed.size());
    presence.folders.clear();
    presence.members.clear();
    std::unordered_map<std::string, std::size_t> group_of;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& path = listed[i].filepath;
        presence.paths.push_back(path);
        // "/kits/a.wav" belongs to folder "/kits" and "/a.wav" to "/". An empty path has no slash,
        // so front() is not reached for it.
        const std::size_t slash = path.rfind('/');
        // Relative paths and bare names depend on the working folder: never trusted ("" group).
        const std::string folder = slash == std::string::npos || path.front() != '/'
                                       ? std::string()
                                       : path.substr(0, slash == 0 ? 1 : slash);
        // A new folder takes the next free group number; a folder seen before keeps its own, and
        // the offered number is ignored.
        auto [at, added] = group_of.try_emplace(folder, presence.folders.size());
        if (added) {
            presence.folders.push_back(folder);
            presence.members.emplace_back();
        }
        presence.members[at->second].push_back(i);
    }
    presence.stamps.assign(presence.folders.size(), FolderStamp{});
    presence.exists.assign(listed.size(), 0);
    presence.checked = false;
}

// Looks up the files of every folder that may have changed; true when a flag changed.
bool refresh_presence(LibraryPresence& presence) {
    std::vector<std::size_t> stale;
    std::vector<FolderStamp> fresh(presence.folders.size());
    std::size_t stale_files = 0;
    for (std::size_t g = 0; g < presence.folders.size(); ++g) {
        // The stamp is taken before the files are looked up. A file that comes or goes in between
        // leaves the folder with newer times than the stamp kept, so the next refresh looks again;
        // stamping afterwards would hide that change.
        fresh[g] = stamp_folder(presence.folders[g]);
        const FolderStamp& old = presence.stamps[g];
        // It is the old stamp that must be trusted: the question is whether a change after the old
        // check could have kept the same times.
        if (presence.checked && old.trusted && !old.links && same_folder(old, fresh[g])) continue;
        stale.push_back(g);
        stale_files += presence.members[g].size();
    }
    std::vector<char> changed(stale.size(), 0);
    // A group lies in one chunk and a file in one group, so the workers write separate elements
    // and need no lock among themselves.
    auto check = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t g = stale[k];
            bool links = false;
            for (std::size_t i : presence.members[g]) {
                const char now = file_exists_noting_links(presence.paths[i], links) ? 1 : 0;
                if (now != presence.exists[i]) changed[k] = 1;
                presence.exists[i] = now;
            }
            // stamp_folder knows nothing of links, so the flag is added once the folder's files
            // have been seen.
            fresh[g].links = links;
            presence.stamps[g] = fresh[g];
        }
    };
    // Work is divided by folder, so 5000 stale files in a single folder still run on one thread.
    const unsigned threads = stale_files < parallel_check_threshold || stale.size() < 2
                                 ? 1
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, max_check_threads);
    if (threads == 1) {
        check(0, stale.size());
    } else {
        std::vector<std::thread> workers;
        // Rounding up can leave threads without work: 9 folders on 8 threads make chunks of 2,
        // which five threads use up.
        const std::size_t chunk = (stale.size() + threads - 1) / threads;
        for (unsigned t = 0; t < threads; ++t) {
            const std::size_t from = std::min(stale.size(), t * chunk);
            const std::size_t to = std::min(stale.size(), from + chunk);
            if (from < to) workers.emplace_back(check, from, to);
        }
        for (std::thread& worker : workers) worker.join();
    }
    // Flags start at 0, so a first check that finds no file at all would alter none; it is
    // reported as a change all the same.
    const bool first = !presence.checked;
    presence.checked = true;
    return first || std::find(changed.begin(), changed.end(), 1) != changed.end();
}

}  // namespace

bool library_files_unchanged(const DatabaseManager& database, std::uint64_t version) {
    PresenceCache& cache = presence_cache();
    std::lock_guard lock(cache.mutex);
    LibraryPresence& presence = presence_of(cache, database);
    // An entry that presence_of has just made holds no version, and an empty optional differs from
    // any number.
    if (!presence.checked || presence.version != version) return false;
    return !refresh_presence(presence);
}

void forget_library_presence() {
    // Declared outside the locked block, so the old entries are freed after the mutex is released.
    std::map<std::string, LibraryPresence> forgotten;
    PresenceCache& cache = presence_cache();
    {
        std::lock_guard lock(cache.mutex);
        forgotten.swap(cache.by_library);
    }
}

std::vector<SampleInfo> keep_files_on_disk(const DatabaseManager& database, std::optional<std::uint64_t> version,
                                           std::vector<SampleInfo> listed) {
    std::vector<char> exists;
    if (version) {
        PresenceCache& cache = presence_cache();
        std::lock_guard lock(cache.mutex);
        LibraryPresence& presence = presence_of(cache, database);
        // The kept flags are applied by position, so a caller must pass the same list in the same
        // order for the same version; here only version and length are compared.
        if (!presence.checked || presence.version != version || presence.paths.size() != listed.size()) {
            presence.version = version;
            group_by_folder(presence, listed);
        }
        refresh_presence(presence);
        // Copied under the lock, because another thread may regroup or erase the entry as soon as
        // it is released.
        exists = presence.exists;
    } else {
        exists = existence_flags(listed);
    }
    std::vector<SampleInfo> kept;
    kept.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (exists[i]) kept.push_back(std::move(listed[i]));
    }
    return kept;
}

std::vector<SampleInfo> scan_folders(const std::vector<std::string>& folders) {
    std::vector<SampleInfo> samples;
    for (const std::string& folder : folders) {
        auto scanned = audio_engine::scan_directory(folder);
        samples.insert(samples.end(), std::make_move_iterator(scanned.begin()), std::make_move_iterator(scanned.end()));
    }
    return samples;
}

std::vector<SampleInfo> gather_generation_samples(const DatabaseManager* database, const SampleSources& sources) {
    if (sources.use_library) {
        Result<std::vector<SampleInfo>> library = library_sounds_on_disk(database);
        // A busy library turns into an empty list here, while the swap and curation pools pass the
        // error on.
        return library.ok() ? std::move(library.value()) : std::vector<SampleInfo>{};
    }
    return pre_scanned_or_folders(sources);
}

Result<std::vector<SampleInfo>> gather_swap_pool(const DatabaseManager* database, const SampleSources& sources) {
    if (sources.use_library) return library_sounds_on_disk(database);
    std::vector<SampleInfo> pool = pre_scanned_or_folders(sources);
    if (pool.empty()) return library_sounds_on_disk(database);
    return pool;
}

Result<std::vector<SampleInfo>> gather_curation_pool(const DatabaseManager* database, const SampleSources& sources) {
    if (sources.use_library) {
        Result<std::vector<SampleInfo>> library = library_sounds_on_disk(database);
        // Leaves with either the error or a filled list; only a library read as empty goes on to
        // the other sources.
        if (!library.ok() || !library.value().empty()) return library;
    }
    return pre_scanned_or_folders(sources);
}

}  // namespace tessaloom::kit_generation
