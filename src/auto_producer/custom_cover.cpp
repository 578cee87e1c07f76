/*
 * Replaces the cover of a kit that is already written with a picture chosen by the user.
 * apply_custom_image settles the source picture first, then the kit folder, and only then hands
 * both to write_cover_from_picture. The cover's location is read from the kit's own description,
 * so refuse_cover_folder has to pass before that path is written to. Lookups, decoding and
 * encoding all come before the first write, so a request refused there leaves the kit folder as it
 * was.
 */
#include "auto_producer/custom_cover.h"

#include <deque>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_folder_guard.h"

namespace tessaloom::auto_producer {

namespace {

namespace fs = std::filesystem;

constexpr int cover_quality = 75;

// The length test comes first: without it the subtraction would wrap for a short text and substr
// would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Asks about the entry itself, so a link counts as present even when its target is missing.
bool exists_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

Result<Done> refuse_cover_folder(const fs::path& kit_folder) {
    std::error_code error;
    if (!fs::is_directory(kit_folder, error)) return fail("Kit directory not found");
    const std::optional<std::string> name = mpc::last_path_component(kit_folder);
    if (auto refusal = mpc::not_a_kit_folder_message(kit_folder, name.value_or(""))) return fail(*refusal);
    // The cover goes where the kit's description points; a description naming the track file, a
    // sample or the description itself would have that file replaced by a JPEG.
    const std::string cover_name = mpc::kit_cover_path(kit_folder).filename().string();
    if (!mpc::is_image_file_name(cover_name)) {
        return fail("The kit's Expansion.xml names '" + unicode::to_valid_utf8(cover_name) +
                    "' as its cover, which is not an image file");
    }
    return Done{};
}

// A picture named "com.*" with a .jpg, .jpeg or .png ending wins at once; then come the four cover
// and artwork names, then other pictures. Named covers go to the front, so the last one met wins:
// a.png, cover.jpg, artwork.png in that order gives artwork.png. The directory's own order decides
// ties. A read error part way through keeps the candidates found so far.
std::optional<fs::path> choose_picture_in_folder(const fs::path& folder) {
    std::deque<fs::path> candidates;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        // An entry whose type can't be read is skipped, and the search goes on.
        std::error_code type_error;
        if (!entries->is_regular_file(type_error)) continue;
        const std::string name = unicode::to_lower(entries->path().filename().string());
        if (name.rfind("com.", 0) == 0 && (ends_with(name, ".jpg") || ends_with(name, ".png") || ends_with(name, ".jpeg"))) {
            return entries->path();
        }
        if (name == "cover.jpg" || name == "cover.png" || name == "artwork.jpg" || name == "artwork.png") {
            candidates.push_front(entries->path());
        } else if (ends_with(name, ".jpg") || ends_with(name, ".jpeg") || ends_with(name, ".png") ||
                   ends_with(name, ".webp") || ends_with(name, ".bmp")) {
            candidates.push_back(entries->path());
        }
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

Result<Done> write_cover_from_picture(const fs::path& source, const std::optional<artwork::CropSquare>& crop,
                                      const fs::path& kit_folder, const fs::path& cover_path) {
    // The picture is fully in memory before anything is written, so the source may be the current
    // cover itself.
    Result<artwork::RgbImage> decoded = artwork::decode_path(source);
    if (!decoded.ok()) return fail("Failed to decode image file: " + decoded.error());
    const Result<std::string> encoded = artwork::encode_jpeg(artwork::square_cover(decoded.value(), crop), cover_quality);
    if (!encoded.ok()) return fail("Failed to save JPEG: " + encoded.error());
    std::error_code error;
    // The status is taken without following links, so a link at the cover path is refused like a
    // folder. An absent cover is fine.
    const fs::file_status status = fs::symlink_status(cover_path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return fail("Failed to save JPEG: " + cover_path.string() + " is not a regular file");
    }
    if (Result<Done> saved = write_file_staged(cover_path, encoded.value()); !saved) {
        return fail("Failed to save JPEG: " + saved.error());
    }
    // Only after the new cover is in place.
    mpc::remove_extra_cover_images_except(kit_folder, cover_path, source);
    return Done{};
}

Result<fs::path> apply_custom_image(const CustomCoverRequest& request) {
    fs::path picture = path_text::clean_path_string(request.image_path);
    // The picture is checked before the kit folder, so when both are wrong the caller gets the
    // picture's message.
    if (!exists_at(picture)) return fail("Source image not found: " + unicode::to_valid_utf8(picture.string()));
    std::error_code error;
    if (fs::is_directory(picture, error)) {
        const std::optional<fs::path> chosen = choose_picture_in_folder(picture);
        if (!chosen) return fail("No image found in directory '" + unicode::to_valid_utf8(picture.string()) + "'");
        picture = *chosen;
    }
    const fs::path kit_folder = path_text::clean_path_string(request.kit_dir);
    if (!exists_at(kit_folder)) return fail("Kit directory not found");
    if (const Result<Done> allowed = refuse_cover_folder(kit_folder); !allowed) return fail(allowed.error());
    // Asks the same function that refuse_cover_folder has just checked, so the path written to is
    // the one whose name was approved.
    const fs::path cover_path = mpc::kit_cover_path(kit_folder);
    if (const Result<Done> written = write_cover_from_picture(picture, request.crop, kit_folder, cover_path); !written) {
        return fail(written.error());
    }
    return cover_path;
}

}  // namespace tessaloom::auto_producer
