/*
 * Packs a folder into a zip archive with libzip in such a way that the target path changes only
 * once a complete archive is on disk. The folder is first walked into a sorted list of entries,
 * the list is handed to libzip, and closing the libzip handle writes the bytes to a staging file
 * beside the target. That file is synced and then renamed over the target, in this order. Once the
 * staging file exists, each failure is returned through one lambda that removes it.
 */
#include "platform/zip_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaloom::platform {

namespace {

namespace fs = std::filesystem;

struct ArchiveEntry {
    std::string name;  // "{folder name}/relative/path", with a trailing "/" for folders
    fs::path source;   // empty for folders
};

// The text belongs to the archive handle, so it is copied here and must be fetched before
// zip_discard frees the handle.
std::string zip_error_text(zip_t* archive) {
    const char* text = zip_strerror(archive);
    return text != nullptr ? text : "unknown zip error";
}

// The folder's entries in path order (a folder before what it holds); links and special files
// are left out, and so is everything below a link.
Result<Done> collect_entries(const fs::path& folder, const std::string& top, std::vector<ArchiveEntry>& entries) {
    std::vector<std::pair<std::string, ArchiveEntry>> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) return fail("Can't list " + folder.string() + ": " + error.message());
    for (auto it = fs::begin(walk); it != fs::end(walk); it.increment(error)) {
        if (error) return fail("Can't list " + folder.string() + ": " + error.message());
        // Read without following links: a link to a file shows up as a link, matches neither
        // branch below and is dropped.
        const fs::file_status status = it->symlink_status(error);
        if (error) return fail("Can't read the type of " + it->path().string() + ": " + error.message());
        // For the folder "/data/photos", the file "/data/photos/2024/a.jpg" gives "2024/a.jpg"
        // here and the entry name "photos/2024/a.jpg".
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (fs::is_directory(status)) {
            found.push_back({relative, {top + "/" + relative + "/", {}}});
        } else if (fs::is_regular_file(status)) {
            found.push_back({relative, {top + "/" + relative, it->path()}});
        }
    }
    // Sorting by components keeps "a/b" right after "a" (a plain text sort would put "a b" between).
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return fs::path(a.first) < fs::path(b.first);
    });
    // Added ahead of the sorted entries, so even an empty folder gives an archive with one entry.
    entries.push_back({top + "/", {}});
    for (auto& [relative, entry] : found) entries.push_back(std::move(entry));
    return Done{};
}

// Only registers the entries: libzip reads file contents when the archive is closed, so the
// sources must stay in place until then and a read error can still surface at zip_close.
Result<Done> add_entries(zip_t* archive, const std::vector<ArchiveEntry>& entries) {
    for (const ArchiveEntry& entry : entries) {
        if (entry.source.empty()) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_GUESS) < 0) return fail(zip_error_text(archive));
            continue;
        }
        zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);
        if (source == nullptr) return fail("Can't read " + entry.source.string() + ": " + zip_error_text(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A successful zip_file_add hands the source over to the archive; after a failed one
            // it still belongs to this function.
            zip_source_free(source);
            return fail(zip_error_text(archive));
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
            return fail(zip_error_text(archive));
        }
    }
    return Done{};
}

Result<Done> sync_file(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(std::string("Can't open ") + path.string() + ": " + std::strerror(errno));
    const bool synced = ::fsync(descriptor) == 0;
    // close may overwrite errno, so the fsync error is put aside first.
    const int saved = errno;
    ::close(descriptor);
    if (!synced) return fail(std::string("Can't sync ") + path.string() + ": " + std::strerror(saved));
    return Done{};
}

}  // namespace

Result<Done> zip_folder(const fs::path& folder, const fs::path& archive) {
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(archive, error);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) {
        return fail(archive.string() + " exists and is not a regular file");
    }
    std::string top = folder.filename().string();
    // A path ending in a slash has an empty filename; "/data/photos/" gets "photos" through its
    // parent.
    if (top.empty()) top = folder.parent_path().filename().string();
    std::vector<ArchiveEntry> entries;
    // Runs before the staging file is created, so that file is not listed when the archive goes
    // inside the folder being zipped.
    if (Result<Done> collected = collect_entries(folder, top, entries); !collected) return collected;

    // Named like the engine's other staged files (".tessaloom-staged-<pid>-…", staged_folder.h),
    // so the next writer in this folder sweeps away what a killed zip left; libzip's own
    // temporary ("<that name>.XXXXXX") carries the same prefix.
    std::string staging =
        (archive.parent_path() / (".tessaloom-staged-" + std::to_string(static_cast<long long>(::getpid())) + "-zip-XXXXXX"))
            .string();
    const int descriptor = ::mkstemp(staging.data());
    if (descriptor < 0) return fail("Can't create a file beside " + archive.string() + ": " + std::strerror(errno));
    // mkstemp makes the file private; an archive in Downloads is there to be passed on.
    (void)::fchmod(descriptor, 0644);
    ::close(descriptor);
    const fs::path staged(staging);
    auto give_up = [&](std::string reason) -> Result<Done> {
        // This call reuses error, which is why the reason has to arrive as a finished string.
        fs::remove(staged, error);
        return fail(std::move(reason));
    };

    int open_error = 0;
    // mkstemp has left an empty file here; ZIP_TRUNCATE makes libzip start afresh instead of
    // reading it as an archive.
    zip_t* zip = zip_open(staging.c_str(), ZIP_TRUNCATE, &open_error);
    if (zip == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, open_error);
        std::string reason = zip_error_strerror(&details);
        zip_error_fini(&details);
        return give_up("Can't start the archive: " + reason);
    }
    if (Result<Done> added = add_entries(zip, entries); !added) {
        zip_discard(zip);
        return give_up(added.error());
    }
    // The archive is actually written here. A failed zip_close leaves the handle open, so it still
    // has to be discarded, after its error text is taken.
    if (zip_close(zip) < 0) {
        std::string reason = zip_error_text(zip);
        zip_discard(zip);
        return give_up(reason);
    }
    if (Result<Done> synced = sync_file(staged); !synced) return give_up(synced.error());
    // Both names are in the same folder, so this stays within one directory and replaces an older
    // archive in one step.
    fs::rename(staged, archive, error);
    if (error) return give_up("Can't move the archive into place at " + archive.string() + ": " + error.message());
    return Done{};
}

}  // namespace tessaloom::platform
