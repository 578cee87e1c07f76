/*
 * Draws one fixed picture in code and writes it as JPEG or PNG. The file extension is checked
 * first, then the picture is painted in layers into an RGB buffer, encoded in memory and handed to
 * the replacing file write. Layer order matters, because the frame overwrites the background while
 * the pads add to what is already there. The JPEG bytes are kept for the life of the process
 * behind a mutex; a PNG is drawn and encoded anew on each call.
 */
#include "mpc_exporter/kit_cover.h"

#include <algorithm>
#include <mutex>

#include "base/unicode_text.h"
#include "mpc_exporter/file_write.h"

namespace tessaloom::mpc {

namespace {

// The frame and pad coordinates and the gradient divisors below are literals made for 800. A
// smaller side would let the lines at 780 run outside the buffer.
constexpr std::uint32_t side = procedural_cover_side;

struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

constexpr Colour outer_frame{230, 161, 118};
constexpr Colour inner_frame{111, 72, 46};
// Added to the pixels under a pad rather than painted over them, so the gradient and scan lines
// still show through.
constexpr Colour pad_lift{50, 40, 25};

// Sums in 32 bits and clamps before narrowing: 250 + 15 gives 255, where a plain byte would wrap
// to 9.
std::uint8_t saturating_add(std::uint32_t value, std::uint32_t add) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(value + add, 255));
}

// Pixels lie row by row, three bytes each, so (20, 20) starts at byte (20 * 800 + 20) * 3 = 48060.
// Nothing checks the range: x and y must both be below `side`.
void put(std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y, Colour colour) {
    std::uint8_t* pixel = pixels.data() + (std::size_t{y} * side + x) * 3;
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
}

// Every kit gets the same picture, so it is encoded once per process.
Result<std::string> procedural_cover_jpeg() {
    static std::mutex mutex;
    static std::optional<std::string> encoded;  // guarded by `mutex`
    // Held while encoding too, so callers arriving during the first encode wait and then reuse its
    // result.
    std::lock_guard guard(mutex);
    if (encoded) return *encoded;
    Result<std::string> fresh = artwork::encode_jpeg(procedural_cover_image(), procedural_cover_quality);
    // A failure is returned but not stored, so the next call tries again.
    if (fresh.ok()) encoded = fresh.value();
    return fresh;
}

}  // namespace

artwork::RgbImage procedural_cover_image() {
    artwork::RgbImage image;
    image.width = side;
    image.height = side;
    image.pixels.resize(std::size_t{side} * side * 3);
    std::vector<std::uint8_t>& pixels = image.pixels;

    // Background: a warm diagonal gradient, every fourth row lifted like a scan line.
    for (std::uint32_t y = 0; y < side; ++y) {
        const std::uint32_t scan = y % 4 == 0 ? 15 : 0;
        const auto fy = static_cast<float>(y);
        for (std::uint32_t x = 0; x < side; ++x) {
            const auto fx = static_cast<float>(x);
            std::uint8_t* pixel = pixels.data() + (std::size_t{y} * side + x) * 3;
            // Red runs from 35 at the left edge to 79 at x = 799; a scan row adds 15, giving 94 at
            // most.
            pixel[0] = saturating_add(std::min<std::uint32_t>(static_cast<std::uint32_t>(fx / 800.0f * 45.0f + 35.0f), 255), scan);
            pixel[1] = saturating_add(std::min<std::uint32_t>(static_cast<std::uint32_t>(fy / 800.0f * 22.0f + 22.0f), 255), scan);
            pixel[2] = saturating_add(
                std::min<std::uint32_t>(static_cast<std::uint32_t>((fx + fy) / 1600.0f * 17.0f + 12.0f), 255), scan);
        }
    }

    // Double frame: horizontal lines first, vertical lines over them; (780, 780) stays background.
    for (std::uint32_t x = 20; x < 780; ++x) {
        put(pixels, x, 20, outer_frame);
        put(pixels, x, 780, outer_frame);
        put(pixels, x, 24, inner_frame);
        put(pixels, x, 776, inner_frame);
    }
    for (std::uint32_t y = 20; y < 780; ++y) {
        put(pixels, 20, y, outer_frame);
        put(pixels, 780, y, outer_frame);
        put(pixels, 24, y, inner_frame);
        put(pixels, 776, y, inner_frame);
    }

    // A 4 × 4 pad grid in the lower right corner: 40-pixel squares with 8-pixel gaps.
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            // The last pad starts at 580 + 3 * 48 = 724 and ends at 763, inside the inner frame
            // line at 776.
            const std::uint32_t top = 580 + row * 48;
            const std::uint32_t left = 580 + column * 48;
            for (std::uint32_t y = top; y < top + 40; ++y) {
                for (std::uint32_t x = left; x < left + 40; ++x) {
                    std::uint8_t* pixel = pixels.data() + (std::size_t{y} * side + x) * 3;
                    pixel[0] = saturating_add(pixel[0], pad_lift.red);
                    pixel[1] = saturating_add(pixel[1], pad_lift.green);
                    pixel[2] = saturating_add(pixel[2], pad_lift.blue);
                }
            }
        }
    }
    return image;
}

Result<Done> create_procedural_cover([[maybe_unused]] std::string_view kit_name,
                                     const std::filesystem::path& destination) {
    // Lower-cased so that ".JPG" is accepted; a path without an extension fails here, before
    // anything is drawn.
    const std::string extension = unicode::ascii_lower(destination.extension().string());
    const bool jpeg = extension == ".jpg" || extension == ".jpeg";
    if (!jpeg && extension != ".png") {
        return fail("The image format could not be determined from the file extension of " + destination.string());
    }
    const Result<std::string> encoded = jpeg ? procedural_cover_jpeg() : artwork::encode_png(procedural_cover_image());
    if (!encoded.ok()) return fail(encoded.error());
    if (const std::error_code error = write_file_replacing(destination, encoded.value())) {
        return fail("Can't write " + destination.string() + ": " + error.message());
    }
    return Done{};
}

}  // namespace tessaloom::mpc
