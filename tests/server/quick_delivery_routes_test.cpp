// Cover, keygroup and loop-chop routes of quick build over real HTTP, with kit folders made by
// the real package builders and pictures generated in the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <vips/vips8>
#include <zlib.h>

#include "artwork/cover_image.h"
#include "auto_producer/artwork_renderer.h"
#include "json.h"
#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_package.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/kit_files.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Red rises with the column and green with the row, so squares cut at another place or size give
// different bytes. The largest value stays below 255: column 2999 of 3000 gives 2999 × 255 / 3000
// = 254.
artwork::RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    artwork::RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Pixels lie row by row with three bytes each. The offset is computed in size_t so
            // that it can't overflow 32 bits for a large picture.
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 40;
        }
    }
    return image;
}

// Writes PNG data whatever the extension of the path, which one test uses for a picture with a
// misleading name. The temporary stream closes the file before the function returns.
void write_png(const fs::path& path, const artwork::RgbImage& image) {
    std::ofstream(path, std::ios::binary) << artwork::encode_png(image).value();
}

// The bytes a kit's cover should have for a given picture: the chosen square, or the centred one
// when no crop is given, encoded at quality 75. It uses the same artwork functions as the product
// code, so tests can compare whole files.
std::string cover_of(const artwork::RgbImage& picture, std::optional<artwork::CropSquare> crop = {}) {
    return artwork::encode_jpeg(artwork::square_cover(picture, crop), 75).value();
}

// Gives each test a running server and a freshly built kit folder. Tests send requests through
// post or status_of and then look at the files in that folder, not just at the reply.
class QuickDeliveryRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is left at its defaults, because these routes work from the paths in the
        // request and need no sound library.
        server_ = std::make_unique<testing::TestServer>(AppState{});
        const auto records = test::write_drum_library(env_.root() / "pack", {1, 0.05, 44100});
        std::vector<SampleInfo> pads(records.begin(), records.begin() + 16 > records.end() ? records.end() : records.begin() + 13);
        // A real package, because the cover routes refuse a folder that isn't a kit. The tests
        // rely on its description and its "Test Kit.xtd" track file.
        kit_ = mpc::build_kit_package("Test Kit", pads, (env_.root() / "kits").string(), false, "3.10").value();
    }

    // For a status other than 200 the number itself is returned in place of the body. A comparison
    // with an expected object then fails plainly, without trying to parse a body that may not be
    // JSON.
    Json post(const std::string& route, const Json& body) {
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request("POST", route,
                                                   {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                   body.dump()));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.status == 200 ? Json::parse(reply.body) : Json(reply.status);
    }

    // For requests that are meant to be rejected: it takes the body as text and expects nothing of
    // the status, where post would report a failure.
    int status_of(const std::string& route, const std::string& body) {
        return testing::raw_request(server_->port(),
                                    testing::make_request("POST", route,
                                                          {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                          body))
            .status;
    }

    // Returns a set, so comparisons don't depend on directory order. The extensions are matched
    // exactly as spelled here.
    std::set<std::string> pictures_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const std::string& name : test::entry_names(folder)) {
            const std::string ext = fs::path(name).extension().string();
            if (ext == ".jpg" || ext == ".png" || ext == ".PNG" || ext == ".jpeg" || ext == ".gif" || ext == ".webp") {
                names.insert(name);
            }
        }
        return names;
    }

    // Declared first, as the kit and the pictures are placed under its root; it is also the last
    // member to be destroyed.
    test::TempEnv env_;
    // With no value given the route uses its default address, which the fallback message below
    // shows as port 7860.
    test::ScopedVariable sd_webui_url_{"SD_WEBUI_URL", std::nullopt};
    test::ScopedVariable comfyui_url_{"COMFYUI_URL", std::nullopt};
    test::ScopedVariable local_api_url_{"LOCAL_IMAGE_API_URL", std::nullopt};
    // Declared after the variables, so the server is gone before they are put back.
    std::unique_ptr<testing::TestServer> server_;
    fs::path kit_;
};

// Covers the ways a path can look when pasted from a terminal or file manager, and the limits
// applied to a crop.
TEST_F(QuickDeliveryRoutes, CustomCoverCentredOrCroppedFromAPastedPath) {
    // Wider than tall, so the centred square is 2000 on a side and starts at column (3000 - 2000)
    // / 2 = 500.
    const artwork::RgbImage photo = gradient(3000, 2000);
    const fs::path source = env_.root() / "my photos" / "big shot.png";
    fs::create_directories(source.parent_path());
    write_png(source, photo);
    // Asked from the exporter rather than spelled out, because the kit's own description decides
    // what its cover is called.
    const fs::path cover = mpc::kit_cover_path(kit_);
    // Two stray pictures in the kit folder are superseded.
    write_png(kit_ / "old.png", gradient(8, 8));
    std::ofstream(kit_ / "Artwork.JPEG") << "x";

    const std::string escaped = [&] {
        std::string text = source.string();
        // Puts a backslash before each space, as a shell would. For "my photos" the space at 2
        // moves to 3 when the backslash goes in, so the search goes on at 4; going on at 3 would
        // find the same space again without end.
        for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 2)) text.insert(at, "\\");
        return text;
    }();
    // The picture's path comes with escaped spaces, the kit's in single quotes with blanks around
    // them. Both must be reduced to the plain path before they are used.
    Json reply = post("/api/auto/apply-custom-image", {{"image_path", escaped}, {"kit_dir", "  '" + kit_.string() + "'  "}});
    EXPECT_EQ(reply, (Json{{"status", "success"}, {"image_path", cover.string()}}));
    // No crop was sent, so the centred square is expected.
    EXPECT_EQ(test::read_file(cover), cover_of(photo));
    EXPECT_EQ(pictures_in(kit_), std::set<std::string>{cover.filename().string()});

    // Crops pulled back inside the picture.
    for (const auto& [crop, expected] : std::vector<std::pair<Json, artwork::CropSquare>>{
             {{{"x", 2900}, {"y", 0}, {"size", 500}}, {2500, 0, 500}},
             {{{"x", 10}, {"y", 10}, {"size", 0}}, {10, 10, 1}},
             {{{"x", 0}, {"y", 0}, {"size", 5000}}, {0, 0, 2000}}}) {
        // The first crop would reach column 2900 + 500 = 3400 of 3000, so it moves left to 2500. A
        // size of 0 is raised to 1, and a size of 5000 is cut to the shorter side, 2000. The cover
        // is replaced in each round.
        reply = post("/api/auto/apply-custom-image",
                     {{"image_path", "\"" + source.string() + "\""}, {"kit_dir", kit_.string()}, {"crop", crop}});
        ASSERT_EQ(reply["status"], "success") << reply.dump();
        EXPECT_EQ(test::read_file(cover), cover_of(photo, expected)) << crop.dump();
    }
    // The source lies outside the kit and must still be there after four uses.
    EXPECT_TRUE(fs::exists(source));
}

// When the path names a folder, the route has to pick one picture from it. The three widths give
// three different covers, so the bytes reveal which one was taken.
TEST_F(QuickDeliveryRoutes, CustomCoverFromAFolderAndAPictureInsideTheKit) {
    const fs::path folder = env_.root() / "art";
    fs::create_directories(folder);
    write_png(folder / "plain.png", gradient(20, 10));
    // Had the extension decided the format, a picture like this one would fail to decode.
    write_png(folder / "cover.jpg", gradient(30, 10));  // a PNG under a .jpg name: sniffed by content
    write_png(folder / "com.some.pack.jpg", gradient(40, 10));
    const fs::path cover = mpc::kit_cover_path(kit_);
    ASSERT_EQ(post("/api/auto/apply-custom-image", {{"image_path", folder.string()}, {"kit_dir", kit_.string()}})["status"],
              "success");
    // The picture with the dotted package name is preferred to both "cover.jpg" and "plain.png".
    EXPECT_EQ(test::read_file(cover), cover_of(gradient(40, 10)));

    fs::remove(folder / "com.some.pack.jpg");
    fs::remove(folder / "cover.jpg");
    // Written in capitals to show that the preferred names are matched without regard to case;
    // "plain.png" is still there as the other candidate.
    write_png(folder / "ARTWORK.PNG", gradient(50, 10));
    ASSERT_EQ(post("/api/auto/apply-custom-image", {{"image_path", folder.string()}, {"kit_dir", kit_.string()}})["status"],
              "success");
    EXPECT_EQ(test::read_file(cover), cover_of(gradient(50, 10)));

    const fs::path texts = env_.root() / "texts";
    fs::create_directories(texts);
    std::ofstream(texts / "a.txt") << "x";
    // Neither the text file nor this .gif is taken as a picture when a folder is searched, so the
    // reply says that none was found.
    std::ofstream(texts / "b.gif") << "GIF89a";
    EXPECT_EQ(post("/api/auto/apply-custom-image", {{"image_path", texts.string()}, {"kit_dir", kit_.string()}}),
              (Json{{"status", "error"}, {"message", "No image found in directory '" + texts.string() + "'"}}));

    // A source picture inside the kit folder under another name survives.
    write_png(kit_ / "mine.png", gradient(60, 30));
    ASSERT_EQ(post("/api/auto/apply-custom-image", {{"image_path", (kit_ / "mine.png").string()}, {"kit_dir", kit_.string()}})["status"],
              "success");
    // Other pictures in the kit are removed when a cover is applied, but the one that was just
    // used as the source has to stay.
    EXPECT_EQ(pictures_in(kit_), (std::set<std::string>{cover.filename().string(), "mine.png"}));
}

// The source picture lies in the kit folder but the kit folder or the picture is spelled another
// way (through a link, with ".." or "//"): it is still the source, and survives.
TEST_F(QuickDeliveryRoutes, ASourcePictureInTheKitSpelledAnotherWaySurvives) {
    const fs::path link = env_.root() / "kit-link";
    fs::create_directory_symlink(kit_, link);
    const fs::path cover = mpc::kit_cover_path(kit_);
    // Each pair is a picture path and a kit path: the kit through the link, the picture through
    // the link, a detour through the parent folder, and a doubled slash. Comparing the paths as
    // text would call the source a stray picture in these cases.
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {(kit_ / "mine.png").string(), link.string()},
        {(link / "mine.png").string(), kit_.string()},
        {(kit_.parent_path() / ".." / kit_.parent_path().filename() / kit_.filename() / "mine.png").string(), kit_.string()},
        {kit_.parent_path().string() + "//" + kit_.filename().string() + "/mine.png", kit_.string()},
    };
    for (const auto& [image, kit_dir] : spellings) {
        // Written again in each round, so a round doesn't depend on what the one before left
        // behind.
        write_png(kit_ / "mine.png", gradient(60, 30));
        const Json reply = post("/api/auto/apply-custom-image", {{"image_path", image}, {"kit_dir", kit_dir}});
        ASSERT_EQ(reply["status"], "success") << reply.dump();
        EXPECT_EQ(pictures_in(kit_), (std::set<std::string>{cover.filename().string(), "mine.png"})) << image << " / " << kit_dir;
    }
}

TEST_F(QuickDeliveryRoutes, CustomCoverRefusals) {
    const fs::path photo = env_.root() / "p.png";
    write_png(photo, gradient(10, 10));
    // Compares the whole reply, so an extra field next to the message would fail too.
    const auto refuse = [&](const Json& body, const std::string& message) {
        EXPECT_EQ(post("/api/auto/apply-custom-image", body), (Json{{"status", "error"}, {"message", message}}))
            << body.dump();
    };
    // Both the picture and the kit are missing here, and the picture is the one reported. That
    // fixes the order of the two checks.
    refuse({{"image_path", (env_.root() / "nope.png").string()}, {"kit_dir", (env_.root() / "nokit").string()}},
           "Source image not found: " + (env_.root() / "nope.png").string());
    refuse({{"image_path", photo.string()}, {"kit_dir", (env_.root() / "nokit").string()}}, "Kit directory not found");
    std::ofstream(env_.root() / "bad.png") << "not a picture";
    const Json bad = post("/api/auto/apply-custom-image", {{"image_path", (env_.root() / "bad.png").string()}, {"kit_dir", kit_.string()}});
    // Only the start is compared, since the rest of the message comes from the decoder.
    EXPECT_EQ(bad["message"].get<std::string>().rfind("Failed to decode image file: ", 0), 0u) << bad.dump();
    // A PNG header that claims 20000 × 20000 pixels is refused before decoding.
    std::string huge = artwork::encode_png(gradient(4, 4)).value();
    // A PNG starts with 8 bytes of signature, then the header chunk's length and type with 4 bytes
    // each, so the width begins at byte 16 and the height at 20. Both are stored with the high
    // byte first, and 0x4E20 is 20000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;  // width 20000
    huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;  // height 20000
    // The chunk's checksum covers its type and its 13 data bytes, 17 in all from byte 12. It has
    // to match the changed size, or the file could be refused as damaged and the size limit would
    // not be tested.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    // The checksum follows the data at byte 12 + 17 = 29, high byte first.
    for (int b = 0; b < 4; ++b) huge[29 + b] = static_cast<char>((crc >> (24 - 8 * b)) & 0xFF);
    std::ofstream(env_.root() / "huge.png", std::ios::binary) << huge;
    const Json big = post("/api/auto/apply-custom-image", {{"image_path", (env_.root() / "huge.png").string()}, {"kit_dir", kit_.string()}});
    EXPECT_EQ(big["status"], "error");
    // The message must speak of the size, which tells this refusal apart from a failure to decode.
    EXPECT_NE(big["message"].get<std::string>().find("too large"), std::string::npos) << big.dump();

    // A folder of photos is not a kit folder: refused, nothing in it touched.
    const fs::path photos = env_.root() / "Pictures";
    fs::create_directories(photos);
    write_png(photos / "holiday.png", gradient(10, 10));
    write_png(photos / "family.png", gradient(12, 10));
    // Applying a cover deletes other pictures in the target folder, so a wrong folder would cost
    // the user their photos. The check for a kit has to come before anything is written or
    // removed.
    const Json refused = post("/api/auto/apply-custom-image", {{"image_path", photo.string()}, {"kit_dir", photos.string()}});
    EXPECT_EQ(refused["status"], "error");
    EXPECT_EQ(test::entry_names(photos), (std::set<std::string>{"family.png", "holiday.png"}));
}

// The description inside the kit decides the cover's file name. If it names one of the kit's own
// files, writing the cover there would destroy that file.
TEST_F(QuickDeliveryRoutes, ACoverNamedAfterAKitFileIsRefusedAndTheFileKept) {
    const fs::path photo = env_.root() / "p.png";
    write_png(photo, gradient(10, 10));
    const std::string track = test::read_file(kit_ / "Test Kit.xtd");
    // One round names the track file, the other the description itself.
    for (const std::string& named : {std::string("Test Kit.xtd"), std::string("Expansion.xml")}) {
        // Replaces the whole description, so the name under test is the one the routes read.
        std::ofstream(kit_ / "Expansion.xml", std::ios::binary) << "<expansion><img>" + named + "</img></expansion>";
        const std::string description = test::read_file(kit_ / "Expansion.xml");
        const std::string message = "The kit's Expansion.xml names '" + named + "' as its cover, which is not an image file";
        EXPECT_EQ(post("/api/auto/apply-custom-image", {{"image_path", photo.string()}, {"kit_dir", kit_.string()}}),
                  (Json{{"status", "error"}, {"message", message}}));
        // The route that draws a cover has to refuse with the same message as the one that applies
        // a picture, since both write to the path the description gives.
        const Json drawn = post("/api/auto/generate-image", {{"kit_dir", kit_.string()}, {"engine", "procedural"}, {"prompt", "dust"}});
        EXPECT_EQ(drawn["status"], "error") << drawn.dump();
        EXPECT_EQ(drawn["message"], message);
        // Compared by content, because a file overwritten with JPEG data would still be there
        // under its name.
        EXPECT_EQ(test::read_file(kit_ / "Test Kit.xtd"), track) << named;
        EXPECT_EQ(test::read_file(kit_ / "Expansion.xml"), description) << named;
    }
}

// Cameras often store a picture lying on its side with a note on how to turn it. The cover has to
// be cut from the turned picture.
TEST_F(QuickDeliveryRoutes, CustomCoverIsUpright) {
    vips::VImage picture = vips::VImage::black(40, 20, vips::VImage::option()->set("bands", 3));
    // Lays a white strip 10 pixels wide along the left edge of the black 40 × 20 picture. Adding
    // 255 gives a wider number format, so the cast below goes back to bytes before saving.
    picture = picture.insert(vips::VImage::black(10, 20, vips::VImage::option()->set("bands", 3)) + 255, 0, 0);
    picture = picture.cast(VIPS_FORMAT_UCHAR);
    // Orientation 6 means that the picture is shown turned a quarter clockwise, which brings the
    // left edge to the top.
    picture.set("orientation", 6);
    const fs::path turned = env_.root() / "turned.jpg";
    // Metadata must not be stripped, or the orientation would be lost and there would be nothing
    // to turn.
    picture.jpegsave(turned.c_str(), vips::VImage::option()->set("Q", 95)->set("strip", false));
    ASSERT_EQ(post("/api/auto/apply-custom-image", {{"image_path", turned.string()}, {"kit_dir", kit_.string()}})["status"],
              "success");
    const auto cover = artwork::decode_path(mpc::kit_cover_path(kit_)).value();
    // Upright the picture is 20 wide and 40 tall with the white edge on top; its square is the
    // middle 20 × 20, all dark.
    const auto upright = artwork::decode_path(turned).value();
    // Confirms that decoding has applied the turn. Otherwise the width would be 40 and the
    // expected cover would be built from the wrong picture.
    ASSERT_EQ(upright.width, 20u);
    EXPECT_EQ(test::read_file(mpc::kit_cover_path(kit_)), cover_of(upright));
    // The strip fills rows 0 to 9 and the square begins at row (40 - 20) / 2 = 10, right below it.
    // The limit is 60 rather than 0 because scaling and JPEG encoding can brighten dark pixels
    // beside a white edge.
    EXPECT_LT(cover.at(500, 10)[0], 60);
}

TEST_F(QuickDeliveryRoutes, GeneratedCoverFallsBackToTheRenderer) {
    // Nothing listens on 7860 in the test network: the fallback draws with genre "trap".
    const fs::path cover = mpc::kit_cover_path(kit_);
    write_png(kit_ / "stray.png", gradient(5, 5));
    // Neither a kit name nor a genre is sent, so the fallback draws with the name "MPC_Expansion"
    // that the expected palette uses further down.
    Json reply = post("/api/auto/generate-image", {{"engine", "sd_webui"}, {"prompt", ""}, {"kit_dir", kit_.string()}});
    EXPECT_EQ(reply["status"], "success");
    EXPECT_EQ(reply["image_path"], cover.string());
    // The request still succeeds when the service can't be reached, and the engine field tells the
    // client that another one drew the cover.
    EXPECT_EQ(reply["engine"], "procedural_fallback");
    const std::string message = reply["message"];
    // The start and the end of the message are checked separately, because the text between them
    // describes the network error and can differ between systems.
    EXPECT_EQ(message.rfind("External AI model: Failed to reach SD WebUI at http://127.0.0.1:7860: ", 0), 0u) << message;
    EXPECT_NE(message.find(". Generated with Studio Prompt-Reactive Graphic Engine."), std::string::npos);
    const auto drawn = auto_producer::render_artwork_pixels(auto_producer::choose_palette("", "MPC_Expansion", "trap"));
    EXPECT_EQ(test::read_file(cover), artwork::encode_jpeg(drawn, 75).value());
    // A drawn cover replaces the stray picture just as an applied one does.
    EXPECT_EQ(pictures_in(kit_), std::set<std::string>{cover.filename().string()});

    for (const char* engine : {"procedural", "comfyui"}) {
        reply = post("/api/auto/generate-image",
                     {{"engine", engine}, {"prompt", "neon"}, {"kit_dir", kit_.string()}, {"kit_name", "K"}});
        // Compared as a whole, so these two engines must answer without a message. "comfyui" is
        // reported under its own name, unlike the fallback above.
        EXPECT_EQ(reply, (Json{{"status", "success"}, {"image_path", cover.string()}, {"engine", engine}}));
    }
    EXPECT_EQ(post("/api/auto/generate-image", {{"engine", "procedural"}, {"prompt", ""}, {"kit_dir", (env_.root() / "none").string()}}),
              (Json{{"status", "error"}, {"message", "Kit directory not found"}}));

    const fs::path photos = env_.root() / "Pictures";
    fs::create_directories(photos);
    write_png(photos / "holiday.png", gradient(10, 10));
    EXPECT_EQ(post("/api/auto/generate-image", {{"engine", "procedural"}, {"prompt", ""}, {"kit_dir", photos.string()}})["status"],
              "error");
    // The same protection as for an applied picture: a folder that isn't a kit keeps its files and
    // gains none.
    EXPECT_EQ(test::entry_names(photos), std::set<std::string>{"holiday.png"});
}

// Checks the names and defaults of an exported instrument, how its glide time is printed, and that
// bad input is turned away before a folder is made.
TEST_F(QuickDeliveryRoutes, KeygroupExport) {
    const fs::path sample = env_.root() / "808.wav";
    test::write_hit(sample, 0.2);
    const fs::path out = env_.root() / "instruments";
    Json reply = post("/api/auto/export-keygroup", {{"sample_path", sample.string()}, {"output_dir", out.string()}});
    ASSERT_EQ(reply["status"], "success") << reply.dump();
    const std::string package = reply["package_path"];
    // No instrument name was sent, so it is built from the sample's file name, "808", and the
    // package folder adds "_Keygroup" to it.
    EXPECT_EQ(package, (out / "808_Sub_Glide_Keygroup").string());
    EXPECT_EQ(reply["instrument_name"], "808_Sub_Glide");
    EXPECT_EQ(reply["root_note"], 36);
    EXPECT_EQ(reply["message"], "Tuned 808 Keygroup program created successfully at " + package);
    EXPECT_TRUE(fs::exists(fs::path(package) / "808_Sub_Glide.xpm"));

    // Returns the body as text, because the checks below are about the digits as printed.
    const auto raw = [&](const std::string& body) {
        return testing::raw_request(server_->port(),
                                    testing::make_request("POST", "/api/auto/export-keygroup",
                                                          {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                          body))
            .body;
    };
    // The default glide is 50 ms. The value is held in single precision and printed in double, so
    // 0.05 comes out with these further digits.
    EXPECT_NE(raw(Json{{"sample_path", sample.string()}, {"output_dir", out.string()}}.dump()).find(R"("glide_sec":0.05000000074505806)"),
              std::string::npos);
    // 120 ms becomes 0.12 seconds and, for the same reason, prints as slightly less.
    EXPECT_NE(raw(Json{{"sample_path", sample.string()}, {"output_dir", out.string()}, {"glide_ms", 120}}.dump())
                  .find(R"("glide_sec":0.11999999731779099)"),
              std::string::npos);
    // Both 300 and -1 lie outside the MIDI notes 0 to 127 and are rejected as invalid input, not
    // as a failed export.
    EXPECT_EQ(status_of("/api/auto/export-keygroup", Json{{"sample_path", sample.string()}, {"root_note", 300}}.dump()), 422);
    EXPECT_EQ(status_of("/api/auto/export-keygroup", Json{{"sample_path", sample.string()}, {"root_note", -1}}.dump()), 422);
    const fs::path elsewhere = env_.root() / "elsewhere";
    EXPECT_EQ(post("/api/auto/export-keygroup", {{"sample_path", (env_.root() / "gone.wav").string()}, {"output_dir", elsewhere.string()}}),
              (Json{{"status", "error"}, {"message", "Sample file not found"}}));
    // The missing sample is noticed before the output folder is created.
    EXPECT_FALSE(fs::exists(elsewhere));
}

// A source that is no sound is refused by its content, and a folder of the package's name that
// this system did not write keeps every file; nothing is created for either.
TEST_F(QuickDeliveryRoutes, KeygroupExportRefusesWhatIsNotAudioAndWhatIsNotItsPackage) {
    const fs::path out = env_.root() / "instruments";
    const fs::path text = env_.root() / "text.wav";
    // The name ends in .wav but the content is plain text, so a check of the extension alone would
    // let it through. The empty file below is the smallest case of the same kind.
    test::write_bytes(text, "these are my notes, not a sound");
    const fs::path empty = env_.root() / "empty.wav";
    test::write_bytes(empty, "");
    for (const fs::path& source : {text, empty}) {
        EXPECT_EQ(post("/api/auto/export-keygroup", {{"sample_path", source.string()}, {"output_dir", out.string()}}),
                  (Json{{"status", "error"},
                        {"message", source.string() + " is not an audio file (WAV, AIFF, FLAC or MP3)"}}));
    }
    EXPECT_FALSE(fs::exists(out));

    // The user's own folder that happens to carry the package's name.
    const fs::path sample = env_.root() / "808.wav";
    test::write_hit(sample, 0.2);
    // Looks much like a package, with the folder name, both subfolders and the picture of one. It
    // lacks the description, the .xtd and the .xpm, and those are what the route goes by.
    const fs::path mine = out / "Boom_Keygroup";
    fs::create_directories(mine / "Boom_[TrackData]");
    fs::create_directories(mine / "[Previews]");
    test::write_bytes(mine / "Boom_[TrackData]" / "important.wav", "mine");
    test::write_bytes(mine / "[Previews]" / "take.wav", "mine too");
    test::write_bytes(mine / "Artwork.jpg", "a picture");
    // Names are compared as well as contents, so a file added to the user's folder would be
    // noticed too.
    const std::set<std::string> before = test::entry_names(mine);
    const Json refused = post("/api/auto/export-keygroup",
                              {{"sample_path", sample.string()}, {"output_dir", out.string()}, {"instrument_name", "Boom"}});
    EXPECT_EQ(refused, (Json{{"status", "error"},
                             {"message", "The folder " + mine.string() +
                                             " already exists and is not an MPC kit (no Expansion.xml, Boom.xtd or "
                                             "Boom.xpm); it was left untouched. Choose another instrument name or "
                                             "output folder."}}));
    EXPECT_EQ(test::entry_names(mine), before);
    EXPECT_EQ(test::read_file(mine / "Boom_[TrackData]" / "important.wav"), "mine");
    EXPECT_EQ(test::read_file(mine / "[Previews]" / "take.wav"), "mine too");
    EXPECT_EQ(test::read_file(mine / "Artwork.jpg"), "a picture");
    // The output folder holds nothing else, so the refused export left no half-made package beside
    // the user's folder.
    EXPECT_EQ(test::entry_names(out), std::set<std::string>{"Boom_Keygroup"});

    // A package this system wrote is rebuilt in place.
    const Json first = post("/api/auto/export-keygroup",
                            {{"sample_path", sample.string()}, {"output_dir", out.string()}, {"instrument_name", "Kept"}});
    ASSERT_EQ(first["status"], "success") << first.dump();
    // The same name again, with another root note, so the result shows whether the package was
    // really rebuilt.
    const Json again = post("/api/auto/export-keygroup", {{"sample_path", sample.string()},
                                                          {"output_dir", out.string()},
                                                          {"instrument_name", "Kept"},
                                                          {"root_note", 40}});
    ASSERT_EQ(again["status"], "success") << again.dump();
    // The first export used the default note 36. Finding 40 proves that the old program file was
    // replaced.
    EXPECT_NE(test::read_file(out / "Kept_Keygroup" / "Kept.xpm").find("<RootNote>40</RootNote>"), std::string::npos);
}

// Cuts one loop into a kit and then goes through the refusals, checking after them that the output
// folder holds finished kits and nothing else.
TEST_F(QuickDeliveryRoutes, LoopChopKit) {
    const fs::path loop = env_.root() / "break.wav";
    std::vector<std::size_t> hits;
    // The loop has 2.0 × 44100 = 88200 samples, so sixteen slices are about 5512 long, and one
    // click falls shortly after the start of each. The last one is at 15 × 5512 + 100 = 82780,
    // still inside the loop.
    for (std::size_t i = 0; i < 16; ++i) hits.push_back(i * 5512 + 100);
    test::write_wav(loop, test::clicks(44100, 2.0, hits), test::WavSpec{});
    const fs::path out = env_.root() / "chops";
    Json reply = post("/api/auto/chop-loop", {{"audio_path", loop.string()}, {"output_dir", out.string()}});
    ASSERT_EQ(reply["status"], "success") << reply.dump();
    // Name and vibe are the defaults, as the request gave neither.
    EXPECT_EQ(reply["kit_name"], "MPC_Break_Chops");
    EXPECT_EQ(reply["vibe"], "Gritty Hip-Hop");
    EXPECT_EQ(reply["output_dir"], (out / "MPC_Break_Chops").string());
    EXPECT_TRUE(fs::exists(reply["xtd_path"].get<std::string>()));
    EXPECT_TRUE(fs::exists(reply["artwork_path"].get<std::string>()));
    ASSERT_FALSE(reply["chops"].empty());
    for (const Json& chop : reply["chops"]) {
        // The paths must point into the finished kit, so that they stay usable after the build has
        // ended.
        EXPECT_EQ(fs::path(chop["output_path"].get<std::string>()).parent_path(),
                  out / "MPC_Break_Chops" / "MPC_Break_Chops_[TrackData]");
    }
    EXPECT_EQ(post("/api/auto/chop-loop", {{"audio_path", loop.string()}, {"output_dir", out.string()}, {"kit_name", "?!"}})["kit_name"],
              "Untitled Kit");

    EXPECT_EQ(post("/api/auto/chop-loop", {{"audio_path", (env_.root() / "none.wav").string()}, {"output_dir", (env_.root() / "x").string()}}),
              (Json{{"status", "error"}, {"message", "Source loop audio not found"}}));
    // As with the keygroup, a missing source is noticed before the output folder is made.
    EXPECT_FALSE(fs::exists(env_.root() / "x"));
    const fs::path tiny = env_.root() / "tiny.wav";
    // At 0.1 seconds this is below the 250 ms minimum, so slicing has to stop with a message.
    test::write_wav(tiny, test::noise_burst(44100, 0.1, 0.1), test::WavSpec{});
    EXPECT_EQ(post("/api/auto/chop-loop", {{"audio_path", tiny.string()}, {"output_dir", out.string()}, {"kit_name", "Tiny"}}),
              (Json{{"status", "error"}, {"message", "Audio file is too short to chop into 16 slices (minimum 250ms)"}}));
    // Nothing of a kit that failed is left: no folder, no staging.
    EXPECT_EQ(test::entry_names(out), (std::set<std::string>{"MPC_Break_Chops", "Untitled Kit"}));
    // A folder of the kit's name that is not a kit: refused before slicing, untouched.
    const fs::path photos = env_.root() / "photos" / "Holiday";
    fs::create_directories(photos);
    write_png(photos / "beach.png", gradient(10, 10));
    const Json refused = post("/api/auto/chop-loop",
                              {{"audio_path", loop.string()}, {"output_dir", (env_.root() / "photos").string()}, {"kit_name", "Holiday"}});
    EXPECT_EQ(refused["status"], "error");
    // The photo is still there and no slices or kit files have been added to the folder.
    EXPECT_EQ(test::entry_names(photos), std::set<std::string>{"beach.png"});
}

}  // namespace
}  // namespace tessaloom
