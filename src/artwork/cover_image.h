#pragma once
// Cover pictures: decoding a user's picture (JPEG, PNG, WebP, TIFF, GIF or BMP, recognised by
// content, turned upright by its EXIF orientation), the square 1000 × 1000 cover cut from it,
// a Lanczos-3 resampler, and JPEG and PNG encoding. Decoding and encoding go through libvips;
// only the six formats above ever reach a decoder, and pictures above 100 megapixels are refused
// from their header, before any pixel is decoded.
//
// Threads: every function may be called from any thread at once.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom::artwork {

// 8-bit RGB, row-major, three bytes per pixel (red, green, blue).
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (std::size_t{y} * width + x) * 3;
    }
};

// A square cut-out in pixels of the upright picture.
struct CropSquare {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t size = 0;

    bool operator==(const CropSquare&) const = default;

    static auto fields() {
        using Self = CropSquare;
        return records::record<Self>("CropSquare", records::field("x", &Self::x), records::field("y", &Self::y),
                                     records::field("size", &Self::size));
    }
};

inline constexpr std::uint64_t max_picture_pixels = 100'000'000;
inline constexpr std::uint32_t square_cover_side = 1000;

// Failure texts: the file system's or the decoder's own message, "image has no pixels", or a
// refusal of an unrecognised or oversized picture.
Result<RgbImage> decode_path(const std::filesystem::path& path);
Result<RgbImage> decode_bytes(std::string_view bytes);
// Decodes by the format that the file's extension names, never by its content (a ".jpg" that
// holds PNG bytes fails), and leaves the EXIF orientation alone: the expansion builder's cover
// step reads kit images this way. Same size limit and failure texts as decode_path.
Result<RgbImage> decode_path_by_extension(const std::filesystem::path& path);

// The 1000 × 1000 cover. Without a crop: the largest centred square. With one: its size held
// to 1 … the shorter side, its corner pulled back inside the picture. Never fails.
RgbImage square_cover(const RgbImage& image, const std::optional<CropSquare>& crop);

// Resizes with the Lanczos filter of three lobes, centre-aligned, edges extended. Both
// directions use the true kernel (libvips enlarges with a cubic interpolator, not Lanczos).
RgbImage resize_lanczos3(const RgbImage& image, std::uint32_t width, std::uint32_t height);

// A baseline (not progressive) JPEG at `quality` (1 … 100), without metadata.
Result<std::string> encode_jpeg(const RgbImage& image, int quality);
Result<std::string> encode_png(const RgbImage& image);

}  // namespace tessaloom::artwork
