/*
 * Decides whether a kit folder may be rebuilt, makes rebuilds of one folder take turns, and opens
 * the staging folder for a new build. The locks live in a process-wide table keyed by path text,
 * so they order threads of this process only. Staging runs its checks from the least intrusive on:
 * the refusal test only reads, and just after it is the base folder created. The lock and the
 * staging are separate, so a caller takes the lock first and keeps it until its build is done.
 */
#include "mpc_exporter/kit_folder_guard.h"

#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include "unicode_text.h"

namespace tessaloom::mpc {

namespace {

namespace fs = std::filesystem;

struct LockTable {
    std::mutex mutex;
    // Weak pointers let a mutex die with its last holder or waiter; the table alone does not keep
    // it alive.
    std::map<std::string, std::weak_ptr<std::mutex>> locks;  // guarded by `mutex`
};

LockTable& lock_table() {
    static LockTable table;
    return table;
}

std::string lock_key(const fs::path& folder) {
    std::error_code error;
    // Works for a folder that does not exist yet: the existing part of the path has its links
    // resolved and the rest is only normalised.
    fs::path key = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) key = fs::absolute(folder, error).lexically_normal();
    // Trailing slashes are dropped, or "kits/A/" and "kits/A" would get two different mutexes; a
    // lone "/" stays.
    std::string text = key.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

KitFolderLock::KitFolderLock(const fs::path& kit_folder) {
    LockTable& table = lock_table();
    {
        std::lock_guard guard(table.mutex);
        const std::string key = lock_key(kit_folder);
        // Sweeps out entries nobody uses any more, so the table does not grow with each folder
        // ever built.
        for (auto it = table.locks.begin(); it != table.locks.end();) {
            it = it->second.expired() ? table.locks.erase(it) : std::next(it);
        }
        // A new key yields an empty weak pointer, whose lock() is null, so new and expired entries
        // take the same path below.
        std::weak_ptr<std::mutex>& slot = table.locks[key];
        mutex_ = slot.lock();
        if (!mutex_) {
            mutex_ = std::make_shared<std::mutex>();
            slot = mutex_;
        }
    }
    // Waits after the table mutex is released; otherwise one busy folder would hold up locks on
    // all others. The mutex is not recursive: a thread must not lock a folder it already holds.
    mutex_->lock();
}

KitFolderLock::~KitFolderLock() { mutex_->unlock(); }

namespace {

// Whether `folder` may be written: absent, not a folder (creating it fails with the system's
// text), unreadable (the build fails on its own), empty, or holding "Expansion.xml" (any letter
// case) or one of `marks`.
bool may_write_kit_folder(const fs::path& folder, std::initializer_list<std::string> marks) {
    std::error_code error;
    if (!fs::exists(folder, error)) return true;
    if (!fs::is_directory(folder, error)) return true;
    fs::directory_iterator entries(folder, error);
    if (error) return true;
    bool empty = true;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        empty = false;
        // Marks are compared exactly, unlike "Expansion.xml": for a kit "Drums", an entry
        // "drums.xpm" does not count.
        const std::string entry = it->path().filename().string();
        if (unicode::ascii_iequals(entry, "Expansion.xml")) return true;
        for (const std::string& mark : marks) {
            if (entry == mark) return true;
        }
    }
    return empty;
}

}  // namespace

std::optional<std::string> not_a_kit_folder_message(const fs::path& kit_folder, std::string_view kit_name) {
    const std::string name(kit_name);
    if (may_write_kit_folder(kit_folder, {name + ".xtd", name + ".xpm", name + "_[TrackData]"})) return std::nullopt;
    return "The folder " + kit_folder.string() +
           " already exists and is not an MPC kit (no Expansion.xml, " + name + ".xtd or " + name +
           ".xpm); it was left untouched. Choose another kit name or output folder.";
}

std::optional<std::string> not_a_keygroup_folder_message(const fs::path& package_folder, std::string_view name) {
    const std::string kit(name);
    if (may_write_kit_folder(package_folder, {kit + ".xtd", kit + ".xpm"})) return std::nullopt;
    return "The folder " + package_folder.string() + " already exists and is not an MPC kit (no Expansion.xml, " +
           kit + ".xtd or " + kit + ".xpm); it was left untouched. Choose another instrument name or output folder.";
}

StagedKitFolder stage_kit_folder(const fs::path& base, const std::string& folder_name,
                                 std::optional<std::string_view> kit_name) {
    StagedKitFolder folder{base / folder_name, std::nullopt, std::nullopt, {}};
    if (kit_name) {
        // Checked before anything is created, so a refusal leaves the disk as it was.
        folder.refusal = not_a_kit_folder_message(folder.path, *kit_name);
        if (folder.refusal) return folder;
    }
    fs::create_directories(base, folder.error);
    if (folder.error) return folder;
    std::error_code type_error;
    // The kit check lets a plain file of this name pass, so it is caught here and reported as an
    // error, not a refusal.
    if (fs::exists(folder.path, type_error) && !fs::is_directory(folder.path, type_error)) {
        folder.error = std::make_error_code(std::errc::not_a_directory);
        return folder;
    }
    // Cleared so that a value left by an earlier call is not reported as the cause; if it is still
    // 0 after a failure, EIO stands in, keeping `error` set whenever `staging` is empty without a
    // refusal.
    errno = 0;
    Result<StagedFolder> staged = StagedFolder::create_for(folder.path);
    if (!staged.ok()) {
        folder.error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        return folder;
    }
    folder.staging.emplace(std::move(staged.value()));
    return folder;
}

}  // namespace tessaloom::mpc
