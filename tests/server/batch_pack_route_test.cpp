// POST /api/auto/batch-produce-pack over real HTTP on a generated library: the pack layout, kit
// counts and themes, the pack cover choices, and the folders a batch must not use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "artwork/cover_image.h"
#include "base/json.h"
#include "db/database_manager.h"
#include "mpc_exporter/kit_cover.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/kit_files.h"
#include "support/library_fixtures.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Address of a loopback port that was free when asked for, so the image services get no answer and
// a test cannot reach a real one running on the same machine.
std::string nothing_listening() { return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()); }

// Gives each test a temporary environment, a database filled with generated drums and a running
// server. The environment variables are members, so they are in place before SetUp starts the
// server.
class BatchPackRoute : public ::testing::Test {
protected:
    void SetUp() override {
        // The variables set at construction already name these two folders; no-drives is left
        // empty.
        fs::create_directories(env_.root() / "tmp");
        fs::create_directories(env_.root() / "no-drives");
        const auto records = test::write_drum_library(env_.root() / "pack", {1, 0.05, 44100});
        state_.database = std::make_shared<DatabaseManager>(test::make_database(env_.root() / "library.db"));
        ASSERT_TRUE(state_.database->upsert_sounds(records).ok());
        // The database has to be in state_ and filled before the server is handed it. If an ASSERT
        // above fails, server_ stays null, but gtest then skips the test body, so batch does not
        // use it.
        server_ = std::make_unique<testing::TestServer>(state_);
    }

    // Posts one batch request and returns the parsed reply. Genre and kick style replace whatever
    // the caller passed, while output_dir is filled in only when absent. Refused packs also answer
    // 200, so callers must look at the status field.
    Json batch(Json body) {
        body["genre_id"] = "trap";
        body["kick_style_id"] = "tight_puncher";
        if (!body.contains("output_dir")) body["output_dir"] = out_.string();
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request("POST", "/api/auto/batch-produce-pack",
                                                   {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                   body.dump()));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    // The extension match is case-sensitive and covers .jpg and .png alone; an empty result is how
    // the tests show that a folder has no cover.
    std::set<std::string> pictures_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const std::string& name : test::entry_names(folder)) {
            const std::string ext = fs::path(name).extension().string();
            if (ext == ".jpg" || ext == ".png") names.insert(name);
        }
        return names;
    }

    // Order matters: the members below read env_.root() while being built, so env_ comes first.
    // Destruction runs backwards, so server_ goes first and the temporary environment last.
    test::TempEnv env_;
    test::ScopedVariable tmpdir_{"TMPDIR", (env_.root() / "tmp").string()};
    test::ScopedVariable volume_root_{"TESSALOOM_VOLUME_ROOT", (env_.root() / "no-drives").string()};
    test::ScopedVariable sd_webui_url_{"SD_WEBUI_URL", nothing_listening()};
    test::ScopedVariable comfyui_url_{"COMFYUI_URL", nothing_listening()};
    test::ScopedVariable local_api_url_{"LOCAL_IMAGE_API_URL", nothing_listening()};
    fs::path out_ = env_.root() / "packs";
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(BatchPackRoute, NightPackOfTwo) {
    const Json reply = batch({{"pack_name", "Night Pack"}, {"kit_count", 2}});
    ASSERT_EQ(reply["status"], "success") << reply.dump();
    std::vector<std::string> keys;
    for (auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "pack_name", "pack_folder", "kit_count", "kits"}));
    const fs::path pack = out_ / "Night Pack";
    EXPECT_EQ(reply["pack_folder"], pack.string());
    EXPECT_EQ(reply["kit_count"], 2);
    // The identifier lower-cases the pack name and drops its space, giving nightpack, while the
    // folder and the title keep Night Pack as typed.
    const std::string cover = "com.tessaloom.kits.nightpack.jpg";
    ASSERT_EQ(reply["kits"].size(), 2u);
    EXPECT_EQ(reply["kits"][0]["kit_name"], "Night Pack Main Foundation");
    EXPECT_EQ(reply["kits"][1]["kit_name"], "Night Pack Late Night Deep");
    for (const Json& kit : reply["kits"]) {
        EXPECT_EQ(kit["artwork_path"], (pack / cover).string());
        const fs::path folder = kit["output_folder"].get<std::string>();
        EXPECT_EQ(folder.parent_path(), pack);
        // The expansion file and the cover exist once, at pack level; the kit folders hold neither
        // and their artwork_path points up to the shared picture.
        EXPECT_FALSE(fs::exists(folder / "Expansion.xml"));
        EXPECT_TRUE(pictures_in(folder).empty());
    }
    // The set must match exactly, so a leftover temporary file in the pack would fail too.
    EXPECT_EQ(test::entry_names(pack), (std::set<std::string>{"Expansion.xml", cover, "Night Pack Late Night Deep",
                                                               "Night Pack Main Foundation"}));
    const std::string xml = test::read_file(pack / "Expansion.xml");
    EXPECT_NE(xml.find("<img>" + cover + "</img>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<title>Night Pack</title>"), std::string::npos) << xml;
    EXPECT_EQ(test::read_jpeg_info(test::read_file(pack / cover)).width, 800u);
}

TEST_F(BatchPackRoute, KitCountsAndThemes) {
    // The count is held between 1 and 16: 0 gives one kit and 40 gives sixteen, one for each theme
    // in the table below.
    EXPECT_EQ(batch({{"pack_name", "Zero"}, {"kit_count", 0}})["kit_count"], 1);
    const Json many = batch({{"pack_name", "Many"}, {"kit_count", 40}, {"artwork_choice", "none"}});
    ASSERT_EQ(many["kit_count"], 16) << many.dump();
    const char* themes[16] = {"Main Foundation", "Late Night Deep",   "Raw Aggressive", "Melodic Vibez",
                              "Club Banger",     "Lo-Fi Dusty",       "808 Heavyweight", "Percussive Bounce",
                              "Drill Slide",     "Atmospheric Space", "Hard Punch",     "Smooth Soul",
                              "Trap Anthem",     "Minimal Pocket",    "Vintage Tape",   "Midnight Ride"};
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(many["kits"][k]["kit_name"], "Many " + std::string(themes[k]));
    }
    // "none": no pack cover, though every kit names it.
    EXPECT_TRUE(pictures_in(out_ / "Many").empty());
    EXPECT_EQ(many["kits"][0]["artwork_path"], (out_ / "Many" / "com.tessaloom.kits.many.jpg").string());
}

TEST_F(BatchPackRoute, CustomPictureAndRefusedFolders) {
    artwork::RgbImage wide;
    wide.width = 1600;
    wide.height = 900;
    wide.pixels.assign(std::size_t{1600} * 900 * 3, 0);
    // i / 3 % 1600 is the pixel's column, and dividing by 7 gives 0 to 228, which fits a byte. Red
    // rises from left to right, so a crop taken at the wrong place gives different bytes.
    for (std::size_t i = 0; i < wide.pixels.size(); i += 3) wide.pixels[i] = static_cast<std::uint8_t>(i / 3 % 1600 / 7);
    const fs::path picture = env_.root() / "wide.png";
    // The temporary stream closes at the end of this statement, so the picture is fully on disk
    // before the request names it.
    std::ofstream(picture, std::ios::binary) << artwork::encode_png(wide).value();
    const Json custom = batch({{"pack_name", "Wide"}, {"kit_count", 1}, {"custom_image_path", picture.string()}});
    ASSERT_EQ(custom["status"], "success") << custom.dump();
    // Compared byte for byte: the route must take the default square of the picture and encode it
    // at quality 75, just as done here.
    EXPECT_EQ(test::read_file(out_ / "Wide" / "com.tessaloom.kits.wide.jpg"),
              artwork::encode_jpeg(artwork::square_cover(wide, std::nullopt), 75).value());

    // A folder of photos named like the pack: refused before any kit is made, untouched.
    fs::create_directories(out_ / "Pictures");
    std::ofstream(out_ / "Pictures" / "holiday.jpg") << "x";
    const Json refused = batch({{"pack_name", "Pictures"}, {"kit_count", 1}});
    EXPECT_EQ(refused["status"], "error");
    EXPECT_EQ(test::entry_names(out_ / "Pictures"), std::set<std::string>{"holiday.jpg"});

    // A pack Expansion.xml that cannot be written is an error, not a success.
    fs::create_directories(out_ / "Broken" / "Expansion.xml");
    // The directory standing at Expansion.xml blocks the write even for root, which taking away
    // permissions would not do.
    const Json broken = batch({{"pack_name", "Broken"}, {"kit_count", 1}});
    EXPECT_EQ(broken["status"], "error") << broken.dump();
}

}  // namespace
}  // namespace tessaloom
