#pragma once
// Covers put into an existing kit folder from outside: the user's own picture (a file, or the
// best picture of a folder, with an optional square cut-out) and the cover routes' guard.
//
// Covers replace the kit's cover file and delete the other pictures directly in the kit folder,
// so both only ever write into a folder that the package builders would rebuild: empty, or one
// that already looks like a kit (Expansion.xml, a track file, a program or a sample folder).
//
// Threads: any engine worker; file and image work in place.
#include <filesystem>
#include <optional>
#include <string>

#include "artwork/cover_image.h"
#include "base/result.h"

namespace tessaloom::auto_producer {

// Done when `kit_folder` (which exists) may receive a cover; otherwise fails with the refusal text.
Result<Done> refuse_cover_folder(const std::filesystem::path& kit_folder);

// The picture to use from a folder: a file whose lower-cased name starts with "com." and ends
// with ".jpg", ".png" or ".jpeg" at once; else the last listed of cover.jpg, cover.png,
// artwork.jpg, artwork.png; else the first other .jpg, .jpeg, .png, .webp or .bmp. Only regular
// files directly inside, in listing order. Nothing when there is none.
std::optional<std::filesystem::path> choose_picture_in_folder(const std::filesystem::path& folder);

// The square of the picture (centred, or the crop held inside it) as the kit's 1000 × 1000
// baseline JPEG cover at `cover_path`, then the kit folder's other pictures deleted (the cover
// and `source` kept). Fails with "Failed to decode image file: {}" or "Failed to save JPEG: {}".
Result<Done> write_cover_from_picture(const std::filesystem::path& source,
                                      const std::optional<artwork::CropSquare>& crop,
                                      const std::filesystem::path& kit_folder, const std::filesystem::path& cover_path);

struct CustomCoverRequest {
    std::string image_path;  // as typed, picked or dropped
    std::string kit_dir;
    std::optional<artwork::CropSquare> crop;
};

// The whole custom-cover step: the written cover path, or the failure text ("Source image not
// found: {}", "No image found in directory '{}'", "Kit directory not found", the guard's text, and
// the two above).
Result<std::filesystem::path> apply_custom_image(const CustomCoverRequest& request);

}  // namespace tessaloom::auto_producer
