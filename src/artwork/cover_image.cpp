/*
 * Turns picture files or bytes into 8-bit RGB pixels, cuts and resizes them, and encodes the
 * result as JPEG or PNG. The decoders choose one of six formats, check the size, and hand the
 * lazily loaded libvips image to a common last step that converts it and copies the pixels out.
 * From then on pictures are plain RgbImage values, wrapped again for libvips only while shrinking
 * or encoding. libvips must be initialised before its first use, so each function that calls it
 * directly from outside the helpers runs the one-time setup first. Its exceptions are caught here
 * and become failure results or a fallback.
 */
#include "artwork/cover_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>

#include <unistd.h>
#include <vips/vips8>

#include "base/unicode_text.h"
#include "files/readable_file.h"

namespace tessaloom::artwork {

namespace {

namespace fs = std::filesystem;

enum class PictureFormat { jpeg, png, webp, tiff, gif, bmp };

// Concurrent first callers wait in call_once until the setup has finished, so none of them sees a
// half-initialised library.
void ensure_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("tessaloom");
        // Decoder complaints come back as errors; the warnings libvips also logs would only
        // repeat them on standard error.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                          nullptr);
        // Loads are cached by file name; a cover replaced on disk must never come back stale.
        vips_cache_set_max(0);
    });
}

std::string vips_message(const vips::VError& error) {
    std::string text = error.what();
    // libvips appends messages to an error buffer, so it is emptied once the text is taken;
    // otherwise a later failure would also carry this one's message.
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? std::string("the image could not be decoded") : text;
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

// Builds the value from the highest byte down, so the bytes 28 00 00 00 (hex) give 40. The caller
// must make sure that offset + 4 does not pass the end of bytes.
std::uint32_t little32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The format named by the file's first bytes, whatever its name says.
std::optional<PictureFormat> sniff(std::string_view head) {
    if (starts_with(head, "\xFF\xD8\xFF")) return PictureFormat::jpeg;
    if (starts_with(head, "\x89PNG\r\n\x1A\n")) return PictureFormat::png;
    // RIFF is a container shared with other formats such as WAV, so the type at bytes 8 to 11 has
    // to match as well.
    if (head.size() >= 12 && starts_with(head, "RIFF") && head.substr(8, 4) == "WEBP") return PictureFormat::webp;
    // The lengths are given explicitly because the signatures contain a zero byte, at which a
    // plain literal would be cut short. The forms with "+" are BigTIFF, in either byte order.
    if (starts_with(head, std::string_view("II*\0", 4)) || starts_with(head, std::string_view("MM\0*", 4)) ||
        starts_with(head, std::string_view("II+\0", 4)) || starts_with(head, std::string_view("MM\0+", 4))) {
        return PictureFormat::tiff;
    }
    if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return PictureFormat::gif;
    // Two letters could also begin ordinary text, so the header size at offset 14 must be a known
    // one too. The minimum of 18 bytes keeps that four-byte read inside head.
    if (head.size() >= 18 && starts_with(head, "BM")) {
        const std::uint32_t info_size = little32(head, 14);
        if (info_size == 12 || info_size == 40 || info_size == 52 || info_size == 56 || info_size == 64 ||
            info_size == 108 || info_size == 124) {
            return PictureFormat::bmp;
        }
    }
    return std::nullopt;
}

std::optional<PictureFormat> format_from_extension(const fs::path& path) {
    const std::string extension = unicode::ascii_lower(path.extension().string());
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".jpe") return PictureFormat::jpeg;
    if (extension == ".png") return PictureFormat::png;
    if (extension == ".webp") return PictureFormat::webp;
    if (extension == ".tif" || extension == ".tiff") return PictureFormat::tiff;
    if (extension == ".gif") return PictureFormat::gif;
    if (extension == ".bmp") return PictureFormat::bmp;
    return std::nullopt;
}

const char* unrecognised_text = "The image format could not be determined";

std::string too_large_text(std::uint64_t width, std::uint64_t height) {
    return "The picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels); pictures up to 100 megapixels can be used";
}

// Width and height from a BMP header; ImageMagick decodes BMP, so the size is checked here,
// before it sees the pixels. Heights are negative for top-down files.
std::optional<std::pair<std::uint64_t, std::uint64_t>> bmp_size(std::string_view head) {
    // The last field read below starts at offset 22 and is four bytes long, hence 26.
    if (head.size() < 26) return std::nullopt;
    const std::uint32_t info_size = little32(head, 14);
    // The short header packs two unsigned 16-bit sizes into four bytes, width first: 0x00C80140
    // splits into 320 x 200.
    if (info_size == 12) {
        const auto width = static_cast<std::uint16_t>(little32(head, 18) & 0xFFFF);
        const auto height = static_cast<std::uint16_t>(little32(head, 18) >> 16);
        return std::pair<std::uint64_t, std::uint64_t>{width, height};
    }
    // The sizes are signed here and are widened to 64 bits before abs, since the lowest 32-bit
    // value has no positive counterpart in 32 bits. A stored height of -600 becomes 600.
    const auto width = static_cast<std::int32_t>(little32(head, 18));
    const auto height = static_cast<std::int32_t>(little32(head, 22));
    return std::pair<std::uint64_t, std::uint64_t>{
        static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(width))),
        static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)))};
}

// Makes a damaged or truncated picture fail instead of decoding with missing areas. The libvips
// call that receives the options also deletes them, so each load needs a fresh set.
vips::VOption* strict_load() { return vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR); }

// Alpha dropped, grey expanded to three bands, 16-bit and float narrowed to 8 bits.
vips::VImage to_rgb8(vips::VImage image) {
    // Alpha is the last band; it is cut off, not blended with a background, so transparent pixels
    // show whatever colour they store.
    if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
    const VipsBandFormat format = image.format();
    const VipsInterpretation interpretation = image.interpretation();
    // Float pictures in these spaces already use the value ranges that the conversion expects, so
    // they must not be multiplied by 255.
    const bool colorimetric = interpretation == VIPS_INTERPRETATION_LAB || interpretation == VIPS_INTERPRETATION_XYZ ||
                              interpretation == VIPS_INTERPRETATION_scRGB || interpretation == VIPS_INTERPRETATION_LCH ||
                              interpretation == VIPS_INTERPRETATION_CMC || interpretation == VIPS_INTERPRETATION_LABS ||
                              interpretation == VIPS_INTERPRETATION_YXY || interpretation == VIPS_INTERPRETATION_HSV;
    if ((format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE) && !colorimetric) {
        image = image * 255.0;  // float pictures hold 0 … 1
    }
    try {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    } catch (const vips::VError&) {
        vips_error_clear();  // no known conversion: fall back to the bands as they are
    }
    if (image.bands() == 1) image = image.bandjoin({image, image});
    // Two bands without alpha have no RGB meaning, so the first is used as grey and the second is
    // dropped.
    if (image.bands() == 2) image = image.extract_band(0).bandjoin({image.extract_band(0), image.extract_band(0)});
    // More than three bands can remain when the conversion above failed; the first three are kept
    // so that the byte layout always fits RgbImage.
    if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    // The cast clips values outside 0 to 255 instead of wrapping them round.
    return image.cast(VIPS_FORMAT_UCHAR);
}

// Shared end of all decoders. Loading has so far read little more than the header, so the size
// limit is tested before write_to_memory makes libvips decode the pixels. That call can throw,
// which is why callers keep this function inside their try block.
Result<RgbImage> finish_decode(vips::VImage image, bool upright = true) {
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(image.width(), 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(image.height(), 0));
    if (width == 0 || height == 0) return fail("image has no pixels");
    if (width * height > max_picture_pixels) return fail(too_large_text(width, height));
    image = to_rgb8(upright ? image.autorot() : image);
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    RgbImage result;
    // The size is read again because autorot can swap the sides: a 4000 x 3000 picture with a
    // quarter-turn orientation comes out as 3000 x 4000.
    result.width = static_cast<std::uint32_t>(image.width());
    result.height = static_cast<std::uint32_t>(image.height());
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    result.pixels.assign(bytes, bytes + size);
    // The buffer was allocated by libvips through GLib and belongs to the caller, so it is
    // released as soon as the pixels are copied.
    g_free(memory);
    if (result.pixels.size() != std::size_t{result.width} * result.height * 3) {
        return fail("the image could not be decoded");
    }
    return result;
}

// Owns one reference to a libvips blob and gives it back on destruction. Copying is disabled
// because two owners would release the same reference twice.
class Blob {
public:
    // The null free function means the bytes are borrowed, neither copied nor freed. They must
    // stay valid until decoding is over.
    explicit Blob(std::string_view bytes) : blob_(vips_blob_new(nullptr, bytes.data(), bytes.size())) {}
    ~Blob() { vips_area_unref(reinterpret_cast<VipsArea*>(blob_)); }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    VipsBlob* get() const { return blob_; }

private:
    VipsBlob* blob_;
};

// Calls the loader of the given format directly, so libvips does not do its own format detection
// and no other decoder can be reached. BMP goes through the ImageMagick loader.
vips::VImage load_bytes(PictureFormat format, const Blob& blob) {
    switch (format) {
        case PictureFormat::jpeg: return vips::VImage::jpegload_buffer(blob.get(), strict_load());
        case PictureFormat::png: return vips::VImage::pngload_buffer(blob.get(), strict_load());
        case PictureFormat::webp: return vips::VImage::webpload_buffer(blob.get(), strict_load());
        case PictureFormat::tiff: return vips::VImage::tiffload_buffer(blob.get(), strict_load());
        case PictureFormat::gif: return vips::VImage::gifload_buffer(blob.get(), strict_load());
        case PictureFormat::bmp: return vips::VImage::magickload_buffer(blob.get(), strict_load());
    }
    throw vips::VError(unrecognised_text);
}

vips::VImage load_file(PictureFormat format, const fs::path& path) {
    const char* name = path.c_str();
    switch (format) {
        case PictureFormat::jpeg: return vips::VImage::jpegload(name, strict_load());
        case PictureFormat::png: return vips::VImage::pngload(name, strict_load());
        case PictureFormat::webp: return vips::VImage::webpload(name, strict_load());
        case PictureFormat::tiff: return vips::VImage::tiffload(name, strict_load());
        case PictureFormat::gif: return vips::VImage::gifload(name, strict_load());
        case PictureFormat::bmp: return vips::VImage::magickload(name, strict_load());
    }
    throw vips::VError(unrecognised_text);
}

// ---- Lanczos-3 ----

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return 3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x);
}

// Normalised taps of every output position along one axis, source indexes already clamped to
// the picture (edges extended).
struct Taps {
    std::vector<std::size_t> offset;   // first tap of output i
    std::vector<std::size_t> count;    // taps of output i
    std::vector<std::uint32_t> index;  // source index of each tap
    std::vector<float> weight;         // weight of each tap
};

// Stores the taps of all outputs in one flat run; output i owns count[i] entries starting at
// offset[i]. Going from 4 to 2 pixels gives scale 0.5, stretch 2 and support 6, so output 0 is
// centred on 0.5 and takes the 12 taps -5 to 6. Both sizes must be above zero, which
// resize_lanczos3 ensures.
Taps make_taps(std::uint32_t in, std::uint32_t out) {
    Taps taps;
    const double scale = static_cast<double>(out) / static_cast<double>(in);
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;  // a reduction widens the kernel
    const double support = 3.0 * stretch;
    std::vector<double> local;
    for (std::uint32_t i = 0; i < out; ++i) {
        // The half-pixel shifts line up the picture edges, not the first pixel centres; without
        // them the result would be displaced slightly.
        const double centre = (static_cast<double>(i) + 0.5) / scale - 0.5;
        // Adding and subtracting one leaves out positions exactly on the edge of the support,
        // where the kernel is zero.
        const auto low = static_cast<std::int64_t>(std::floor(centre - support)) + 1;
        const auto high = static_cast<std::int64_t>(std::ceil(centre + support)) - 1;
        local.clear();
        double sum = 0.0;
        for (std::int64_t k = low; k <= high; ++k) {
            local.push_back(lanczos3((centre - static_cast<double>(k)) / stretch));
            sum += local.back();
        }
        taps.offset.push_back(taps.index.size());
        taps.count.push_back(local.size());
        for (std::size_t k = 0; k < local.size(); ++k) {
            // Taps outside the picture are moved to its edge pixel but keep their own weight.
            // Dividing by the sum makes the weights add up to one, so a flat colour keeps its
            // value.
            const std::int64_t source = std::clamp<std::int64_t>(low + static_cast<std::int64_t>(k), 0, in - 1);
            taps.index.push_back(static_cast<std::uint32_t>(source));
            taps.weight.push_back(static_cast<float>(sum != 0.0 ? local[k] / sum : 0.0));
        }
    }
    return taps;
}

// Resamples in two passes, which costs far fewer taps per pixel than a combined two-dimensional
// kernel. Every source row is first brought to the new width, then the new rows are mixed from
// those.
RgbImage own_lanczos3(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
    const Taps across = make_taps(image.width, width);
    const Taps down = make_taps(image.height, height);
    // Horizontal pass into floats, then the vertical pass with rounding to bytes.
    const std::size_t middle_stride = std::size_t{width} * 3;
    // The intermediate values stay unrounded and may lie outside 0 to 255. Clipping them here
    // would lose overshoot that the vertical pass can still balance out.
    std::vector<float> middle(middle_stride * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width * 3;
        float* out = middle.data() + y * middle_stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (std::size_t t = across.offset[x]; t < across.offset[x] + across.count[x]; ++t) {
                const std::uint8_t* pixel = row + std::size_t{across.index[t]} * 3;
                for (int c = 0; c < 3; ++c) sum[c] += across.weight[t] * static_cast<float>(pixel[c]);
            }
            for (int c = 0; c < 3; ++c) out[std::size_t{x} * 3 + c] = sum[c];
        }
    }
    RgbImage result;
    result.width = width;
    result.height = height;
    result.pixels.resize(std::size_t{width} * height * 3);
    std::vector<float> sums(middle_stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        // Whole source rows are added up one after another, not column by column, so memory is
        // read in sequence.
        for (std::size_t t = down.offset[y]; t < down.offset[y] + down.count[y]; ++t) {
            const float weight = down.weight[t];
            const float* source = middle.data() + std::size_t{down.index[t]} * middle_stride;
            for (std::size_t x = 0; x < middle_stride; ++x) sums[x] += weight * source[x];
        }
        std::uint8_t* out = result.pixels.data() + std::size_t{y} * middle_stride;
        for (std::size_t x = 0; x < middle_stride; ++x) {
            // The kernel has negative lobes, so sums near hard edges can leave the byte range:
            // -3.2 becomes 0 and 259.4 becomes 255.
            out[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sums[x]), 0L, 255L));
        }
    }
    return result;
}

// Shares the pixels instead of copying them, so the RgbImage must outlive the returned image and
// everything derived from it. The copy step only labels the bands as sRGB.
vips::VImage wrap(const RgbImage& image) {
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                         static_cast<int>(image.width), static_cast<int>(image.height), 3,
                                         VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

Result<RgbImage> decode_bytes(std::string_view bytes) {
    ensure_vips();
    // All the signatures and size fields looked at lie within the first 26 bytes, so 64 are
    // plenty.
    const std::optional<PictureFormat> format = sniff(bytes.substr(0, 64));
    if (!format) return fail(unrecognised_text);
    if (*format == PictureFormat::bmp) {
        if (const auto size = bmp_size(bytes.substr(0, 64)); size && size->first * size->second > max_picture_pixels) {
            return fail(too_large_text(size->first, size->second));
        }
    }
    try {
        const Blob blob(bytes);
        // finish_decode copies the pixels out before returning, so blob and the borrowed bytes are
        // needed only during this statement.
        return finish_decode(load_bytes(*format, blob));
    } catch (const vips::VError& error) {
        return fail(vips_message(error));
    }
}

Result<RgbImage> decode_path(const fs::path& path) {
    ensure_vips();
    std::string head(64, '\0');
    {
        const ReadableFile file = ReadableFile::open(path);
        if (!file) return fail(file.error_number() == EISDIR ? std::strerror(EISDIR) : file.error_text());
        // A short file shortens head, and a failed read empties it. Nothing is then recognised by
        // content, and the choice falls to the extension.
        const ssize_t got = ::pread(file.descriptor(), head.data(), head.size(), 0);
        head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    std::optional<PictureFormat> format = sniff(head);
    // The content has priority: a ".jpg" holding PNG bytes is loaded as PNG. The name counts only
    // when the first bytes are not recognised.
    if (!format) format = format_from_extension(path);
    if (!format) return fail(unrecognised_text);
    if (*format == PictureFormat::bmp) {
        if (const auto size = bmp_size(head); size && size->first * size->second > max_picture_pixels) {
            return fail(too_large_text(size->first, size->second));
        }
    }
    try {
        return finish_decode(load_file(*format, path));
    } catch (const vips::VError& failure) {
        return fail(vips_message(failure));
    }
}

Result<RgbImage> decode_path_by_extension(const fs::path& path) {
    ensure_vips();
    const std::optional<PictureFormat> format = format_from_extension(path);
    if (!format) return fail(unrecognised_text);
    std::string head(64, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        // The stream itself carries no error code, so errno supplies the text; if it is zero, the
        // file is reported as not found.
        if (!in) return fail(std::strerror(errno ? errno : ENOENT));
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
    }
    std::error_code error;
    // On Linux a directory can be opened for reading without an error, so it is tested for
    // explicitly to give a clear message.
    if (fs::is_directory(path, error)) return fail(std::strerror(EISDIR));
    if (*format == PictureFormat::bmp) {
        if (const auto size = bmp_size(head); size && size->first * size->second > max_picture_pixels) {
            return fail(too_large_text(size->first, size->second));
        }
    }
    try {
        return finish_decode(load_file(*format, path), false);
    } catch (const vips::VError& failure) {
        return fail(vips_message(failure));
    }
}

// A 1500 x 1000 picture without a crop gives side 1000, left 250 and top 0. Pictures from the
// decoders have at least one pixel each way, so side is at least 1 for them.
RgbImage square_cover(const RgbImage& image, const std::optional<CropSquare>& crop) {
    const std::uint32_t side = std::min(image.width, image.height);
    std::uint32_t size = side;
    std::uint32_t left = (image.width - side) / 2;
    std::uint32_t top = (image.height - side) / 2;
    if (crop) {
        // The size is limited first, so the subtractions below cannot go under zero. With a 1500
        // pixel wide picture, a crop of size 300 at x 1400 is moved back to x 1200.
        size = std::clamp<std::uint32_t>(crop->size, 1, side);
        left = std::min(crop->x, image.width - size);
        top = std::min(crop->y, image.height - size);
    }
    RgbImage square;
    square.width = size;
    square.height = size;
    square.pixels.resize(std::size_t{size} * size * 3);
    for (std::uint32_t y = 0; y < size; ++y) {
        // Rows are copied one at a time because the source rows are longer than the cut-out
        // wherever the picture is wider than the square.
        std::memcpy(square.pixels.data() + std::size_t{y} * size * 3, image.at(left, top + y), std::size_t{size} * 3);
    }
    return resize_lanczos3(square, square_cover_side, square_cover_side);
}

RgbImage resize_lanczos3(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
    if (image.width == width && image.height == height) return image;
    // Without this exit the factors below would divide by zero. A picture without pixels yields
    // black at the requested size.
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
        RgbImage empty;
        empty.width = width;
        empty.height = height;
        empty.pixels.assign(std::size_t{width} * height * 3, 0);
        return empty;
    }
    // libvips' reduce is the exact centre-aligned Lanczos-3 for shrinking and far faster on big
    // pictures; it cannot enlarge, so enlarging uses our own pass.
    if (width <= image.width && height <= image.height) {
        ensure_vips();
        try {
            // libvips expects source size over target size: 3000 to 1000 pixels is a factor of 3.
            // A resize that shrinks one side and enlarges the other does not come here but uses
            // our own pass.
            const double across = static_cast<double>(image.width) / width;
            const double down = static_cast<double>(image.height) / height;
            vips::VImage reduced =
                wrap(image).reduce(across, down, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
            // libvips derives the output size by rounding from the factors, so the result is used
            // only if it has exactly the requested shape. A mismatch or an exception falls through
            // to our own pass.
            if (reduced.width() == static_cast<int>(width) && reduced.height() == static_cast<int>(height) &&
                reduced.bands() == 3 && reduced.format() == VIPS_FORMAT_UCHAR) {
                std::size_t size = 0;
                void* memory = reduced.write_to_memory(&size);
                RgbImage result;
                result.width = width;
                result.height = height;
                const auto* bytes = static_cast<const std::uint8_t*>(memory);
                result.pixels.assign(bytes, bytes + size);
                g_free(memory);
                if (result.pixels.size() == std::size_t{width} * height * 3) return result;
            }
        } catch (const vips::VError&) {
            vips_error_clear();
        }
    }
    return own_lanczos3(image, width, height);
}

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
    ensure_vips();
    try {
        // Out-of-range qualities are accepted and limited, so 0 encodes as 1 and 150 as 100.
        VipsBlob* blob = wrap(image).jpegsave_buffer(vips::VImage::option()
                                                         ->set("Q", std::clamp(quality, 1, 100))
                                                         ->set("interlace", false)
                                                         ->set("optimize_coding", false)
                                                         ->set("strip", true));
        std::size_t size = 0;
        const void* data = vips_blob_get(blob, &size);
        // The encoded bytes belong to the blob, so they are copied before its reference is
        // dropped.
        std::string bytes(static_cast<const char*>(data), size);
        vips_area_unref(reinterpret_cast<VipsArea*>(blob));
        return bytes;
    } catch (const vips::VError& error) {
        return fail(vips_message(error));
    }
}

Result<std::string> encode_png(const RgbImage& image) {
    ensure_vips();
    try {
        // Stripping leaves metadata out of the file; PNG is lossless, so there is no quality to
        // choose.
        VipsBlob* blob = wrap(image).pngsave_buffer(vips::VImage::option()->set("strip", true));
        std::size_t size = 0;
        const void* data = vips_blob_get(blob, &size);
        std::string bytes(static_cast<const char*>(data), size);
        vips_area_unref(reinterpret_cast<VipsArea*>(blob));
        return bytes;
    } catch (const vips::VError& error) {
        return fail(vips_message(error));
    }
}

}  // namespace tessaloom::artwork
