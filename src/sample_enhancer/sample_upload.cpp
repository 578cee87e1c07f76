#include "sample_enhancer/sample_upload.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "sample_enhancer/staged_file.h"

namespace tessaloom::enhancer {

namespace {

bool is_valid_utf8(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 c;
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

// Letters and digits in the Unicode sense: the Alphabetic property or a numeric category.
bool is_letter_or_digit(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
        return true;
    }
    const std::int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string clean_upload_name(std::string_view name) {
    std::string clean;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c;
        U8_NEXT(name.data(), offset, length, c);
        if (c < 0) {
            continue;  // invalid byte sequences are dropped like any other unwanted character
        }
        if (c == ' ' || c == '-' || c == '.' || c == '_' || is_letter_or_digit(c)) {
            clean.append(name.substr(static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(offset - start)));
        }
    }
    if (clean.empty()) {
        return std::string(default_dropped_name);
    }
    return clean;
}

std::filesystem::path dropped_samples_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && is_valid_utf8(home)) {
        return std::filesystem::path(home) / "Music" / "MPC" / "Dropped_Samples";
    }
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        temporary = "/tmp";
    }
    return temporary / "MPC_Dropped_Samples";
}

Outcome<StoredSample> store_dropped_sample(const std::optional<std::string>& filename,
                                           std::string_view bytes) {
    if (bytes.empty()) {
        return Outcome<StoredSample>::failure("Uploaded file is empty");
    }
    const std::string clean = clean_upload_name(filename.value_or(std::string(default_dropped_name)));
    const std::filesystem::path folder = dropped_samples_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Outcome<StoredSample>::failure("Cannot create drop directory: " + error.message());
    }
    // "." and ".." survive the cleaning but name folders; refuse them before staging.
    if (clean == "." || clean == "..") {
        return Outcome<StoredSample>::failure(
            "Failed to save audio file: " +
            std::error_code(EISDIR, std::generic_category()).message());
    }
    const std::filesystem::path target = folder / clean;
    if (MaybeError write_error = write_file_staged(target, bytes)) {
        return Outcome<StoredSample>::failure("Failed to save audio file: " + *write_error);
    }
    StoredSample stored;
    stored.filepath = target.string();
    stored.filename = clean;
    stored.bytes_received = bytes.size();
    return Outcome<StoredSample>::success(std::move(stored));
}

}  // namespace tessaloom::enhancer
