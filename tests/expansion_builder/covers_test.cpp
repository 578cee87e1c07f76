/*
 * Checks how a kit gets its square cover JPEG. The first tests cover the parts: the drawn canvas,
 * which depends on a hash of the title, and the ranking that orders candidate images. The
 * CoverStep tests then run ensure_artwork on real folders, where a chosen image comes first, then
 * kit images by rank, then bundle artwork, then the drawing. Each outcome is read back from disk
 * as a status, a size and a centre colour, together with the files left in the kit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "artwork/cover_image.h"
#include "expansion_builder/artwork_selection.h"
#include "expansion_builder/expansion_cover.h"
#include "expansion_builder/image_fixtures.h"
#include "support/kit_files.h"
#include "support/result_checks.h"
#include "support/temp_env.h"

namespace tessaloom::expansion_builder {
namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 3>;

Pixel pixel(const artwork::RgbImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// Writes a one-colour picture, so the centre of the finished cover tells which source was used.
void write_jpeg(const fs::path& path, std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                std::uint8_t b) {
    artwork::RgbImage image;
    image.width = width;
    image.height = height;
    // Widening to size_t first keeps the product from wrapping in 32 bits.
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b});
    fs::create_directories(path.parent_path());
    test::write_bytes(path, artwork::encode_jpeg(image, 90).value());
}

// The written cover: size, baseline JPEG, its colour at the centre.
struct CoverFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool baseline = false;
    Pixel centre{};
};

// Reads size and coding from the JPEG header, then decodes the file for the colour. baseline also
// requires three components, so a greyscale file fails it. If decoding fails, centre stays black.
CoverFacts cover_facts(const fs::path& path) {
    const test::JpegInfo info = test::read_jpeg_info(test::read_file(path));
    CoverFacts facts{info.width, info.height, info.baseline && info.components == 3, {}};
    const auto decoded = artwork::decode_path(path);
    if (decoded.ok()) facts.centre = pixel(decoded.value(), facts.width / 2, facts.height / 2);
    return facts;
}

// Compares channel by channel with some slack, because JPEG is lossy and a solid colour may come
// back slightly changed.
bool near(const Pixel& a, const Pixel& b, int tolerance = 6) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    }
    return true;
}

TEST(ExpansionCover, CanvasMatchesThePixelTable) {
    // The hash multiplies by 31 and adds the next byte: 97 × 961 + 98 × 31 + 99 = 96354. Modulo
    // 360 that is 234, a blue hue, which fits the corner pixel below.
    EXPECT_EQ(cover_name_hash("abc"), 96354u);
    const artwork::RgbImage abc = expansion_cover_canvas("abc");
    ASSERT_EQ(abc.width, 1000u);
    ASSERT_EQ(abc.pixels.size(), 3'000'000u);
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, Pixel>> table = {
        {0, 0, {24, 34, 118}},   {500, 500, {37, 27, 108}},  {750, 750, {56, 39, 87}},  {999, 999, {24, 6, 34}},
        {100, 65, {255, 255, 255}}, {70, 60, {255, 255, 255}}, {219, 69, {255, 255, 255}},
    };
    for (const auto& [x, y, expected] : table) EXPECT_EQ(pixel(abc, x, y), expected) << x << "," << y;
    // With the white samples in the table, these mark the edges of the white area. Column 70 is
    // white and 69 is not, so a sideways shift of one pixel fails.
    EXPECT_NE(pixel(abc, 69, 60), (Pixel{255, 255, 255}));
    EXPECT_NE(pixel(abc, 220, 60), (Pixel{255, 255, 255}));
    EXPECT_NE(pixel(abc, 70, 70), (Pixel{255, 255, 255}));

    EXPECT_EQ(pixel(expansion_cover_canvas(""), 0, 0), (Pixel{118, 24, 24}));
    // 65 × 31 + 243 = 2258 = 98 + 6 × 360: the same hue as "b", so the same picture.
    const std::string other = "A\xF3";
    // The byte 0xF3 must count as 243. Read as a signed char it would be -13, giving 2002 and hue
    // 202 instead of 98.
    ASSERT_EQ(cover_name_hash(other) % 360, cover_name_hash("b") % 360);
    EXPECT_EQ(expansion_cover_canvas(other).pixels, expansion_cover_canvas("b").pixels);
    EXPECT_NE(expansion_cover_canvas("a").pixels, expansion_cover_canvas("b").pixels);
}

TEST(ExpansionCover, WritesABaselineJpegOrFails) {
    test::TempDir dir;
    EXPECT_TRUE(test::succeeded(create_procedural_cover_1000("Boom Bap", dir / "cover.jpg")));
    const CoverFacts facts = cover_facts(dir / "cover.jpg");
    EXPECT_EQ(facts.width, 1000u);
    EXPECT_TRUE(facts.baseline);
    EXPECT_FALSE(create_procedural_cover_1000("Boom Bap", dir / "missing" / "cover.jpg").ok());
    // A failed write must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Lower ranks win. A name with expansion scores 0, one with cover, art or front 1, others 2, and
// the avoided name 4 whatever its case. Each folder level adds 10, so "Kit_[TrackData]/cover.png"
// is 10 + 1 = 11 and loses to any image at the top.
TEST(ArtworkRank, ClassesAndDepth) {
    const std::vector<std::tuple<std::string, std::string, std::uint64_t>> cases = {
        {"Expansion.png", "", 0},       {"cover.jpg", "", 1},          {"artist.png", "", 1},
        {"frontier.jpg", "", 1},        {"photo.jpg", "", 2},          {"Kit_[TrackData]/cover.png", "", 11},
        {"com.x.jpg", "COM.X.JPG", 4},  {"a/b/expansion.jpg", "", 20}, {"", "", 4},
    };
    for (const auto& [path, avoided, rank] : cases) EXPECT_EQ(rank_artwork(path, avoided), rank) << path;
}

// front.png beats back.png by rank. The "._" file and the .webp files are not candidates, though
// their names would rank well, and a missing folder gives no result instead of an error.
TEST(ArtworkRank, BundleArtwork) {
    test::TempDir dir;
    test::write_png(dir / "back.png", 4, 4);
    test::write_png(dir / "front.png", 4, 4);
    test::write_png(dir / "._cover.png", 4, 4);
    test::write_png(dir / "Cover.webp", 4, 4);
    EXPECT_EQ(find_bundle_artwork(dir.path()), dir / "front.png");
    test::TempDir only_webp;
    test::write_png(only_webp / "art.webp", 4, 4);
    EXPECT_EQ(find_bundle_artwork(only_webp.path()), std::nullopt);
    EXPECT_EQ(find_bundle_artwork(dir / "missing"), std::nullopt);
}

class CoverStep : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    fs::path kit_ = dir_ / "Kit";
    const std::string identifier_ = "com.custom.mpc.expansion.kit";

    // Starts with no chosen image, no bundle artwork and drawing allowed. Each test changes only
    // the fields it is about.
    ArtworkRequest request(std::vector<std::string> files) const {
        return ArtworkRequest{kit_, std::move(files), "Kit", identifier_, std::nullopt, std::nullopt, true};
    }
    fs::path cover() const { return kit_ / (identifier_ + ".jpg"); }
};

// The green photo.jpg has rank 2 and the blue nested cover.png rank 11, so green wins despite
// being smaller. Its shorter edge, 600, sets the side of the square.
TEST_F(CoverStep, KitImagesByRankAndSize) {
    test::write_png(kit_ / "Kit_[TrackData]" / "cover.png", 1200, 1200, 0, 0, 255);
    write_jpeg(kit_ / "photo.jpg", 600, 800, 0, 200, 0);
    const auto outcome = ensure_artwork(request({"Kit_[TrackData]/cover.png", "photo.jpg"}));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().status, "converted");
    EXPECT_EQ(outcome.value().cover_file_name, identifier_ + ".jpg");
    const CoverFacts facts = cover_facts(cover());
    EXPECT_EQ(facts.width, 600u);  // a small square keeps its size
    EXPECT_EQ(facts.height, 600u);
    EXPECT_TRUE(facts.baseline);
    EXPECT_TRUE(near(facts.centre, {0, 200, 0}));
    EXPECT_EQ(test::entry_names(kit_), (std::set<std::string>{"Kit_[TrackData]", identifier_ + ".jpg"}));
    EXPECT_TRUE(fs::exists(kit_ / "Kit_[TrackData]" / "cover.png"));  // subfolders are never cleaned
}

TEST_F(CoverStep, ExpansionImageFirstAndTheOldCoverLast) {
    test::write_png(kit_ / "Expansion.png", 3000, 2000, 255, 0, 0);
    write_jpeg(kit_ / "cover.jpg", 50, 50, 0, 0, 255);
    write_jpeg(cover(), 50, 50, 0, 255, 0);  // an earlier build's cover
    // The best image is listed last, which shows that rank decides and not list order. The ranks
    // here are 4, 1 and 0.
    auto outcome = ensure_artwork(request({identifier_ + ".jpg", "cover.jpg", "Expansion.png"}));
    ASSERT_TRUE(outcome.ok());
    CoverFacts facts = cover_facts(cover());
    EXPECT_EQ(facts.width, 1000u);
    EXPECT_TRUE(near(facts.centre, {255, 0, 0}));
    EXPECT_EQ(test::entry_names(kit_), (std::set<std::string>{identifier_ + ".jpg"}));

    // Only the old cover left: it is converted again (rank 4 still beats nothing).
    outcome = ensure_artwork(request({identifier_ + ".jpg"}));
    EXPECT_EQ(outcome.value().status, "converted");
}

// A chosen image is brought up to 1000 pixels, whereas the same 600 by 800 size found in the kit
// stays at 600.
TEST_F(CoverStep, ChosenImageIsAlwaysFullSizeAndCleaned) {
    const fs::path art = dir_ / "My Art.png";
    test::write_png(art, 600, 800, 10, 20, 250, 0);  // fully transparent: alpha is dropped, not blended
    write_jpeg(kit_ / "photo.jpg", 64, 64, 0, 200, 0);
    ArtworkRequest chosen = request({"photo.jpg"});
    std::string escaped = art.string();
    escaped.replace(escaped.find("My Art"), 6, "My\\ Art");
    chosen.chosen_image = "'file://" + escaped + "'";
    const auto outcome = ensure_artwork(chosen);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().status, "custom");
    const CoverFacts facts = cover_facts(cover());
    EXPECT_EQ(facts.width, 1000u);
    EXPECT_TRUE(near(facts.centre, {10, 20, 250})) << facts.centre[0] << " " << facts.centre[1] << " " << facts.centre[2];
    // Kit images at the top are cleaned up even when the chosen image made the cover.
    EXPECT_FALSE(fs::exists(kit_ / "photo.jpg"));

    chosen.chosen_image = (dir_ / "missing.png").string();
    // A missing chosen image is no error. The cover from the first run is still on disk, but it is
    // not in the request's file list, so it is not reused and the drawing steps in.
    EXPECT_EQ(ensure_artwork(chosen).value().status, "generated");  // photo.jpg is gone now
}

// None of the three kit images can be used: one has an unsupported type, one has content that does
// not match its extension, and one is plain text. They are still removed once the bundle image has
// become the cover.
TEST_F(CoverStep, UnusableImagesFallThroughToBundleOrDrawing) {
    test::write_png(kit_ / "cover.webp", 64, 64);
    test::write_bytes(kit_ / "fake.jpg", test::solid_png(64, 64, 1, 2, 3));  // PNG bytes under a JPEG name
    test::write_bytes(kit_ / "broken.png", "not a picture");
    test::write_png(dir_ / "bundle" / "front.png", 2000, 1000, 250, 250, 0);
    ArtworkRequest with_bundle = request({"cover.webp", "fake.jpg", "broken.png"});
    with_bundle.bundle_artwork = dir_ / "bundle" / "front.png";
    auto outcome = ensure_artwork(with_bundle);
    EXPECT_EQ(outcome.value().status, "inherited");
    EXPECT_EQ(cover_facts(cover()).width, 1000u);
    EXPECT_EQ(test::entry_names(kit_), (std::set<std::string>{identifier_ + ".jpg"}));

    test::write_png(kit_ / "cover.webp", 64, 64);
    ArtworkRequest drawn = request({"cover.webp"});
    // An empty title must still produce a drawing.
    drawn.title = "";
    outcome = ensure_artwork(drawn);
    EXPECT_EQ(outcome.value().status, "generated");
    EXPECT_EQ(test::entry_names(kit_), (std::set<std::string>{identifier_ + ".jpg"}));
}

// With drawing off, having no cover is a success with status "none". The unusable image is cleaned
// away all the same, while notes.txt stays because it is not an image.
TEST_F(CoverStep, DrawingOffLeavesNoImage) {
    test::write_png(kit_ / "cover.webp", 8, 8);
    test::write_bytes(kit_ / "notes.txt", "x");
    ArtworkRequest off = request({"cover.webp"});
    off.draw_fallback = false;
    const auto outcome = ensure_artwork(off);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().status, "none");
    EXPECT_EQ(test::entry_names(kit_), (std::set<std::string>{"notes.txt"}));
}

// A bad source image only moves on to the next choice. Here the drawing itself has no folder to be
// written into, and nothing is left to try.
TEST_F(CoverStep, FailedDrawingIsTheOnlyError) {
    ArtworkRequest missing_kit = request({});
    missing_kit.kit_folder = dir_ / "no such kit";
    EXPECT_FALSE(ensure_artwork(missing_kit).ok());
}

}  // namespace
}  // namespace tessaloom::expansion_builder
