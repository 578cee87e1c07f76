#include <gtest/gtest.h>

#include <filesystem>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/delivery_routes.h"
#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

class KitRoutesTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    testing::TestServer server_{make_app_state()};

    testing::RawResponse post(const std::string& path, const std::string& body) {
        return testing::raw_request(server_.port(),
                                    testing::make_request("POST", path,
                                                          {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                          body));
    }

    std::vector<SampleInfo> sources(std::size_t count) {
        std::vector<SampleInfo> records;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path path = env_.root() / "lib" / ("Hit " + std::to_string(i + 1) + ".wav");
            if (!fs::exists(path)) test::write_one_shot(path, 0.1, 44100, test::SampleEncoding::pcm16, 1, 80.0 + 10.0 * i);
            records.push_back(test::sample_record(path, "Perc"));
        }
        return records;
    }

    std::string sync_body(const std::string& kit_name, bool is_mpce, const std::vector<SampleInfo>& selected,
                          const Json& extra = Json::object()) {
        Json body = {{"kit_name", kit_name},
                     {"output_dir", (env_.root() / "out").string()},
                     {"is_mpce", is_mpce},
                     {"selected_samples", records::encode(selected)}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return body.dump();
    }
};

TEST_F(KitRoutesTest, SyncWritesTheKitAndAnswersItsFolder) {
    const std::vector<SampleInfo> pads = sources(20);
    auto response = post("/api/sync-kit", sync_body("Synced", false, pads));
    ASSERT_EQ(response.status, 200);
    const fs::path kit = env_.root() / "out" / "Synced";
    EXPECT_EQ(response.body, Json({{"status", "success"}, {"output_folder", kit.string()}}).dump());
    EXPECT_TRUE(fs::exists(kit / "Synced.xtd"));
    EXPECT_EQ(test::entry_names(kit / "Synced_[TrackData]").size(), 16u);  // the first 16 of 20

    response = post("/api/sync-kit", sync_body("Legacy", false, pads, {{"target_os", "2.15"}}));
    ASSERT_EQ(response.status, 200);
    EXPECT_TRUE(fs::exists(env_.root() / "out" / "Legacy" / "Legacy.xpm"));
    EXPECT_FALSE(fs::exists(env_.root() / "out" / "Legacy" / "Legacy.xtd"));

    // The positional form of the record, with null for the absent optional values.
    const Json positional = Json::array({"Array", (env_.root() / "out").string(), false, nullptr,
                                         records::encode(sources(2)), nullptr});
    response = post("/api/sync-kit", positional.dump());
    EXPECT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
}

TEST_F(KitRoutesTest, SyncBuildsSixtyFourZonesFromWhatItIsGiven) {
    // No zone list: four copies of each pad.
    auto response = post("/api/sync-kit", sync_body("Zones", true, sources(16)));
    ASSERT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
    const std::set<std::string> names = test::entry_names(env_.root() / "out" / "Zones" / "Zones_[TrackData]");
    ASSERT_EQ(names.size(), 64u);
    for (const char* name : {"001_Hit 1.wav", "002_Hit 1.wav", "003_Hit 1.wav", "004_Hit 1.wav", "005_Hit 2.wav"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }

    // A zone list makes a 64-zone kit even when is_mpce is false; twelve pads leave four empty.
    std::vector<SampleInfo> zones(64);
    zones[1] = sources(30)[29];
    response = post("/api/sync-kit", sync_body("Twelve", false, sources(12), {{"quadrant_samples", records::encode(zones)}}));
    ASSERT_EQ(Json::parse(response.body).at("status"), "success") << response.body;
    const std::set<std::string> twelve = test::entry_names(env_.root() / "out" / "Twelve" / "Twelve_[TrackData]");
    EXPECT_EQ(twelve.size(), 48u);
    EXPECT_TRUE(twelve.count("002_Hit 30.wav"));
    EXPECT_TRUE(twelve.count("001_Hit 1.wav"));
    EXPECT_FALSE(twelve.count("049_Hit 13.wav"));
}

TEST(SyncZoneList, FillsEachZoneFromItsPad) {
    std::vector<SampleInfo> pads(2);
    pads[0].filepath = "/a.wav";
    pads[1].filepath = "/b.wav";
    std::vector<SampleInfo> zones(64);
    zones[5].filepath = "/z.wav";
    const std::vector<SampleInfo> list = sync_zone_list(pads, zones);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[4].filepath, "/b.wav");
    EXPECT_EQ(list[4].pad_index, 1u);
    EXPECT_EQ(list[4].quadrant_index, 0u);
    EXPECT_EQ(list[5].filepath, "/z.wav");
    EXPECT_EQ(list[5].pad_index, std::nullopt);  // a sent zone record stays as it was
    EXPECT_EQ(list[63].filepath, "");
    EXPECT_EQ(list[63].pad_index, 15u);
    EXPECT_EQ(list[63].quadrant_index, 3u);
}

TEST_F(KitRoutesTest, SyncFailuresAndRefusedBodies) {
    const fs::path holiday = env_.root() / "out" / "Holiday";
    fs::create_directories(holiday);
    test::write_bytes(holiday / "photo.jpg", "a photo");
    auto response = post("/api/sync-kit", sync_body("Holiday", false, sources(2)));
    ASSERT_EQ(response.status, 200);
    const Json body = Json::parse(response.body);
    EXPECT_EQ(body.at("status"), "error");
    EXPECT_EQ(body.at("message").get<std::string>().rfind("Failed to sync kit: The folder ", 0), 0u) << response.body;
    EXPECT_EQ(test::entry_names(holiday), (std::set<std::string>{"photo.jpg"}));

    EXPECT_EQ(post("/api/sync-kit", R"({"kit_name":"x","output_dir":"","is_mpce":false})").status, 422);
    EXPECT_EQ(post("/api/sync-kit", R"({"kit_name":"x","output_dir":"","selected_samples":[]})").status, 422);
    EXPECT_EQ(post("/api/sync-kit", "{not json").status, 400);
}

TEST_F(KitRoutesTest, PolishKitAnswersTheUpdatedLists) {
    const std::vector<SampleInfo> pads = sources(3);
    ASSERT_EQ(Json::parse(post("/api/sync-kit", sync_body("Polish Me", false, pads)).body).at("status"), "success");
    const fs::path kit = env_.root() / "out" / "Polish Me";

    const Json request = {{"kit_dir", kit.string()}, {"vibe", "Dark"}, {"samples", records::encode(pads)}};
    auto response = post("/api/enhancer/polish-kit", request.dump());
    ASSERT_EQ(response.status, 200);
    const Json body = Json::parse(response.body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "kit_dir", "kit_name", "vibe", "polished_count",
                                              "selected_samples", "quadrant_samples", "message"}));
    EXPECT_EQ(body.at("status"), "success");
    EXPECT_EQ(body.at("kit_name"), "Polish Me");
    EXPECT_EQ(body.at("polished_count"), 3);
    EXPECT_EQ(body.at("quadrant_samples"), Json::array());
    EXPECT_EQ(body.at("selected_samples").at(2).at("filepath"), (kit / "Polish Me_[TrackData]" / "003_Hit 3.wav").string());
    EXPECT_EQ(body.at("message"), "Successfully polished 3 samples with Dark DSP mastering! Program files updated.");

    const Json missing = {{"kit_dir", (env_.root() / "nowhere").string()}, {"samples", Json::array()}};
    EXPECT_EQ(post("/api/enhancer/polish-kit", missing.dump()).body,
              Json({{"status", "error"}, {"message", "Kit directory not found: " + (env_.root() / "nowhere").string()}})
                  .dump());

    fs::remove(kit / "Polish Me.xtd");
    fs::create_directories(kit / "Polish Me.xtd" / "blocked");
    response = post("/api/enhancer/polish-kit", request.dump());
    EXPECT_EQ(Json::parse(response.body).at("status"), "error") << response.body;
    EXPECT_EQ(post("/api/enhancer/polish-kit", R"({"kit_dir":"/x"})").status, 422);
}

}  // namespace
}  // namespace tessaloom
