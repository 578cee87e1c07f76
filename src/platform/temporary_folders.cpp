#include "platform/temporary_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace tessaloom::platform {

namespace {

namespace fs = std::filesystem;

constexpr mode_t private_mode = 0700;

fs::path temporary_base() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error || base.empty()) base = "/tmp";
    return base;
}

// Whether `folder` is a real folder of this user that no one else may write into, after making
// it so where that is ours to do: created when missing (0700), group and other rights taken
// away from one of ours. A link, anything but a folder, and another user's folder are refused
// untouched; the reason goes to `why`.
bool make_private(const fs::path& folder, std::string& why) {
    if (::mkdir(folder.c_str(), private_mode) != 0 && errno != EEXIST) {
        why = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // Opened without following a link, and checked on what was opened: the name cannot be
    // swapped between the check and the change of mode.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const bool not_folder = errno == ELOOP || errno == ENOTDIR;
        why = folder.string() + (not_folder ? " is not a folder" : ": " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    bool usable = ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode);
    if (!usable) {
        why = folder.string() + " is not a folder";
    } else if (info.st_uid != ::geteuid()) {
        why = folder.string() + " belongs to another user";
        usable = false;
    } else if ((info.st_mode & 077) != 0 && ::fchmod(descriptor, private_mode) != 0) {
        why = folder.string() + ": " + std::strerror(errno);
        usable = false;
    }
    ::close(descriptor);
    return usable;
}

// $XDG_RUNTIME_DIR when it is an absolute path to a real folder of this user that only this
// user can enter, as the desktop sets it up.
std::optional<fs::path> private_runtime_folder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || *value != '/') return std::nullopt;
    struct stat info {};
    if (::lstat(value, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return fs::path(value);
}

}  // namespace

Result<fs::path> user_temporary_folder(std::string_view name) {
    const fs::path base = temporary_base();
    const std::string own = std::string(name) + "-" + std::to_string(::geteuid());
    std::string why;
    std::string reasons;
    const auto note = [&reasons, &why] {
        if (!reasons.empty()) reasons += "; ";
        reasons += why;
    };

    if (make_private(base / std::string(name), why)) return base / std::string(name);
    note();
    if (make_private(base / own, why)) return base / own;
    note();
    if (const std::optional<fs::path> runtime = private_runtime_folder()) {
        if (make_private(*runtime / std::string(name), why)) return *runtime / std::string(name);
        note();
    }
    // A folder made afresh is kept for the rest of the run, so a squatted name costs one such
    // folder per process, not one per call.
    static std::mutex made_lock;
    static std::map<fs::path, fs::path> made;
    const std::lock_guard<std::mutex> guard(made_lock);
    if (const auto found = made.find(base / own); found != made.end() && make_private(found->second, why)) {
        return found->second;
    }
    std::string pattern = (base / (own + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) return made[base / own] = fs::path(pattern);
    why = pattern + ": " + std::strerror(errno);
    note();
    return fail("No private temporary folder could be made: " + reasons);
}

}  // namespace tessaloom::platform
