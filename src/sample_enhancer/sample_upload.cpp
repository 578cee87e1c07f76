/*
 * Cleans the name of an uploaded file and stores its bytes in the drop folder through a staged
 * write. The name passes through `clean_upload_name` before it is joined to the folder, so no path
 * separator in it can lead elsewhere. Each step that fails returns its own message, and the stored
 * record is filled in only after the write has succeeded.
 */
#include "sample_enhancer/sample_upload.h"

#include <cerrno>
#include <system_error>

#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "platform/folders.h"
#include "platform/temporary_folders.h"

namespace tessaloom::enhancer {

// Characters are dropped, not replaced, so the parts of a path run together: "../kit/kick 1.wav"
// becomes "..kitkick 1.wav".
std::string clean_upload_name(std::string_view name) {
    std::string clean;
    unicode::for_each_code_point(name, [&clean](char32_t c) {
        // Ill-formed bytes arrive as U+FFFD, which is neither letter nor digit: dropped.
        if (c == ' ' || c == '-' || c == '.' || c == '_' || unicode::is_alphanumeric(c)) {
            unicode::append_utf8(clean, c);
        }
    });
    if (clean.empty()) {
        return std::string(default_dropped_name);
    }
    return clean;
}

Result<std::filesystem::path> dropped_samples_folder() {
    if (std::optional<std::filesystem::path> home = platform::home_dir()) {
        return *home / "Music" / "MPC" / "Dropped_Samples";
    }
    return platform::user_temporary_folder("MPC_Dropped_Samples");
}

Result<StoredSample> store_dropped_sample(const std::optional<std::string>& filename,
                                           std::string_view bytes) {
    // Tested first, so an empty upload creates no folder.
    if (bytes.empty()) {
        return fail("Uploaded file is empty");
    }
    // A missing name gets the default here; a present but empty one gets it inside
    // `clean_upload_name`.
    const std::string clean = clean_upload_name(filename.value_or(std::string(default_dropped_name)));
    const Result<std::filesystem::path> drop_folder = dropped_samples_folder();
    if (!drop_folder.ok()) {
        return fail("Cannot create drop directory: " + drop_folder.error());
    }
    const std::filesystem::path& folder = drop_folder.value();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error code decides, because `create_directories` also returns false when the folder
    // already exists.
    if (error) {
        return fail("Cannot create drop directory: " + error.message());
    }
    // "." and ".." survive the cleaning but name folders; refuse them before staging.
    if (clean == "." || clean == "..") {
        return fail(
            "Failed to save audio file: " +
            std::error_code(EISDIR, std::generic_category()).message());
    }
    const std::filesystem::path target = folder / clean;
    if (Result<Done> saved = write_file_staged(target, bytes); !saved) {
        return fail("Failed to save audio file: " + saved.error());
    }
    StoredSample stored;
    stored.filepath = target.string();
    stored.filename = clean;
    stored.bytes_received = bytes.size();
    return stored;
}

}  // namespace tessaloom::enhancer
