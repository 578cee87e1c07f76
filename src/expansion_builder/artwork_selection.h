#pragma once
// Where an expansion's cover comes from. Every expansion gets exactly one square JPEG at the top
// of its kit folder, named after its identifier ("{identifier}.jpg"); the sources are tried in
// order: the image the user chose, an image already in the kit, the artwork beside the kits in
// the source folder, and a drawn cover. The other images at the top of the kit are then removed.
//
// Runs on the build job's thread (find_bundle_artwork also on a scan route's worker); no locks.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tessaloom::expansion_builder {

// 10 × (number of "/" in the path) + the name class: 4 for the avoided name, 0 for
// "expansion.*", 1 for names beginning "cover", "artwork", "art" or "front", else 2 (names
// compared lower-cased). Smaller is better.
std::uint64_t rank_artwork(std::string_view path_text, std::string_view avoided_name);

// The best-ranked JPEG or PNG directly in `folder` (debris names skipped), or nothing.
std::optional<std::filesystem::path> find_bundle_artwork(const std::filesystem::path& folder);

struct ArtworkOutcome {
    std::string status;           // "custom", "converted", "inherited", "generated" or "none"
    std::string cover_file_name;  // "{identifier}.jpg"
};

struct ArtworkRequest {
    std::filesystem::path kit_folder;
    std::vector<std::string> files;  // the kit's regular files, relative, "/"-separated
    std::string title;               // display name; seeds the drawn cover
    std::string identifier;
    std::optional<std::filesystem::path> bundle_artwork;
    std::optional<std::string> chosen_image;  // as the user gave it (cleaned here)
    bool draw_fallback = true;
};

// Makes the kit's cover. Images are decoded by the format their extension names (JPEG or PNG
// only), with no EXIF turn; a source that is missing, unreadable or cannot be written is passed
// over without a message. The other top-level images are removed only once a cover has been
// written (or when no source applies and drawing is off: outcome "none"). The only failure is
// that of the drawn cover, with the writer's message.
Result<ArtworkOutcome> ensure_artwork(const ArtworkRequest& request);

}  // namespace tessaloom::expansion_builder
