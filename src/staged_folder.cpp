#include "staged_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "parallel_each.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

// The old folder's hidden name during a two-rename replacement ends with this and the final
// name, so a sweep can put it back.
constexpr std::string_view previous_marker = "-was-";
constexpr std::size_t longest_file_name = 255;
constexpr auto sweep_interval = std::chrono::minutes(1);

thread_local bool exchange_refused_for_test = false;

std::string system_error_text(int error_number) {
    return std::error_code(error_number != 0 ? error_number : EIO, std::generic_category()).message();
}

std::string random_hex() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, generator() | 1);
    return text;
}

struct LiveEntries {
    std::mutex mutex;
    std::set<std::string> paths;
};
LiveEntries& live_entries() {
    static LiveEntries* entries = new LiveEntries;  // never destroyed: writers may outlive main
    return *entries;
}

bool is_live(const fs::path& path) {
    LiveEntries& live = live_entries();
    const std::lock_guard lock(live.mutex);
    return live.paths.count(path.string()) != 0;
}

bool process_is_running(long long pid) {
    if (pid <= 0 || pid > 0x3fffffff) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The parts of a staging entry's name after its prefix: "<pid>-<rest>", where the pid is absent
// in names of older releases.
struct StagingName {
    std::optional<long long> pid;
    std::string restore_name;  // the final name of a replaced folder, when recorded
};

std::optional<StagingName> parse_staging_name(std::string_view name) {
    std::string_view rest;
    if (name.substr(0, staged_folder_prefix.size()) == staged_folder_prefix) {
        rest = name.substr(staged_folder_prefix.size());
    } else if (name.substr(0, staged_file_prefix.size()) == staged_file_prefix) {
        rest = name.substr(staged_file_prefix.size());
    } else {
        return std::nullopt;
    }
    StagingName parsed;
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 12 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 0 && digits < rest.size() && rest[digits] == '-') {
        parsed.pid = std::stoll(std::string(rest.substr(0, digits)));
    }
    if (name.substr(0, staged_folder_prefix.size()) == staged_folder_prefix) {
        const std::size_t marker = rest.find(previous_marker);
        if (marker != std::string_view::npos) {
            parsed.restore_name = std::string(rest.substr(marker + previous_marker.size()));
        }
    }
    return parsed;
}

fs::path parent_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Puts a copy of the entry `from` (and, for a folder, of everything in it) at `to`: files as hard
// links where the file system allows, copies otherwise; links as links. Sockets, pipes and
// devices are not carried.
WriteError clone_entry(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return system_error_text(errno);
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return system_error_text(errno);
        std::error_code error;
        fs::directory_iterator entries(from, error);
        if (error) return error.message();
        for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
            if (error) return error.message();
            if (WriteError failure = clone_entry(it->path(), to / it->path().filename())) return failure;
        }
        if (error) return error.message();
        return std::nullopt;
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(from, error);
        if (error) return error.message();
        fs::create_symlink(target, to, error);
        if (error) return error.message();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    if (::link(from.c_str(), to.c_str()) == 0) return std::nullopt;
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) return error.message();
    return std::nullopt;
}

// Carries the entries of `old_folder` that `keep` accepts and `new_folder` lacks into
// `new_folder`; folders present in both are compared entry by entry.
WriteError carry_over(const fs::path& old_folder, const fs::path& new_folder, const fs::path& relative,
                      const StagedFolder::KeepEntry& keep) {
    std::error_code error;
    fs::directory_iterator entries(old_folder, error);
    if (error) return error.message();
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return error.message();
        const fs::path name = it->path().filename();
        const fs::path target = new_folder / name;
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            struct stat old_info {};
            if (S_ISDIR(existing.st_mode) && ::lstat(it->path().c_str(), &old_info) == 0 && S_ISDIR(old_info.st_mode)) {
                if (WriteError failure = carry_over(it->path(), target, relative / name, keep)) return failure;
            }
            continue;
        }
        if (errno != ENOENT) return system_error_text(errno);
        if (!keep || !keep(relative / name)) continue;
        if (WriteError failure = clone_entry(it->path(), target)) return failure;
    }
    if (error) return error.message();
    return std::nullopt;
}

bool exchange_is_unsupported(int error_number) {
    return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP;
}

}  // namespace

namespace {

// The entries under `folder` that are not folders (files, links, anything else; links are not
// followed), and its folders, each before what it holds.
void list_for_removal(const fs::path& folder, std::vector<fs::path>& entries, std::vector<fs::path>& folders) {
    folders.push_back(folder);
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return;
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        if (error) return;
        std::error_code status_error;
        if (fs::is_directory(it->symlink_status(status_error))) {
            list_for_removal(it->path(), entries, folders);
        } else {
            entries.push_back(it->path());
        }
    }
}

// Below this many entries one thread removes them.
constexpr std::size_t parallel_removal_threshold = 16;
constexpr unsigned most_removal_threads = 8;

}  // namespace

void remove_tree(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::vector<fs::path> folders;
    list_for_removal(folder, entries, folders);
    // A removed file's pages and blocks are given back after the entry is gone from its folder,
    // outside the folder's lock, and on a journalling file system each such release waits its
    // turn: removals side by side take a fraction of the time of one after the other.
    for_each_index_in_parallel(entries.size(),
                               entries.size() < parallel_removal_threshold ? 1 : most_removal_threads,
                               [&entries](std::size_t i) { (void)::unlink(entries[i].c_str()); });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) (void)::rmdir(it->c_str());
    // Whatever the passes above could not remove (an entry that came meanwhile) goes as before.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void register_live_staging(const fs::path& path) {
    LiveEntries& live = live_entries();
    const std::lock_guard lock(live.mutex);
    live.paths.insert(path.string());
}

void unregister_live_staging(const fs::path& path) {
    LiveEntries& live = live_entries();
    const std::lock_guard lock(live.mutex);
    live.paths.erase(path.string());
}

void inject_no_folder_exchange() { exchange_refused_for_test = true; }

bool is_inside_live_staging_folder(const fs::path& folder) {
    LiveEntries& live = live_entries();
    const std::lock_guard lock(live.mutex);
    for (fs::path path = folder; path.has_filename(); path = path.parent_path()) {
        const std::string name = path.filename().string();
        if (name.compare(0, staged_folder_prefix.size(), staged_folder_prefix) == 0 &&
            live.paths.count(path.string()) != 0) {
            return true;
        }
    }
    return false;
}

namespace {

// The regular files and folders under `folder`, folders before what they hold; links and other
// entries are left out (they are not followed).
WriteError list_tree(const fs::path& folder, std::vector<fs::path>& files, std::vector<fs::path>& folders) {
    folders.push_back(folder);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return error.message();
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return error.message();
        const fs::file_status status = it->symlink_status(error);
        if (error) return error.message();
        if (fs::is_directory(status)) {
            if (WriteError failure = list_tree(it->path(), files, folders)) return failure;
        } else if (fs::is_regular_file(status)) {
            files.push_back(it->path());
        }
    }
    if (error) return error.message();
    return std::nullopt;
}

WriteError fsync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return system_error_text(errno);
    const int result = ::fsync(fd);
    const int error_number = errno;
    ::close(fd);
    if (result != 0) return system_error_text(error_number);
    return std::nullopt;
}

}  // namespace

WriteError sync_folder_tree(const fs::path& folder) {
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    if (WriteError failure = list_tree(folder, files, folders)) return failure;
    // A bounded number of files open at once; each batch starts all its writeback, then waits.
    constexpr std::size_t batch = 256;
    for (std::size_t first = 0; first < files.size(); first += batch) {
        const std::size_t last = std::min(files.size(), first + batch);
        std::vector<int> descriptors;
        WriteError failure;
        for (std::size_t i = first; i < last && !failure; ++i) {
            const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) {
                failure = system_error_text(errno);
                break;
            }
            descriptors.push_back(fd);
            (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint; fsync below decides
        }
        for (const int fd : descriptors) {
            if (!failure && ::fsync(fd) != 0) failure = system_error_text(errno);
            ::close(fd);
        }
        if (failure) return failure;
    }
    // Deepest folders first: a folder's entry in its parent is synced after what it holds.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (WriteError failure = fsync_path(*it, O_DIRECTORY)) return failure;
    }
    return std::nullopt;
}

void sweep_stale_staging(const fs::path& folder, std::chrono::seconds min_age) {
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error) return;
    std::vector<std::pair<fs::path, StagingName>> stale;
    const auto now = std::chrono::system_clock::now();
    const long long own_pid = ::getpid();
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        std::optional<StagingName> parsed = parse_staging_name(name);
        if (!parsed) continue;
        if (is_live(it->path())) continue;
        // Another running process may still be writing it.
        if (parsed->pid && *parsed->pid != own_pid && process_is_running(*parsed->pid)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified < min_age) continue;
        stale.emplace_back(it->path(), std::move(*parsed));
    }
    for (auto& [path, parsed] : stale) {
        // A folder that was being replaced when its writer stopped goes back under its name if
        // nothing took that name since.
        if (!parsed.restore_name.empty() && parsed.restore_name.find('/') == std::string::npos &&
            parsed.restore_name != "." && parsed.restore_name != "..") {
            const platform::RenameResult restored =
                platform::rename_no_replace(path, parent_of(path) / parsed.restore_name);
            if (restored.outcome == platform::RenameOutcome::renamed) continue;
        }
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

void sweep_stale_staging_now_and_then(const fs::path& folder) {
    static std::mutex mutex;
    static auto* last_sweeps = new std::unordered_map<std::string, std::chrono::steady_clock::time_point>;
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        if (last_sweeps->size() > 4096) last_sweeps->clear();
        auto [it, inserted] = last_sweeps->try_emplace(folder.string(), now);
        if (!inserted) {
            if (now - it->second < sweep_interval) return;
            it->second = now;
        }
    }
    sweep_stale_staging(folder);
}

Result<StagedFolder> StagedFolder::create_in(const fs::path& parent) {
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    sweep_stale_staging(folder);
    StagedFolder staged;
    for (int attempt = 0; attempt < 16; ++attempt) {
        staged.suffix_ = random_hex();
        const fs::path candidate = folder / (std::string(staged_folder_prefix) +
                                             std::to_string(static_cast<long long>(::getpid())) + "-" + staged.suffix_);
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            register_live_staging(candidate);
            staged.path_ = candidate;
            return staged;
        }
        if (errno != EEXIST) {
            const int error_number = errno;
            Result<StagedFolder> failure = fail(system_error_text(error_number));
            errno = error_number;  // for callers that hand the failure on as an error code
            return failure;
        }
    }
    errno = EEXIST;
    return fail(system_error_text(EEXIST));
}

Result<StagedFolder> StagedFolder::create_for(const fs::path& final_path) {
    fs::path resolved = final_path;
    struct stat info {};
    if (::lstat(final_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        if (fs::is_directory(final_path, error)) {
            const fs::path target = fs::canonical(final_path, error);
            if (!error) resolved = target;
        }
    }
    Result<StagedFolder> staged = create_in(parent_of(resolved));
    if (staged.ok()) staged.value().final_path_ = resolved;
    return staged;
}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : path_(std::move(other.path_)), final_path_(std::move(other.final_path_)), suffix_(std::move(other.suffix_)) {
    other.path_.clear();
}

StagedFolder& StagedFolder::operator=(StagedFolder&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        final_path_ = std::move(other.final_path_);
        suffix_ = std::move(other.suffix_);
        other.path_.clear();
    }
    return *this;
}

StagedFolder::~StagedFolder() { discard(); }

void StagedFolder::discard() {
    if (path_.empty()) return;
    remove_tree(path_);
    unregister_live_staging(path_);
    path_.clear();
}

platform::RenameResult StagedFolder::commit_new(const fs::path& final_path, const fs::path& part) {
    if (path_.empty()) return {platform::RenameOutcome::failed, system_error_text(EBADF)};
    if (WriteError failure = sync_folder_tree(part.empty() ? path_ : path_ / part)) {
        return {platform::RenameOutcome::failed, *failure};
    }
    platform::RenameResult moved = platform::rename_no_replace(part.empty() ? path_ : path_ / part, final_path);
    if (moved.outcome == platform::RenameOutcome::renamed) {
        sync_folder(parent_of(final_path));
        if (part.empty()) {
            unregister_live_staging(path_);
            path_.clear();
        } else {
            discard();
        }
    }
    return moved;
}

WriteError StagedFolder::commit_replacing(const KeepEntry& keep) {
    if (path_.empty() || final_path_.empty()) return system_error_text(EBADF);
    struct stat info {};
    if (::lstat(final_path_.c_str(), &info) != 0) {
        if (errno != ENOENT) return system_error_text(errno);
        const platform::RenameResult moved = commit_new(final_path_);
        if (moved.outcome == platform::RenameOutcome::renamed) return std::nullopt;
        if (moved.outcome == platform::RenameOutcome::failed) return moved.error;
        // Something took the name meanwhile: replace it like any existing folder.
        if (::lstat(final_path_.c_str(), &info) != 0) return system_error_text(errno);
    }
    if (!S_ISDIR(info.st_mode)) return system_error_text(ENOTDIR);

    if (WriteError failure = carry_over(final_path_, path_, fs::path(), keep)) return failure;
    if (WriteError failure = sync_folder_tree(path_)) return failure;

    const bool refused = exchange_refused_for_test;
    exchange_refused_for_test = false;
    if (!refused && ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_EXCHANGE) == 0) {
        // The staging name now holds the old folder.
        sync_folder(parent_of(final_path_));
        discard();
        return std::nullopt;
    }
    if (!refused && !exchange_is_unsupported(errno)) return system_error_text(errno);

    // Two renames. In between, the old folder waits under a staging name that records the final
    // name, so that a sweep can restore it should the process stop right there.
    std::string previous_name = path_.filename().string() + std::string(previous_marker) + final_path_.filename().string();
    if (previous_name.size() > longest_file_name) previous_name = path_.filename().string() + "-previous";
    const fs::path previous = parent_of(final_path_) / previous_name;
    register_live_staging(previous);
    if (::rename(final_path_.c_str(), previous.c_str()) != 0) {
        const int error_number = errno;
        unregister_live_staging(previous);
        return system_error_text(error_number);
    }
    if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
        const int error_number = errno;
        (void)::rename(previous.c_str(), final_path_.c_str());
        unregister_live_staging(previous);
        return system_error_text(error_number);
    }
    unregister_live_staging(path_);
    path_.clear();
    sync_folder(parent_of(final_path_));
    remove_tree(previous);
    unregister_live_staging(previous);
    return std::nullopt;
}

}  // namespace tessaloom
