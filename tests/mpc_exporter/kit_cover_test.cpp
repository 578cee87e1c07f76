/*
 * Checks the generated cover at chosen pixels, then as written files. The image comes from a
 * function without arguments, so its pixels can be fixed as constants and compared again with the
 * decoded PNG.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "artwork/cover_image.h"
#include "mpc_exporter/kit_cover.h"
#include "support/kit_files.h"
#include "support/temp_env.h"

namespace tessaloom::mpc {
namespace {

namespace fs = std::filesystem;

TEST(ProceduralCover, PixelsOfTheGradientFrameAndGrid) {
    const artwork::RgbImage cover = procedural_cover_image();
    ASSERT_EQ(cover.width, 800u);
    ASSERT_EQ(cover.height, 800u);
    struct Case {
        std::uint32_t x, y;
        int r, g, b;
    };
    // Each row is x, y and then red, green, blue. Neighbouring points pin exact edges: (780, 779)
    // has the bright frame colour, while (780, 780), one row below, is already back to the dark
    // gradient.
    const Case cases[] = {
        {0, 0, 50, 37, 27},      {0, 1, 35, 22, 12},      {799, 799, 79, 43, 28},  {20, 20, 230, 161, 118},
        {24, 100, 111, 72, 46},  {600, 600, 133, 93, 64}, {780, 780, 93, 58, 43},  {779, 20, 230, 161, 118},
        {780, 779, 230, 161, 118}, {100, 776, 111, 72, 46}, {620, 620, 84, 54, 40}, {640, 640, 136, 94, 65},
    };
    for (const Case& item : cases) {
        const std::uint8_t* pixel = cover.at(item.x, item.y);
        EXPECT_EQ(pixel[0], item.r) << item.x << "," << item.y;
        EXPECT_EQ(pixel[1], item.g) << item.x << "," << item.y;
        EXPECT_EQ(pixel[2], item.b) << item.x << "," << item.y;
    }
}

TEST(ProceduralCover, WritesABaselineJpegOrAnExactPng) {
    test::TempDir dir;
    ASSERT_TRUE(create_procedural_cover("Any Name", dir / "cover.jpg"));
    // JPEG is lossy, so its header is checked here instead of its pixels. PNG is lossless and must
    // match exactly.
    const test::JpegInfo info = test::read_jpeg_info(test::read_file(dir / "cover.jpg"));
    EXPECT_TRUE(info.baseline);
    EXPECT_EQ(info.width, 800u);
    EXPECT_EQ(info.height, 800u);

    ASSERT_TRUE(create_procedural_cover("Any Name", dir / "cover.png"));
    Result<artwork::RgbImage> png = artwork::decode_path(dir / "cover.png");
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.value().pixels, procedural_cover_image().pixels);

    EXPECT_FALSE(create_procedural_cover("x", dir / "missing" / "cover.jpg"));
    // The extension chooses the format, and one that is not supported is refused.
    EXPECT_FALSE(create_procedural_cover("x", dir / "cover.svg"));
    // Neither failed call left a file in the folder.
    EXPECT_EQ(test::entry_names(dir.path()), (std::set<std::string>{"cover.jpg", "cover.png"}));
}

}  // namespace
}  // namespace tessaloom::mpc
