// The prompt-reactive cover renderer: hue colours, the name hash, every palette row, the pixels
// the drawing rules fix, every pixel against a plain double-precision drawing of the same rules,
// and the JPEG file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "auto_producer/artwork_renderer.h"
#include "support/result_checks.h"
#include "support/temp_env.h"

namespace tessaloom::auto_producer {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened reads as an empty string, so the tests check that the write succeeded before comparing
// contents.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the three channel bytes at column x and row y into a colour that can be compared and
// printed as one value.
Rgb8 pixel(const artwork::RgbImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// The expected channels run from 38 to 217, which is 0.15 and 0.85 of 255, rounded. Between those
// ends a channel moves linearly with the hue: at 88 degrees red has fallen to about 0.523, and
// 0.523 × 255 gives 133. The value at 359 checks the stretch just before the circle closes.
TEST(ArtworkRenderer, HueColours) {
    const struct {
        float hue;
        Rgb8 expected;
    } cases[] = {
        {0.0f, {217, 38, 38}},   {60.0f, {217, 217, 38}}, {88.0f, {133, 217, 38}},  {120.0f, {38, 217, 38}},
        {180.0f, {38, 217, 217}}, {234.0f, {38, 56, 217}}, {240.0f, {38, 38, 217}}, {300.0f, {217, 38, 217}},
        {359.0f, {217, 38, 41}},
    };
    for (const auto& c : cases) EXPECT_EQ(hsl_to_rgb(c.hue), c.expected) << c.hue;
}

TEST(ArtworkRenderer, NameHash) {
    EXPECT_EQ(name_hash(""), 0u);
    // Each step multiplies by 31 and adds the next byte: (97 × 31 + 98) × 31 + 99 = 96354. The
    // remainder by 360 is then used as a hue, which is 234 for this name.
    EXPECT_EQ(name_hash("abc"), 96354u);
    EXPECT_EQ(name_hash("MPC_Expansion") % 360, 88u);
    EXPECT_NE(name_hash("ABC"), name_hash("abc"));  // bytes as they are, not lower-cased
}

TEST(ArtworkRenderer, PaletteRows) {
    const ArtworkPalette neon{{11, 15, 25}, {6, 182, 212}, {244, 63, 94}, ArtworkTexture::grid};
    const ArtworkPalette gold{{10, 10, 10}, {245, 158, 11}, {251, 191, 36}, ArtworkTexture::rings};
    const ArtworkPalette vintage{{28, 19, 13}, {194, 65, 12}, {245, 158, 11}, ArtworkTexture::rings};
    const ArtworkPalette dark{{5, 5, 8}, {139, 92, 246}, {6, 182, 212}, ArtworkTexture::rings};
    const ArtworkPalette chill{{30, 27, 46}, {167, 139, 250}, {110, 231, 183}, ArtworkTexture::rings};
    const ArtworkPalette club{{8, 9, 12}, {132, 204, 22}, {59, 130, 246}, ArtworkTexture::grid};
    const ArtworkPalette sun{{20, 18, 16}, {249, 115, 22}, {245, 158, 11}, ArtworkTexture::rings};
    const ArtworkPalette forest{{11, 23, 19}, {16, 185, 129}, {52, 211, 153}, ArtworkTexture::rings};
    const ArtworkPalette boombap{{24, 24, 27}, {217, 119, 6}, {251, 191, 36}, ArtworkTexture::rings};
    const ArtworkPalette rnb{{30, 27, 75}, {236, 72, 153}, {244, 114, 182}, ArtworkTexture::rings};
    const ArtworkPalette pop{{3, 7, 18}, {59, 130, 246}, {244, 63, 94}, ArtworkTexture::grid};
    // Palettes drawn from the name share their base, secondary colour and texture; only the
    // primary changes, with the hue of the name hash.
    const auto by_name = [](Rgb8 primary) {
        return ArtworkPalette{{15, 23, 42}, primary, {245, 158, 11}, ArtworkTexture::rings};
    };
    // The rows fix the order of choice: a word in the prompt wins over the genre, the genre wins
    // over the name, and the name is the last resort. Prompt words match in either case, but genre
    // ids match exactly, so "Trap" falls through to the name. An empty name hashes to 0 and gives
    // the red of hue 0.
    const struct {
        const char* prompt;
        const char* name;
        const char* genre;
        ArtworkPalette expected;
    } cases[] = {
        {"NEON skyline", "", "boombap", neon},
        {"neon and gold", "", "", neon},
        {"royal brass", "", "", gold},
        {"trap soul", "", "trap", vintage},
        {"a 70s crate", "", "", vintage},
        {"midnight 808", "", "", dark},
        {"drill", "", "afrobeat", dark},
        {"dreamy clouds", "", "", chill},
        {"a brave new world", "", "", club},
        {"sunset", "", "", sun},
        {"forest green", "", "", forest},
        {"", "", "boombap", boombap},
        {"", "", "rnb", rnb},
        {"", "", "pop_club", pop},
        {"plain words", "x", "pop_club", pop},
        {"", "abc", "Trap", by_name({38, 56, 217})},
        {"", "abc", "drill", by_name({38, 56, 217})},
        {"", "", "", by_name({217, 38, 38})},
        {"", "MPC_Expansion", "", by_name({133, 217, 38})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_palette(c.prompt, c.name, c.genre), c.expected) << c.prompt << "|" << c.name << "|" << c.genre;
    }
    // Every genre of the catalog has its own row.
    for (const char* genre : {"afrobeat", "pop_club", "boombap", "latin_dembow", "house_garage", "trap", "lofi", "rnb"}) {
        // Falling through to the name would give exactly the palette of "abc", so a different
        // result shows that the genre was recognised. The list is written by hand and needs a new
        // entry when the catalog grows.
        EXPECT_NE(choose_palette("", "abc", genre), by_name({38, 56, 217})) << genre;
    }
}

TEST(ArtworkRenderer, PixelsFixedByTheDrawingRules) {
    const ArtworkPalette neon = choose_palette("neon", "", "");
    const artwork::RgbImage image = render_artwork_pixels(neon);
    ASSERT_EQ(image.width, 1000u);
    ASSERT_EQ(image.height, 1000u);
    ASSERT_EQ(image.pixels.size(), 3'000'000u);
    EXPECT_EQ(pixel(image, 500, 500), (Rgb8{10, 10, 10}));   // the disc's hole
    EXPECT_EQ(pixel(image, 500, 618), neon.primary);          // label rim, r = 118
    // In the corner the darkening is at its full 0.25 and both grid lines cross, adding 0.24 × 255
    // = 61.2. Red is 11 × 0.25 + 61.2 = 63.95 and must come out as 63, so channels are cut off,
    // not rounded.
    EXPECT_EQ(pixel(image, 0, 0), (Rgb8{63, 64, 67}));        // base × 0.25 + 61.2
    // The label at r = 100: primary / 4 + secondary × 0.15 × u, u = 0.3 × 0.5 + 0.7 × 0.4.
    const float u = 0.3f * 0.5f + 0.7f * 0.4f;
    EXPECT_EQ(pixel(image, 500, 400),
              (Rgb8{static_cast<std::uint8_t>(6.0f / 4.0f + 244.0f * 0.15f * u),
                    static_cast<std::uint8_t>(182.0f / 4.0f + 63.0f * 0.15f * u),
                    static_cast<std::uint8_t>(212.0f / 4.0f + 94.0f * 0.15f * u)}));
    // The white corner marks are probed at their outer corners and, for two of them, at the inner
    // corner. Column 97 is still white, and column 98 in the next checks already shows the band's
    // colour.
    for (auto [x, y] : {std::pair{70u, 70u}, {929u, 70u}, {70u, 929u}, {929u, 929u}, {97u, 97u}, {902u, 902u}}) {
        EXPECT_EQ(pixel(image, x, y), (Rgb8{255, 255, 255})) << x << "," << y;
    }
    EXPECT_EQ(pixel(image, 98, 72), neon.primary);     // top band
    EXPECT_EQ(pixel(image, 98, 926), neon.secondary);  // bottom band
    EXPECT_EQ(pixel(image, 279, 101), neon.primary);   // title bar corner
    EXPECT_EQ(pixel(image, 70, 101), neon.primary);
    EXPECT_NE(pixel(image, 280, 101), neon.primary);   // just outside it
    EXPECT_NE(pixel(image, 98, 76), neon.primary);     // under the top band
    EXPECT_NE(pixel(image, 69, 72), neon.primary);     // left of it
}

// The drawing rules in double precision with the C library's functions.
artwork::RgbImage reference_drawing(const ArtworkPalette& palette) {
    // Only the disc and the background are drawn here, without the bands, corner marks and title
    // bar, so a comparison has to leave those areas out.
    artwork::RgbImage image;
    image.width = image.height = 1000;
    image.pixels.resize(3'000'000);
    const double base[3] = {double(palette.base.red), double(palette.base.green), double(palette.base.blue)};
    const double primary[3] = {double(palette.primary.red), double(palette.primary.green), double(palette.primary.blue)};
    const double secondary[3] = {double(palette.secondary.red), double(palette.secondary.green),
                                 double(palette.secondary.blue)};
    for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const double fx = x / 1000.0, fy = y / 1000.0, dx = x - 500.0, dy = y - 500.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            double out[3];
            for (int c = 0; c < 3; ++c) {
                // The radius picks the first zone that fits, from the centre outwards: hole,
                // label, rim, then background. The order matters because each test gives only the
                // outer limit of its zone.
                if (r < 22) {
                    out[c] = 10;
                } else if (r < 116) {
                    out[c] = primary[c] / 4 + secondary[c] * 0.15 * std::min(0.3 * fx + 0.7 * fy, 1.0);
                } else if (r < 120) {
                    out[c] = primary[c];
                } else {
                    // Half the diagonal is about 707.1, so the distance reaches 1 only at the very
                    // corner, and the min keeps it from going past. The other value, t, runs along
                    // the diagonal from the top left to the bottom right.
                    const double d = std::min(r / 707, 1.0), t = std::min(0.5 * fx + 0.5 * fy, 1.0);
                    const double v = std::clamp(1 - 0.75 * d, 0.0, 1.0);
                    // A soft ring of the secondary colour: full strength at radius 280, fading to
                    // nothing at 190 and at 370.
                    const double g = std::clamp(1 - std::fabs(r - 280) / 90, 0.0, 1.0);
                    double texture;
                    if (palette.texture == ArtworkTexture::grid) {
                        // The first two pixels of every 40 form a line. Where a column line and a
                        // row line cross, their strengths add up to 0.24.
                        texture = (x % 40 < 2 ? 0.12 : 0) + (y % 40 < 2 ? 0.12 : 0);
                    } else {
                        // Each sine is shifted into 0 to 1 before the power, which narrows its
                        // bright peaks. The first term makes circles about 88 pixels apart (2π ×
                        // 14), the second makes eight rays around the centre.
                        texture = 0.15 * std::pow(0.5 + 0.5 * std::sin(r / 14), 4) +
                                  0.07 * std::pow(0.5 + 0.5 * std::sin(8 * std::atan2(dy, dx)), 2);
                    }
                    // The darkening applies only to the mix of base and primary; the ring and the
                    // texture are added afterwards and keep their strength towards the edges.
                    out[c] = (base[c] * (1 - t) + primary[c] * t * 0.6) * v + secondary[c] * g * 0.7 + 255 * texture;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The sum can leave the byte range, and converting such a double to a byte is
                // undefined, so it is clamped first. The conversion then drops the fraction, as
                // the renderer does.
                image.pixels[(std::size_t(y) * 1000 + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(out[c], 0.0, 255.0));
            }
        }
    }
    return image;
}

TEST(ArtworkRenderer, EveryPixelFollowsTheDrawingRules) {
    // One palette of each texture; overlays excluded from the comparison.
    for (const ArtworkPalette& palette : {choose_palette("", "", "house_garage"), choose_palette("", "abc", "")}) {
        const artwork::RgbImage drawn = render_artwork_pixels(palette);
        const artwork::RgbImage expected = reference_drawing(palette);
        std::size_t off_by_one = 0;
        for (std::uint32_t y = 0; y < 1000; ++y) {
            for (std::uint32_t x = 0; x < 1000; ++x) {
                // Two whole strips are skipped, rows 70 to 101 and 902 to 929 between columns 70
                // and 929. They cover the white marks, both bands and the title bar.
                const bool overlay = (x >= 70 && x <= 929 && ((y >= 70 && y <= 101) || (y >= 902 && y <= 929)));
                if (overlay) continue;
                for (int c = 0; c < 3; ++c) {
                    const int a = drawn.at(x, y)[c];
                    const int b = expected.at(x, y)[c];
                    // Cutting off the fraction can turn a minute difference into a whole step:
                    // 63.9999 becomes 63 while 64.0001 becomes 64. The assertion stops at the
                    // first larger gap, which avoids millions of messages.
                    ASSERT_LE(std::abs(a - b), 1) << x << "," << y << " channel " << c;
                    off_by_one += a != b;
                }
            }
        }
        // Rounding differences of 32-bit arithmetic only: a tiny share of the channels.
        EXPECT_LT(off_by_one, 30'000u);
    }
}

TEST(ArtworkRenderer, WritesTheSameBaselineJpegEveryTime) {
    test::TempDir dir;
    // Neither parent folder exists yet, so the renderer has to create them before it can save.
    const fs::path first = dir / "new" / "folder" / "cover.jpg";
    ASSERT_TRUE(test::succeeded(render_prompt_reactive_artwork("", "Kit", "trap", first)));
    const fs::path second = dir / "again.png";  // the extension does not matter
    ASSERT_TRUE(test::succeeded(render_prompt_reactive_artwork("", "Kit", "trap", second)));
    // Kept in memory because the first file is overwritten at the end of the test and then
    // compared with these bytes.
    const std::string bytes = read_file(first);
    EXPECT_EQ(read_file(second), bytes);
    EXPECT_EQ(bytes, artwork::encode_jpeg(render_artwork_pixels(choose_palette("", "Kit", "trap")), 75).value());
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);  // baseline frame
    // Searching the whole file works because JPEG puts a zero byte after any FF inside the
    // compressed image data, so those data cannot imitate this marker.
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);  // not progressive
    const auto decoded = artwork::decode_bytes(bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().width, 1000u);
    // Replacing a file in place.
    ASSERT_TRUE(test::succeeded(render_prompt_reactive_artwork("neon", "Kit", "trap", first)));
    EXPECT_NE(read_file(first), bytes);
}

TEST(ArtworkRenderer, AFolderAtThePathIsAFailure) {
    test::TempDir dir;
    // A folder takes the place of the output file, so saving has to fail and be reported through
    // the result, leaving the folder where it was.
    fs::create_directories(dir / "cover.jpg");
    const Result<Done> drawn = render_prompt_reactive_artwork("", "Kit", "trap", dir / "cover.jpg");
    ASSERT_FALSE(drawn.ok());
    // rfind with position 0 is a prefix test; the text after the prefix is left open and printed
    // if the check fails.
    EXPECT_EQ(drawn.error().rfind("Failed to save prompt-reactive image: ", 0), 0u) << drawn.error();
    EXPECT_TRUE(fs::is_directory(dir / "cover.jpg"));
}

}  // namespace
}  // namespace tessaloom::auto_producer
