/*
 * Builds small pictures in memory, through libvips, as hand-made PNG and BMP bytes or as plain
 * pixel buffers, and runs them through decoding, square cropping, Lanczos resizing and JPEG
 * encoding. Flat colours carry many of the checks: a wrong crop, a channel swap or a bleeding edge
 * then shows as a byte outside the stated tolerance. Resizing is compared with a separate
 * floating-point filter instead. Fallible steps return a Result, so tests check ok() before
 * reading value(). Crop squares are also parsed from JSON text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include <vips/vips8>
#include <zlib.h>

#include "artwork/cover_image.h"
#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

namespace tessaloom::artwork {
namespace {

namespace fs = std::filesystem;

RgbImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b});
    return image;
}

// Right and bottom are exclusive, and nothing checks the bounds, so the caller must keep the
// rectangle inside the picture. In a 300-pixel-wide picture, x = 50 and y = 1 start at byte (300 +
// 50) * 3 = 1050.
void paint(RgbImage& image, std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
           std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
            pixel[0] = r;
            pixel[1] = g;
            pixel[2] = b;
        }
    }
}

// The size check comes first so that i / 3 and i % 3 name a real pixel and channel. ASSERT_EQ and
// FAIL return from this helper alone; the calling test carries on.
void expect_uniform(const RgbImage& image, int r, int g, int b, int tolerance = 0) {
    ASSERT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 3);
    const int expected[3] = {r, g, b};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (std::abs(image.pixels[i] - expected[i % 3]) > tolerance) {
            FAIL() << "pixel " << i / 3 << " channel " << i % 3 << " is " << int(image.pixels[i]);
        }
    }
}

// The suffix picks the libvips writer and may carry options in brackets. The buffer belongs to the
// caller afterwards, so it is copied and then released with g_free. A failed write throws
// vips::VError.
std::string save(vips::VImage image, const char* suffix) {
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size);
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

// The length of colour sets the number of bands: three values give RGB, four add alpha. The cast
// brings the sum back to 8-bit samples.
vips::VImage vips_solid(int width, int height, std::vector<double> colour) {
    vips::VImage black = vips::VImage::black(width, height, vips::VImage::option()->set("bands", static_cast<int>(colour.size())));
    return (black + colour).cast(VIPS_FORMAT_UCHAR);
}

// The length field counts the body alone, while the CRC covers type and body. Both numbers are
// written most significant byte first, so a 13-byte body gives the length bytes 00 00 00 0D.
std::string png_chunk(const std::string& type, const std::string& body) {
    std::string chunk;
    for (int i = 3; i >= 0; --i) chunk += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    const std::string crc_input = type + body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()), static_cast<uInt>(crc_input.size())));
    chunk += crc_input;
    for (int i = 3; i >= 0; --i) chunk += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return chunk;
}

// A PNG stating a size, with only a token of pixel data.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string ihdr;
    for (std::uint32_t value : {width, height}) {
        for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    // The explicit length matters: built from the bare literal, the string would end at its first
    // zero byte.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00", 5)) + png_chunk("IEND", "");
}

// A 24-bit bottom-up BMP of one colour.
std::string bmp_bytes(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // BMP rows are padded to a multiple of four bytes: one pixel takes 3 bytes and becomes 4,
    // while 48 pixels take 144 and stay so.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t data = row * static_cast<std::uint32_t>(std::abs(height));
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels. A negative height keeps its bit pattern in the header, while the data size uses its
    // absolute value.
    std::string file = "BM" + test::le32(54 + data) + test::le32(0) + test::le32(54);
    file += test::le32(40) + test::le32(static_cast<std::uint32_t>(width)) + test::le32(static_cast<std::uint32_t>(height));
    file += test::le16(1) + test::le16(24) + test::le32(0) + test::le32(data) + test::le32(2835) + test::le32(2835);
    file += test::le32(0) + test::le32(0);
    for (int y = 0; y < std::abs(height); ++y) {
        std::string line;
        for (int x = 0; x < width; ++x) line += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        line.resize(row, '\0');
        file += line;
    }
    return file;
}

TEST(CoverDecode, ReadsEachAcceptedFormatFromBytesAndFiles) {
    test::TempDir dir;
    const vips::VImage picture = vips_solid(48, 32, {200, 40, 90});
    struct Case {
        const char* name;
        std::string bytes;
        int tolerance;
    };
    // Zero tolerance demands the exact colour, which the lossless formats keep; JPEG may drift by
    // up to 6 per channel.
    std::vector<Case> cases = {
        {"p.jpg", save(picture, ".jpg[Q=95]"), 6},
        {"p.png", save(picture, ".png"), 0},
        {"p.webp", save(picture, ".webp[lossless]"), 0},
        {"p.tif", save(picture, ".tif"), 0},
        {"p.bmp", bmp_bytes(48, 32, 200, 40, 90), 0},
    };
    // The picture is saved before push_back runs, so a throwing writer leaves the list as it was
    // and the other formats are still tested.
    try {
        cases.push_back({"p.gif", save(picture, ".gif"), 12});
    } catch (const vips::VError&) {
        vips_error_clear();  // this libvips was built without a GIF writer
    }
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Result<RgbImage> from_bytes = decode_bytes(item.bytes);
        ASSERT_TRUE(from_bytes.ok()) << from_bytes.error();
        EXPECT_EQ(from_bytes.value().width, 48u);
        EXPECT_EQ(from_bytes.value().height, 32u);
        expect_uniform(from_bytes.value(), 200, 40, 90, item.tolerance);

        // The content decides, not the name.
        test::write_bytes(dir / (std::string("renamed_") + item.name + ".png"), item.bytes);
        Result<RgbImage> from_file = decode_path(dir / (std::string("renamed_") + item.name + ".png"));
        ASSERT_TRUE(from_file.ok()) << from_file.error();
        EXPECT_EQ(from_file.value().pixels, from_bytes.value().pixels);
    }
}

TEST(CoverDecode, RefusesEverythingElse) {
    test::TempDir dir;
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";
    // The 12 bytes after the header are all the data a 2 x 2 RGB picture needs, so this file is
    // refused for its format and not for damage.
    const std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x7f');
    for (const std::string& bytes : {std::string(), std::string("just some text"), svg, ppm}) {
        Result<RgbImage> decoded = decode_bytes(bytes);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error(), "The image format could not be determined");
    }
    test::write_bytes(dir / "vector.svg", svg);
    EXPECT_FALSE(decode_path(dir / "vector.svg").ok());
    // A name that claims PNG gets the PNG decoder's own refusal.
    test::write_bytes(dir / "fake.png", "not an image at all");
    Result<RgbImage> fake = decode_path(dir / "fake.png");
    ASSERT_FALSE(fake.ok());
    EXPECT_NE(fake.error(), "The image format could not be determined");
    Result<RgbImage> missing = decode_path(dir / "missing.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
    // Damaged data is an error, not a grey picture.
    const std::string jpeg = save(vips_solid(64, 64, {1, 2, 3}), ".jpg");
    EXPECT_FALSE(decode_bytes(jpeg.substr(0, jpeg.size() / 2)).ok());
}

TEST(CoverDecode, RefusesPicturesAboveOneHundredMegapixelsFromTheHeader) {
    // These sides make 200 megapixels, yet the file holds a few bytes of pixel data, so the size
    // message must come from the header alone.
    Result<RgbImage> png = decode_bytes(png_header_only(20000, 10000));
    ASSERT_FALSE(png.ok());
    EXPECT_NE(png.error().find("too large (20000 x 10000 pixels)"), std::string::npos) << png.error();
    // Bytes 18 to 25 of a BMP hold width and height; they are replaced here with 12000 and -9000.
    // A negative height marks top-down rows, so the check must use its magnitude: 108 megapixels.
    Result<RgbImage> bmp = decode_bytes(bmp_bytes(1, 1, 0, 0, 0).substr(0, 18) + test::le32(12000) +
                                        test::le32(static_cast<std::uint32_t>(-9000)) + bmp_bytes(1, 1, 0, 0, 0).substr(26));
    ASSERT_FALSE(bmp.ok());
    EXPECT_NE(bmp.error().find("too large"), std::string::npos) << bmp.error();
    // Exactly 100 megapixels passes the size check (and then fails for want of pixel data).
    Result<RgbImage> limit = decode_bytes(png_header_only(10000, 10000));
    ASSERT_FALSE(limit.ok());
    EXPECT_EQ(limit.error().find("too large"), std::string::npos) << limit.error();
}

TEST(CoverDecode, DropsAlphaExpandsGreyNarrowsSixteenBits) {
    // The alpha is 0, fully transparent, and the colour must still come through unchanged: alpha
    // is dropped, not blended with a background.
    Result<RgbImage> alpha = decode_bytes(save(vips_solid(4, 4, {10, 20, 30, 0}), ".png"));
    ASSERT_TRUE(alpha.ok());
    expect_uniform(alpha.value(), 10, 20, 30);

    // The interpretation marks the samples as 16-bit grey for the PNG writer. Half of the 16-bit
    // range must land at 128 within 1, which allows either way of rounding: 32768 / 256 is 128,
    // 32768 * 255 / 65535 is about 127.5.
    vips::VImage grey16 = (vips::VImage::black(4, 4) + 32768).cast(VIPS_FORMAT_USHORT).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    Result<RgbImage> grey = decode_bytes(save(grey16, ".png"));
    ASSERT_TRUE(grey.ok()) << grey.error();
    expect_uniform(grey.value(), 128, 128, 128, 1);
}

TEST(CoverDecode, ExifOrientationTurnsThePictureUpright) {
    vips::VImage picture = vips_solid(40, 20, {0, 0, 0});
    picture = picture.insert(vips_solid(10, 20, {255, 255, 255}), 0, 0);  // white left edge
    picture.set("orientation", 6);  // stored turned: shown rotated 90° clockwise
    // Keeping the metadata is essential here, because the orientation travels in it. The
    // thresholds below leave room for JPEG loss.
    const std::string jpeg = save(picture, ".jpg[Q=95,strip=false]");
    Result<RgbImage> upright = decode_bytes(jpeg);
    ASSERT_TRUE(upright.ok()) << upright.error();
    ASSERT_EQ(upright.value().width, 20u);
    ASSERT_EQ(upright.value().height, 40u);
    EXPECT_GT(upright.value().at(10, 2)[0], 200);   // the white edge is now on top
    EXPECT_LT(upright.value().at(10, 37)[0], 60);
}

// The expected square is green and the rest red. Demanding pure green proves that the crop comes
// before the scaling, since a filter run over the whole picture would mix red into the borders.
TEST(SquareCover, CropsAndClampsBeforeScaling) {
    struct Case {
        const char* label;
        std::uint32_t width;
        std::uint32_t height;
        std::optional<CropSquare> crop;
        std::uint32_t left, top, size;  // the square that must be cut
    };
    // A centred cut rounds down: (300 - 201) / 2 gives 49. In the oversized case the size shrinks
    // to the short side, 80, and x then moves back to 120 - 80 = 40. A size of zero is raised to
    // 1.
    const Case cases[] = {
        {"centred, wide", 300, 200, std::nullopt, 50, 0, 200},
        {"centred, odd", 201, 300, std::nullopt, 0, 49, 201},
        {"oversized crop", 120, 80, CropSquare{900, 900, 5000}, 40, 0, 80},
        {"size zero", 50, 40, CropSquare{7, 5, 0}, 7, 5, 1},
        {"inside", 100, 100, CropSquare{10, 20, 30}, 10, 20, 30},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.label);
        RgbImage picture = solid(item.width, item.height, 255, 0, 0);
        paint(picture, item.left, item.top, item.left + item.size, item.top + item.size, 0, 255, 0);
        const RgbImage cover = square_cover(picture, item.crop);
        EXPECT_EQ(cover.width, 1000u);
        EXPECT_EQ(cover.height, 1000u);
        expect_uniform(cover, 0, 255, 0);
    }
}

// The product of sinc(x) and sinc(x / 3), cut off at 3. The early return for tiny x avoids
// dividing zero by zero.
double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    return 3.0 * std::sin(std::numbers::pi * x) * std::sin(std::numbers::pi * x / 3.0) /
           (std::numbers::pi * std::numbers::pi * x * x);
}

// One row through the textbook filter: centre-aligned, edges extended.
std::vector<double> reference_row(const std::vector<double>& row, std::size_t out) {
    const double scale = static_cast<double>(out) / static_cast<double>(row.size());
    // Shrinking widens the kernel so that it covers all the source pixels behind one output pixel.
    // From 30 to 12 the scale is 0.4 and the stretch 2.5, a reach of 7.5 source pixels each way.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    std::vector<double> result;
    for (std::size_t i = 0; i < out; ++i) {
        // Pixel centres sit at half positions: enlarging 30 to 120 puts output 0 at 0.5 / 4 - 0.5
        // = -0.375, left of the first source pixel. That is why k is signed and clamped below.
        const double centre = (static_cast<double>(i) + 0.5) / scale - 0.5;
        double sum = 0.0;
        double weights = 0.0;
        for (long k = static_cast<long>(std::floor(centre - 3 * stretch)); k <= static_cast<long>(std::ceil(centre + 3 * stretch)); ++k) {
            const double weight = lanczos3((centre - static_cast<double>(k)) / stretch);
            const long clamped = std::clamp<long>(k, 0, static_cast<long>(row.size()) - 1);
            sum += weight * row[static_cast<std::size_t>(clamped)];
            weights += weight;
        }
        // Dividing by the weight sum keeps flat areas flat; the clamp cuts the overshoot that
        // negative lobes cause beside hard edges.
        result.push_back(std::clamp(std::round(sum / weights), 0.0, 255.0));
    }
    return result;
}

TEST(Lanczos, EnlargingAndShrinkingFollowTheKernel) {
    std::vector<double> row;
    for (int x = 0; x < 30; ++x) row.push_back(x % 7 < 3 ? 20.0 : 230.0);
    RgbImage picture = solid(30, 3, 0, 0, 0);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 30; ++x) paint(picture, x, y, x + 1, y + 1, static_cast<std::uint8_t>(row[x]), 0, 0);
    }
    // The widths cover a whole factor (4), a fractional one (2.5) and shrinking (0.4). The height
    // stays at 3 and the rows are equal, so the horizontal filter alone shapes the result.
    for (const std::uint32_t width : {120u, 75u, 12u}) {
        SCOPED_TRACE(width);
        const RgbImage resized = resize_lanczos3(picture, width, 3);
        const std::vector<double> expected = reference_row(row, width);
        for (std::uint32_t x = 0; x < width; ++x) EXPECT_NEAR(resized.at(x, 1)[0], expected[x], 1.0) << x;
    }
}

TEST(CoverEncode, JpegIsBaselineWithoutMetadata) {
    const RgbImage picture = solid(64, 48, 10, 200, 30);
    Result<std::string> jpeg = encode_jpeg(picture, 75);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error();
    const test::JpegInfo info = test::read_jpeg_info(jpeg.value());
    EXPECT_TRUE(info.baseline);
    EXPECT_FALSE(info.progressive);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 48u);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(jpeg.value().find("Exif"), std::string::npos);
    Result<RgbImage> back = decode_bytes(jpeg.value());
    ASSERT_TRUE(back.ok());
    expect_uniform(back.value(), 10, 200, 30, 4);
}

}  // namespace
}  // namespace tessaloom::artwork

namespace tessaloom::artwork {
namespace {

// Unknown keys are ignored and an array is read in the order x, y, size. A missing member, a
// negative number or a repeated key refuses the whole record.
TEST(CropSquareRecord, ObjectAndArrayForms) {
    auto object = records::decode_json_text<CropSquare>(R"({"x":1,"y":2,"size":3,"extra":true})");
    ASSERT_TRUE(object.ok()) << object.message;
    EXPECT_EQ(*object.value, (CropSquare{1, 2, 3}));
    auto array = records::decode_json_text<CropSquare>("[4,5,6]");
    ASSERT_TRUE(array.ok()) << array.message;
    EXPECT_EQ(*array.value, (CropSquare{4, 5, 6}));
    for (const char* refused : {R"({"x":1,"y":2})", "[1,2]", R"({"x":-1,"y":2,"size":3})", R"({"x":1,"x":1,"y":2,"size":3})"}) {
        EXPECT_FALSE(records::decode_json_text<CropSquare>(refused).ok()) << refused;
    }
}

}  // namespace
}  // namespace tessaloom::artwork
