/*
 * Copies a folder tree one entry at a time, after checking that the destination does not lie
 * within the source. The walk recurses into folders and hands regular files to a helper that
 * copies to a temporary name and renames. The first error, or a cancel, travels back up through
 * the recursion as a failed result.
 */
#include "expansion_builder/kit_copy.h"

#include <random>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/kit_discovery.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

std::string describe(const fs::path& path, const std::error_code& error) {
    return unicode::to_valid_utf8(path.string()) + ": " + error.message();
}

// The destination's place in the file system as far as it can be known before it exists:
// the canonical form of its deepest existing ancestor with the rest appended.
fs::path resolved_location(const fs::path& path) {
    std::error_code error;
    // Made absolute first, because weakly_canonical can leave a relative path relative when no
    // part of it exists.
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path;
    return fs::weakly_canonical(absolute, error).lexically_normal();
}

Result<Done> copy_file_via_temporary(const fs::path& from, const fs::path& to) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system.
    const fs::path temporary = to.parent_path() / (".tsl-copy-" + std::to_string(random()) + ".part");
    std::error_code error;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, to, error);
    if (error) {
        // A separate error code, so that the clean-up does not overwrite the cause reported below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(describe(from, error));
    }
    return Done{};
}

Result<Done> copy_tree(const fs::path& source, const fs::path& destination, const std::atomic<bool>& cancel) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) return fail(describe(destination, error));
    fs::directory_iterator listing(source, error);
    if (error) return fail(describe(source, error));
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        // Relaxed order is enough, since the flag announces no other data.
        if (cancel.load(std::memory_order_relaxed)) return fail(build_cancelled_text);
        if (error) return fail(describe(source, error));
        // The entry's own status, not that of a link's target: a link is then neither file nor
        // folder and falls through both branches.
        const fs::file_status status = it->symlink_status(error);
        if (error) return fail(describe(it->path(), error));
        const fs::path name = it->path().filename();
        if (is_ignored_name(unicode::to_valid_utf8(name.string()))) continue;
        if (fs::is_regular_file(status)) {
            if (Result<Done> copied = copy_file_via_temporary(it->path(), destination / name); !copied) return copied;
        } else if (fs::is_directory(status)) {
            if (Result<Done> copied = copy_tree(it->path(), destination / name, cancel); !copied) return copied;
        }
        // Links, devices, sockets: not part of a kit.
    }
    // A failed increment makes the iterator equal to the end, so the loop stops as if the folder
    // were finished. This check tells the two apart.
    if (error) return fail(describe(source, error));
    return Done{};
}

}  // namespace

std::optional<std::string> destination_inside_kit_refusal(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // canonical needs an existing path, so a missing source is refused here, before any folder is
    // created.
    const fs::path resolved_source = fs::canonical(source, error);
    if (error) return describe(source, error);
    if (path_text::is_inside(resolved_source, resolved_location(destination))) {
        return "the destination " + unicode::to_valid_utf8(destination.string()) +
               " lies inside the kit folder being copied";
    }
    return std::nullopt;
}

Result<Done> copy_kit_folder(const fs::path& source, const fs::path& destination, const std::atomic<bool>& cancel) {
    if (auto refusal = destination_inside_kit_refusal(source, destination)) return fail(*refusal);
    return copy_tree(source, destination, cancel);
}

}  // namespace tessaloom::expansion_builder
