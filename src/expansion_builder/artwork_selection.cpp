/*
 * Produces a kit's cover from the first source that works and then clears the kit folder's top
 * level of other images. ensure_artwork offers each source to write_cover_from, which answers
 * false for every kind of failure, so the next source simply gets its turn. A success passes
 * through the finish lambda, which runs the clean-up. That order matters: a source may itself be
 * one of the images about to be deleted. Ranking decides which of several images is tried first.
 */
#include "expansion_builder/artwork_selection.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "artwork/cover_image.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "expansion_builder/expansion_cover.h"
#include "expansion_builder/kit_discovery.h"
#include "files/staged_file.h"
#include "mpc_exporter/export_naming.h"

namespace tessaloom::expansion_builder {

namespace {

namespace fs = std::filesystem;

// The wide set decides what counts as an image and is cleaned up; the narrow one below decides
// what can become a cover. A "webp" file is therefore removed from the top of the kit but never
// converted.
constexpr std::array<std::string_view, 8> image_extensions = {"jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff"};
constexpr std::array<std::string_view, 3> usable_extensions = {"jpg", "jpeg", "png"};

// "Cover.JPG" gives "jpg". A missing extension, a lone dot or invalid UTF-8 gives an empty string,
// which is_one_of rejects for every set.
std::string lowered_extension(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !unicode::is_valid_utf8(extension)) return {};
    return unicode::to_lower(extension.substr(1));
}

template <std::size_t N>
bool is_one_of(const std::string& value, const std::array<std::string_view, N>& set) {
    return !value.empty() && std::find(set.begin(), set.end(), value) != set.end();
}

// Deletes the top-level images of the kit folder other than `keep`.
void clean_up_images(const fs::path& kit_folder, const std::optional<fs::path>& keep) {
    std::error_code error;
    fs::directory_iterator listing(kit_folder, error);
    if (error) return;
    // Paths are collected first and deleted after the walk, because it is unspecified whether a
    // directory iterator notices entries removed while it runs.
    std::vector<fs::path> doomed;
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        if (error) break;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || !is_one_of(lowered_extension(it->path()), image_extensions)) continue;
        if (keep && mpc::same_path_components(it->path(), *keep)) continue;
        doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

// Decodes a JPEG or PNG source, squares it and writes the cover. `always_resize`: the chosen
// image becomes 1000 × 1000 whatever its size; kit and bundle images are only reduced.
bool write_cover_from(const fs::path& source, const fs::path& target, bool always_resize) {
    if (!is_one_of(lowered_extension(source), usable_extensions)) return false;
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return false;
    // The source is fully decoded into memory before anything is written, so source and target may
    // be the same file, as when the kit's existing cover is converted again.
    const Result<artwork::RgbImage> decoded = artwork::decode_path_by_extension(source);
    if (!decoded.ok()) return false;
    const artwork::RgbImage& image = decoded.value();
    // The largest centred square is kept: 1600 × 1000 gives side 1000, left 300 and top 0. An odd
    // surplus pixel is cut from the right or the bottom.
    const std::uint32_t side = std::min(image.width, image.height);
    artwork::RgbImage square = image;
    if (image.width != image.height) {
        square.width = side;
        square.height = side;
        // Three bytes per pixel, computed in size_t: a side of 40000 needs 4,800,000,000 bytes,
        // which would wrap in 32 bits.
        square.pixels.resize(std::size_t{side} * side * 3);
        const std::uint32_t left = (image.width - side) / 2;
        const std::uint32_t top = (image.height - side) / 2;
        for (std::uint32_t y = 0; y < side; ++y) {
            std::copy_n(image.at(left, top + y), std::size_t{side} * 3, square.pixels.data() + std::size_t{y} * side * 3);
        }
    }
    if (always_resize || side > artwork::square_cover_side) {
        square = artwork::resize_lanczos3(square, artwork::square_cover_side, artwork::square_cover_side);
    }
    const Result<std::string> encoded = artwork::encode_jpeg(square, 75);
    if (!encoded.ok()) return false;
    return write_file_staged(target, encoded.value()).ok();
}

}  // namespace

std::uint64_t rank_artwork(std::string_view path_text, std::string_view avoided_name) {
    const std::uint64_t slashes = static_cast<std::uint64_t>(std::count(path_text.begin(), path_text.end(), '/'));
    const fs::path path{std::string(path_text)};
    std::string name = path.filename().string();
    if (!unicode::is_valid_utf8(name)) name.clear();
    name = unicode::to_lower(name);
    std::uint64_t name_class = 2;
    if (name == unicode::to_lower(avoided_name)) {
        name_class = 4;
    } else if (name.starts_with("expansion.")) {
        name_class = 0;
    } else if (name.starts_with("cover") || name.starts_with("artwork") || name.starts_with("art") ||
               name.starts_with("front")) {
        name_class = 1;
    }
    // The class stays below 10, so depth outweighs the name: the avoided name at the top scores 4
    // and still beats "art/cover.png" with 11. Among files of one folder it comes last.
    return 10 * slashes + name_class;
}

std::optional<fs::path> find_bundle_artwork(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return std::nullopt;
    std::vector<std::pair<std::uint64_t, fs::path>> candidates;
    for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
        if (error) break;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || !is_one_of(lowered_extension(it->path()), usable_extensions)) continue;
        if (is_ignored_name(unicode::to_valid_utf8(it->path().filename().string()))) continue;
        // Every candidate lies directly in the same folder and has the same number of slashes, so
        // the name class alone decides here.
        candidates.emplace_back(rank_artwork(unicode::to_valid_utf8(it->path().string()), ""), it->path());
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (candidates.empty()) return std::nullopt;
    return candidates.front().second;
}

Result<ArtworkOutcome> ensure_artwork(const ArtworkRequest& request) {
    const std::string cover_name = request.identifier + ".jpg";
    const fs::path target = request.kit_folder / cover_name;
    // Call this only once the cover is on disk, or when there is to be none: it deletes the images
    // that later sources would need.
    const auto finish = [&](const char* status, const std::optional<fs::path>& keep) {
        clean_up_images(request.kit_folder, keep);
        return ArtworkOutcome{status, cover_name};
    };

    if (request.chosen_image) {
        const fs::path chosen(path_text::clean_path_string(*request.chosen_image));
        if (!chosen.empty() && write_cover_from(chosen, target, true)) return finish("custom", target);
    }

    std::vector<std::pair<std::uint64_t, std::string>> kit_images;
    for (const std::string& file : request.files) {
        if (!is_one_of(lowered_extension(fs::path(file)), image_extensions)) continue;
        kit_images.emplace_back(rank_artwork(file, cover_name), file);
    }
    // Equal ranks keep the order of request.files, so the caller's listing settles ties.
    std::stable_sort(kit_images.begin(), kit_images.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, file] : kit_images) {
        if (write_cover_from(request.kit_folder / file, target, false)) return finish("converted", target);
    }

    std::error_code error;
    if (request.bundle_artwork && fs::exists(*request.bundle_artwork, error) &&
        write_cover_from(*request.bundle_artwork, target, false)) {
        return finish("inherited", target);
    }

    if (request.draw_fallback) {
        // Returning here skips finish, so a failed drawing leaves the kit's images in place.
        if (Result<Done> drawn = create_procedural_cover_1000(request.title, target); !drawn) return fail(drawn.error());
        return finish("generated", target);
    }
    // With nothing to keep, all recognised images at the top go, including those that failed to
    // decode. The outcome still carries the cover name, although no file was written.
    return finish("none", std::nullopt);
}

}  // namespace tessaloom::expansion_builder
