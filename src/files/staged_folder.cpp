#include "files/staged_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

#include "base/parallel_each.h"
#include "files/readable_file.h"
#include "platform/process_search.h"

namespace tessaloom {

namespace {

namespace fs = std::filesystem;

// The old folder's hidden name during a two-rename replacement ends with this and the final
// name, so a sweep can put it back.
constexpr std::string_view previous_marker = "-was-";
constexpr std::size_t longest_file_name = 255;
constexpr auto sweep_interval = std::chrono::minutes(1);

struct ExchangeRefusal {
    bool refused = false;
    void (*between_renames)() = nullptr;
};
thread_local ExchangeRefusal exchange_refusal_for_test;

struct ReplacementNotes {
    std::mutex mutex;
    fs::path folder;  // guarded by `mutex`; empty: no notes
};
ReplacementNotes& replacement_notes() {
    static ReplacementNotes* notes = new ReplacementNotes;  // never destroyed: writers may outlive main
    return *notes;
}

fs::path replacement_notes_folder() {
    ReplacementNotes& notes = replacement_notes();
    const std::lock_guard lock(notes.mutex);
    return notes.folder;
}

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

// True while the process that made an entry may still be writing it. A process of that id that
// started after the entry last changed only took over the id (ids begin again after a restart):
// the entry's writer is gone then. The entry's status-change time is the one to compare: making,
// renaming and changing the entry move it forward, and nothing sets it back.
bool writer_may_be_running(long long pid, const struct stat& entry) {
    if (!process_is_running(pid)) return false;
    const std::optional<std::chrono::system_clock::time_point> started = platform::process_start_time(pid);
    if (!started) return true;
    // /proc tells the start to within a second.
    return *started <= std::chrono::system_clock::from_time_t(entry.st_ctim.tv_sec) + std::chrono::seconds(2);
}

// The parts of a staging entry's name after its prefix: "<pid>-<rest>", where the pid is absent
// in names of older releases.
struct StagingName {
    std::optional<long long> pid;
    std::string restore_name;  // the final name of a replaced folder, when recorded
};

// Hidden names that earlier releases of the MPC export gave its copy in the making and the copy
// it replaced: they record neither a process nor a final name, so only their age tells when they
// are stale.
constexpr std::array<std::string_view, 2> earlier_staging_prefixes = {".tessaloom-export-", ".tessaloom-previous-"};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<StagingName> parse_staging_name(std::string_view name) {
    for (const std::string_view prefix : earlier_staging_prefixes) {
        if (starts_with(name, prefix)) return StagingName{};
    }
    std::string_view rest;
    if (starts_with(name, staged_folder_prefix)) {
        rest = name.substr(staged_folder_prefix.size());
    } else if (starts_with(name, staged_file_prefix)) {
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
    if (starts_with(name, staged_folder_prefix)) {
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
Result<Done> clone_entry(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return fail(system_error_text(errno));
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return fail(system_error_text(errno));
        std::error_code error;
        fs::directory_iterator entries(from, error);
        if (error) return fail(error.message());
        for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
            if (error) return fail(error.message());
            if (Result<Done> done = clone_entry(it->path(), to / it->path().filename()); !done) return done;
        }
        if (error) return fail(error.message());
        return Done{};
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(from, error);
        if (error) return fail(error.message());
        fs::create_symlink(target, to, error);
        if (error) return fail(error.message());
        return Done{};
    }
    if (!S_ISREG(info.st_mode)) return Done{};
    if (::link(from.c_str(), to.c_str()) == 0) return Done{};
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) return fail(error.message());
    return Done{};
}

// Carries the entries of `old_folder` that `keep` accepts and `new_folder` lacks into
// `new_folder`; folders present in both are compared entry by entry.
Result<Done> carry_over(const fs::path& old_folder, const fs::path& new_folder, const fs::path& relative,
                        const StagedFolder::KeepEntry& keep) {
    std::error_code error;
    fs::directory_iterator entries(old_folder, error);
    if (error) return fail(error.message());
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return fail(error.message());
        const fs::path name = it->path().filename();
        const fs::path target = new_folder / name;
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            struct stat old_info {};
            if (S_ISDIR(existing.st_mode) && ::lstat(it->path().c_str(), &old_info) == 0 && S_ISDIR(old_info.st_mode)) {
                if (Result<Done> done = carry_over(it->path(), target, relative / name, keep); !done) return done;
            }
            continue;
        }
        if (errno != ENOENT) return fail(system_error_text(errno));
        if (!keep || !keep(relative / name)) continue;
        if (Result<Done> done = clone_entry(it->path(), target); !done) return done;
    }
    if (error) return fail(error.message());
    return Done{};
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

void inject_no_folder_exchange(void (*between_renames)()) {
    exchange_refusal_for_test = ExchangeRefusal{true, between_renames};
}

void set_replacement_notes_folder(const fs::path& folder) {
    ReplacementNotes& notes = replacement_notes();
    const std::lock_guard lock(notes.mutex);
    notes.folder = folder;
}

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
Result<Done> list_tree(const fs::path& folder, std::vector<fs::path>& files, std::vector<fs::path>& folders) {
    folders.push_back(folder);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return fail(error.message());
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) return fail(error.message());
        const fs::file_status status = it->symlink_status(error);
        if (error) return fail(error.message());
        if (fs::is_directory(status)) {
            if (Result<Done> done = list_tree(it->path(), files, folders); !done) return done;
        } else if (fs::is_regular_file(status)) {
            files.push_back(it->path());
        }
    }
    if (error) return fail(error.message());
    return Done{};
}

Result<Done> fsync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail(system_error_text(errno));
    const int result = ::fsync(fd);
    const int error_number = errno;
    ::close(fd);
    if (result != 0) return fail(system_error_text(error_number));
    return Done{};
}

}  // namespace

Result<Done> sync_folder_tree(const fs::path& folder) {
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    if (Result<Done> done = list_tree(folder, files, folders); !done) return done;
    // A bounded number of files open at once; each batch starts all its writeback, then waits.
    constexpr std::size_t batch = 256;
    for (std::size_t first = 0; first < files.size(); first += batch) {
        const std::size_t last = std::min(files.size(), first + batch);
        std::vector<int> descriptors;
        std::optional<std::string> failure;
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
        if (failure) return fail(*failure);
    }
    // Deepest folders first: a folder's entry in its parent is synced after what it holds.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (Result<Done> done = fsync_path(*it, O_DIRECTORY); !done) return done;
    }
    return Done{};
}

void sweep_stale_staging(const fs::path& folder, std::chrono::seconds min_age) {
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error) return;
    struct Leftover {
        fs::path path;
        StagingName name;
        bool stale = false;  // old enough to be removed
    };
    std::vector<Leftover> leftovers;
    const auto now = std::chrono::system_clock::now();
    const long long own_pid = ::getpid();
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        std::optional<StagingName> parsed = parse_staging_name(name);
        if (!parsed) continue;
        if (is_live(it->path())) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // Another running process may still be writing it.
        if (parsed->pid && *parsed->pid != own_pid && writer_may_be_running(*parsed->pid, info)) continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        const bool stale = now - modified >= min_age;
        // A replaced folder whose writer is known to be gone (its process ended, or it is this
        // process and no write of ours holds it) is put back at once, whatever its age: until
        // then the kit is missing under its name.
        const bool restorable_now = parsed->pid.has_value() && !parsed->restore_name.empty();
        if (!stale && !restorable_now) continue;
        leftovers.push_back({it->path(), std::move(*parsed), stale});
    }
    for (const Leftover& leftover : leftovers) {
        // A folder that was being replaced when its writer stopped goes back under its name if
        // nothing took that name since.
        const std::string& restore_name = leftover.name.restore_name;
        if (!restore_name.empty() && restore_name.find('/') == std::string::npos && restore_name != "." &&
            restore_name != "..") {
            const platform::RenameResult restored =
                platform::rename_no_replace(leftover.path, parent_of(leftover.path) / restore_name);
            if (restored.outcome == platform::RenameOutcome::renamed) {
                sync_folder(parent_of(leftover.path));
                continue;
            }
        }
        if (!leftover.stale) continue;
        std::error_code ignored;
        fs::remove_all(leftover.path, ignored);
    }
}

namespace {

// Leaves the note of a replacement by two renames in `parent` (see recover_interrupted_replacements),
// synced before the first rename. Nothing when notes are off or the note cannot be written: the
// next writer in that folder still puts the old folder back.
std::optional<fs::path> leave_replacement_note(const fs::path& parent) {
    const fs::path notes_folder = replacement_notes_folder();
    if (notes_folder.empty()) return std::nullopt;
    std::error_code error;
    fs::create_directories(notes_folder, error);
    const fs::path folder = fs::absolute(parent, error);
    if (error) return std::nullopt;
    const fs::path note = notes_folder / (std::to_string(static_cast<long long>(::getpid())) + "-" + random_hex());
    register_live_staging(note);
    if (!write_file_staged(note, folder.string())) {
        unregister_live_staging(note);
        return std::nullopt;
    }
    return note;
}

void drop_replacement_note(const std::optional<fs::path>& note) {
    if (!note) return;
    std::error_code ignored;
    fs::remove(*note, ignored);
    unregister_live_staging(*note);
}

}  // namespace

void recover_interrupted_replacements() {
    const fs::path notes_folder = replacement_notes_folder();
    if (notes_folder.empty()) return;
    sweep_stale_staging(notes_folder);  // notes a killed writer was still writing
    std::error_code error;
    fs::directory_iterator entries(notes_folder, error);
    if (error) return;
    std::vector<fs::path> notes;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || is_live(it->path())) continue;
        const std::size_t dash = name.find('-');
        if (dash == std::string::npos || dash == 0 || dash > 12 ||
            name.find_first_not_of("0123456789") != dash) {
            continue;
        }
        const long long pid = std::stoll(name.substr(0, dash));
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        if (pid != ::getpid() && writer_may_be_running(pid, info)) continue;  // still replacing
        notes.push_back(it->path());
    }
    for (const fs::path& note : notes) {
        const Result<std::string> folder = read_regular_file(note, 1 << 16);
        std::error_code ignored;
        if (!folder.ok() || folder.value().empty()) {
            fs::remove(note, ignored);
            continue;
        }
        if (!fs::is_directory(folder.value(), ignored)) continue;  // not mounted now: a later start
        sweep_stale_staging(folder.value());
        fs::remove(note, ignored);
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
    if (Result<Done> synced = sync_folder_tree(part.empty() ? path_ : path_ / part); !synced) {
        return {platform::RenameOutcome::failed, synced.error()};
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

Result<Done> StagedFolder::commit_replacing(const KeepEntry& keep) {
    if (path_.empty() || final_path_.empty()) return fail(system_error_text(EBADF));
    struct stat info {};
    if (::lstat(final_path_.c_str(), &info) != 0) {
        if (errno != ENOENT) return fail(system_error_text(errno));
        const platform::RenameResult moved = commit_new(final_path_);
        if (moved.outcome == platform::RenameOutcome::renamed) return Done{};
        if (moved.outcome == platform::RenameOutcome::failed) return fail(moved.error);
        // Something took the name meanwhile: replace it like any existing folder.
        if (::lstat(final_path_.c_str(), &info) != 0) return fail(system_error_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) return fail(system_error_text(ENOTDIR));

    if (Result<Done> done = carry_over(final_path_, path_, fs::path(), keep); !done) return done;
    if (Result<Done> done = sync_folder_tree(path_); !done) return done;

    const ExchangeRefusal refusal = exchange_refusal_for_test;
    exchange_refusal_for_test = ExchangeRefusal{};
    if (!refusal.refused &&
        ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_EXCHANGE) == 0) {
        // The staging name now holds the old folder.
        sync_folder(parent_of(final_path_));
        discard();
        return Done{};
    }
    if (!refusal.refused && !exchange_is_unsupported(errno)) return fail(system_error_text(errno));

    // Two renames. In between, the old folder waits under a staging name that records the final
    // name, so that a sweep can restore it should the process stop right there; the note lets
    // the next start find this folder.
    std::string previous_name = path_.filename().string() + std::string(previous_marker) + final_path_.filename().string();
    if (previous_name.size() > longest_file_name) previous_name = path_.filename().string() + "-previous";
    const fs::path previous = parent_of(final_path_) / previous_name;
    const std::optional<fs::path> note = leave_replacement_note(parent_of(final_path_));
    register_live_staging(previous);
    if (::rename(final_path_.c_str(), previous.c_str()) != 0) {
        const int error_number = errno;
        unregister_live_staging(previous);
        drop_replacement_note(note);
        return fail(system_error_text(error_number));
    }
    if (refusal.between_renames != nullptr) refusal.between_renames();
    if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
        const int error_number = errno;
        (void)::rename(previous.c_str(), final_path_.c_str());
        unregister_live_staging(previous);
        drop_replacement_note(note);
        return fail(system_error_text(error_number));
    }
    sync_folder(parent_of(final_path_));
    // The old folder gives up its restorable name (taking the staging folder's, free now) before
    // it is removed: a stop part-way through the removal must not leave half a kit that a sweep
    // would put back.
    const fs::path& doomed = ::rename(previous.c_str(), path_.c_str()) == 0 ? path_ : previous;
    remove_tree(doomed);
    unregister_live_staging(previous);
    unregister_live_staging(path_);
    path_.clear();
    drop_replacement_note(note);
    return Done{};
}

Result<Done> StagedFolder::carry_over_existing(const KeepEntry& keep) {
    if (path_.empty() || final_path_.empty()) return fail(system_error_text(EBADF));
    struct stat info {};
    if (::lstat(final_path_.c_str(), &info) != 0) {
        if (errno == ENOENT) return Done{};
        return fail(system_error_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) return Done{};
    return carry_over(final_path_, path_, fs::path(), keep);
}

}  // namespace tessaloom
