// The kit-edit routes over HTTP: pad swap, quadrant swap and agent curation, with a generated
// library on disk, a library database and the real kit writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "llm_client/llm_client.h"
#include "pad_presets/pad_preset_manager.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Runs the routes on a real server over a temporary environment. SetUp() generates the sound files
// and fills the state before the server starts. The sounds exist as files and in records_ but not
// in the database, so a test that wants library candidates must store them first. kit() and
// layers() build the request data, post() sends it, and the tests then check the reply, state_ and
// the folders under out_.
class KitEditRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        records_ = test::write_drum_library(library_);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        state_.llm = std::make_shared<LlmClient>();
        state_.pad_preset_manager = std::make_shared<PadPresetManager>();
        // Held through a shared pointer, so what a route records on the server can be read back
        // through state_ after the reply.
        state_.recent_samples = std::make_shared<RecentSamples>();
        server_ = std::make_unique<testing::TestServer>(state_);
    }

    // Sends the text as given and leaves the status to the caller, which the tests for malformed
    // requests need.
    testing::RawResponse post_raw(const std::string& route, const std::string& body) const {
        return testing::raw_request(
            server_->port(),
            testing::make_request("POST", route, {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}}, body));
    }
    // Status 200 does not mean that the edit worked: an invalid index or a failed write also comes
    // back as 200, with the error in the body. Callers therefore have to check the body as well.
    Json post(const std::string& route, const Json& body) const {
        const auto reply = post_raw(route, body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    // The first file of each kind (13) and three more: a 16-pad kit in library order.
    std::vector<SampleInfo> kit() const {
        std::vector<SampleInfo> pads;
        // The step of 3 relies on the library listing the files of a kind in runs of three:
        // records 0, 3, 6 and so on up to 36 fill pads 0 to 12.
        for (std::size_t i = 0; i < records_.size() && pads.size() < 13; i += 3) pads.push_back(records_[i]);
        // Records 1, 4 and 7 fill pads 13 to 15. The loop has no bound on i, so it needs a library
        // long enough to fill the kit; 37 records are the least that give the first loop its 13
        // pads.
        for (std::size_t i = 1; pads.size() < 16; i += 3) pads.push_back(records_[i]);
        for (std::size_t p = 0; p < pads.size(); ++p) pads[p].pad_index = p;
        return pads;
    }
    // Four layers per pad: the pad's own file, then three copies under other names.
    std::vector<SampleInfo> layers(const std::vector<SampleInfo>& pads, std::size_t count = 64) const {
        std::vector<SampleInfo> zones;
        // Zones form a flat list in which zone i belongs to pad i / 4 and quadrant i % 4, so zone
        // 21 is pad 5, quadrant 1. count must not exceed four times the number of pads, or pads[i
        // / 4] reads past the end.
        for (std::size_t i = 0; i < count; ++i) {
            SampleInfo zone = pads[i / 4];
            zone.pad_index = i / 4;
            zone.quadrant_index = i % 4;
            // Quadrant 0 keeps the pad's own path, so the pad list and the layer list agree on it.
            // The zone number in the other names keeps copies of the same file apart.
            if (i % 4 != 0) {
                const fs::path copy = layer_dir_ / ("layer_" + std::to_string(i) + "_" + zone.filename);
                fs::create_directories(layer_dir_);
                // Overwriting lets a test call layers() repeatedly, as the index checks do, while
                // the copies from the previous call are still there.
                fs::copy_file(zone.filepath, copy, fs::copy_options::overwrite_existing);
                zone.filepath = copy.string();
            }
            zones.push_back(zone);
        }
        return zones;
    }
    // The tests read this count as the form of the kit: 64 files for one per zone, 16 for one per
    // pad. The iterator throws if the folder does not exist, so a kit that was not written fails
    // the test instead of counting as 0.
    std::size_t track_data_files(const fs::path& kit_dir) const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(kit_dir / (kit_dir.filename().string() + "_[TrackData]"))) {
            if (entry.is_regular_file()) ++count;
        }
        return count;
    }
    // Keeps the order of the reply. The expected lists are not alphabetical, so comparing with
    // them also checks the order in which a route emits its fields.
    static std::vector<std::string> keys_of(const Json& reply) {
        std::vector<std::string> keys;
        for (auto& [key, value] : reply.items()) keys.push_back(key);
        return keys;
    }

    // Members are initialised in this order and destroyed in reverse. env_ comes first because the
    // paths are built from its root, and server_ comes last so that it is gone before the state
    // and the folders it works on.
    test::TempEnv env_;
    fs::path library_ = env_.root() / "pack";
    fs::path layer_dir_ = env_.root() / "layers";
    fs::path db_file_ = env_.root() / "library.db";
    fs::path out_ = env_.root() / "kits";
    std::vector<SampleInfo> records_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
};

// ---- Pad swap ----

TEST_F(KitEditRoutes, PadSwapTakesAnUnusedSoundOfTheSameCategory) {
    const auto pads = kit();
    const Json reply = post("/api/swap-pad", {{"current_samples", records::encode(pads)},
                                              {"pad_index", 0},
                                              {"pre_scanned_samples", records::encode(records_)}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "selected_samples", "quadrant_samples",
                                                        "replacement_sample", "quality_report"}));
    EXPECT_EQ(reply["status"], "success");
    // No layers were sent, so the field is present but null.
    EXPECT_TRUE(reply["quadrant_samples"].is_null());
    const Json& chosen = reply["replacement_sample"];
    EXPECT_EQ(chosen["category_heuristic"], pads[0].category_heuristic);
    std::set<std::string> kit_paths;
    // The replacement must be absent from the whole kit, not just differ from pad 0, because pads
    // 13 to 15 hold second files of the first three kinds.
    for (const SampleInfo& s : pads) kit_paths.insert(s.filepath);
    EXPECT_FALSE(kit_paths.count(chosen["filepath"].get<std::string>()));
    EXPECT_EQ(reply["selected_samples"][0], chosen);
    for (std::size_t p = 1; p < 16; ++p) EXPECT_EQ(reply["selected_samples"][p]["filepath"], pads[p].filepath);
    EXPECT_TRUE(reply["quality_report"].contains("passes_strict_mode"));
    EXPECT_TRUE(state_.get_recent_samples().count(chosen["filepath"].get<std::string>()));
    EXPECT_FALSE(fs::exists(out_));  // no kit_name or output_dir: nothing written
}

// Refusals come in three forms: a bad index gives status and message, a pool without a match gives
// a lone error field, and a request that cannot be decoded gives HTTP 422.
TEST_F(KitEditRoutes, PadSwapErrorShapes) {
    const auto pads = kit();
    // 16 is the first index past a 16-pad kit. It is a valid number, so it passes decoding and is
    // refused in the body instead of with 422.
    EXPECT_EQ(post("/api/swap-pad", {{"current_samples", records::encode(pads)}, {"pad_index", 16}}),
              (Json{{"status", "error"}, {"message", "Invalid pad index"}}));

    // Category matching is exact: nothing in the pool is filed as "kick".
    auto renamed = pads;
    renamed[0].category_heuristic = "kick";
    EXPECT_EQ(post("/api/swap-pad", {{"current_samples", records::encode(renamed)},
                                     {"pad_index", 0},
                                     {"pre_scanned_samples", records::encode(records_)}}),
              (Json{{"error", "No unused sound matches this pad category. Add more matching sounds to the library."}}));
    // A swap that finds nothing must not mark a sound as recently used.
    EXPECT_TRUE(state_.get_recent_samples().empty());

    // pad_index must be present and a whole number of zero or more. These requests use post_raw()
    // because post() would count the 422 as a failure.
    EXPECT_EQ(post_raw("/api/swap-pad", R"({"current_samples":[],"pad_index":36.5})").status, 422);
    EXPECT_EQ(post_raw("/api/swap-pad", R"({"current_samples":[],"pad_index":-1})").status, 422);
    EXPECT_EQ(post_raw("/api/swap-pad", R"({"current_samples":[]})").status, 422);
}

TEST_F(KitEditRoutes, PadSwapFallsBackToTheLibrary) {
    const auto pads = kit();
    // An empty pre-scanned list and an empty library: no candidate.
    const Json nothing = post("/api/swap-pad", {{"current_samples", records::encode(pads)},
                                                {"pad_index", 1},
                                                {"pre_scanned_samples", Json::array()}});
    EXPECT_TRUE(nothing.contains("error"));
    // The same records now go into the database, so a request without pre-scanned candidates can
    // succeed.
    ASSERT_TRUE(state_.database->upsert_sounds(records_).ok());
    // An empty pre-scanned list and an absent one must both lead to the library.
    for (const Json& body : {Json{{"current_samples", records::encode(pads)}, {"pad_index", 1}, {"pre_scanned_samples", Json::array()}},
                             Json{{"current_samples", records::encode(pads)}, {"pad_index", 1}}}) {
        const Json reply = post("/api/swap-pad", body);
        ASSERT_EQ(reply["status"], "success") << reply.dump();
        EXPECT_EQ(reply["replacement_sample"]["category_heuristic"], "Snare");
    }
    // use_library wins over the pre-scanned list: its only snare would be in the kit already.
    const Json library_first = post("/api/swap-pad", {{"current_samples", records::encode(pads)},
                                                      {"pad_index", 1},
                                                      {"use_library", true},
                                                      {"pre_scanned_samples", Json::array({records::encode(pads[1])})}});
    EXPECT_EQ(library_first["status"], "success");
}

TEST_F(KitEditRoutes, PadSwapRelayersThePadAndRewritesTheSixtyFourZoneKit) {
    const auto pads = kit();
    const Json reply = post("/api/swap-pad", {{"current_samples", records::encode(pads)},
                                              {"quadrant_samples", records::encode(layers(pads))},
                                              {"pad_index", 5},
                                              {"kit_mode", "mpce_64"},
                                              {"kit_name", "Swap Kit"},
                                              {"output_dir", out_.string()},
                                              {"pre_scanned_samples", records::encode(records_)}});
    ASSERT_EQ(reply["status"], "success") << reply.dump();
    const Json& zones = reply["quadrant_samples"];
    ASSERT_EQ(zones.size(), 64u);
    // Pad 5 owns zones 5 * 4 = 20 to 23, and the new layers must carry the pad and quadrant of
    // their place in the list.
    for (std::size_t q = 0; q < 4; ++q) {
        EXPECT_EQ(zones[20 + q]["pad_index"], 5);
        EXPECT_EQ(zones[20 + q]["quadrant_index"], q);
    }
    // Quadrant 0 doubles as the pad's main sound, so zone 20 and the pad entry must name the same
    // file.
    EXPECT_EQ(reply["selected_samples"][5]["filepath"], zones[20]["filepath"]);
    EXPECT_EQ(reply["replacement_sample"], reply["selected_samples"][5]);
    EXPECT_EQ(track_data_files(out_ / "Swap Kit"), 64u);
}

TEST_F(KitEditRoutes, PadSwapWithSixtyLayersUsesTheSixteenPadForm) {
    const auto pads = kit();
    // 60 layers cover pads 0 to 14. Pad 15 would need zones 60 to 63 and has none.
    const auto sixty = layers(pads, 60);
    const Json body = {{"current_samples", records::encode(pads)},
                       {"quadrant_samples", records::encode(sixty)},
                       {"kit_mode", "mpce_64"},
                       {"kit_name", "Sixty"},
                       {"output_dir", out_.string()},
                       {"pre_scanned_samples", records::encode(records_)}};
    Json pad3 = body;
    // The zones of pad 3, 12 to 15, are in the list, so the pad is relayered. The kit still gets
    // 16 files although kit_mode asks for 64 zones, because the layer list is incomplete.
    pad3["pad_index"] = 3;
    const Json relayered = post("/api/swap-pad", pad3);
    ASSERT_EQ(relayered["status"], "success");
    EXPECT_EQ(relayered["quadrant_samples"][12]["filepath"], relayered["replacement_sample"]["filepath"]);
    EXPECT_EQ(track_data_files(out_ / "Sixty"), 16u);

    Json pad15 = body;
    // With no layers to replace, the swap still succeeds and returns the layer list as it was
    // sent. The kit name is unchanged, so this request also rewrites the kit folder left by the
    // previous one.
    pad15["pad_index"] = 15;
    const Json kept = post("/api/swap-pad", pad15);
    ASSERT_EQ(kept["status"], "success");
    EXPECT_EQ(kept["quadrant_samples"], records::encode(sixty));
}

TEST_F(KitEditRoutes, PadSwapReportsAFailedWrite) {
    // A folder holding a foreign file makes the writer refuse, which gives a repeatable export
    // failure. A folder that holds an earlier kit can be rewritten, as the 60-layer test shows.
    fs::create_directories(out_ / "Taken");
    test::write_bytes(out_ / "Taken" / "notes.txt", "not a kit");
    const Json reply = post("/api/swap-pad", {{"current_samples", records::encode(kit())},
                                              {"pad_index", 0},
                                              {"kit_name", "Taken"},
                                              {"output_dir", out_.string()},
                                              {"pre_scanned_samples", records::encode(records_)}});
    EXPECT_FALSE(reply.contains("status"));
    // The error stands alone: the replacement is not returned, although one was found and
    // recorded.
    EXPECT_EQ(reply.size(), 1u);
    // With a start position of 0, rfind can match at the beginning only, so this is a prefix test
    // that leaves the writer's reason open.
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Failed to export kit: ", 0), 0u) << reply.dump();
    EXPECT_EQ(state_.get_recent_samples().size(), 1u);  // recorded before the write
}

// ---- Quadrant swap ----

TEST_F(KitEditRoutes, QuadrantSwapStampsTheNewLayer) {
    const auto pads = kit();
    const auto zones = layers(pads);
    Json body = {{"current_samples", records::encode(pads)},
                 {"quadrant_samples", records::encode(zones)},
                 {"pad_index", 2},
                 {"quadrant_index", 1},
                 {"pre_scanned_samples", records::encode(records_)}};
    const Json reply = post("/api/swap-quadrant", body);
    EXPECT_EQ(keys_of(reply),
              (std::vector<std::string>{"status", "quadrant_samples", "selected_samples", "replacement_sample"}));
    // Pad 2, quadrant 1 is zone 2 * 4 + 1 = 9, the entry compared below. Code and role follow from
    // the quadrant when no target_role is sent.
    const Json& layer = reply["replacement_sample"];
    EXPECT_EQ(layer["pad_index"], 2);
    EXPECT_EQ(layer["quadrant_index"], 1);
    EXPECT_EQ(layer["quadrant_code"], "LR");
    EXPECT_EQ(layer["quadrant_role"], "Open / Sizzle");
    EXPECT_EQ(reply["quadrant_samples"][9], layer);
    EXPECT_EQ(reply["selected_samples"], records::encode(pads));  // quadrants 1-3 leave the pads
    // Unlike a pad swap, a layer swap is not entered among the recently used sounds.
    EXPECT_TRUE(state_.get_recent_samples().empty());
    EXPECT_FALSE(fs::exists(out_));

    // body still holds the original zones, so this request starts from the same kit and not from
    // the first result. Quadrant 0 is also the pad's sound, so the pad entry must change with the
    // layer. target_role replaces the default role, while the code still follows from the
    // quadrant.
    body["quadrant_index"] = 0;
    body["target_role"] = "Choke";
    const Json first = post("/api/swap-quadrant", body);
    EXPECT_EQ(first["replacement_sample"]["quadrant_role"], "Choke");
    EXPECT_EQ(first["replacement_sample"]["quadrant_code"], "LL");
    EXPECT_EQ(first["selected_samples"][2], first["replacement_sample"]);
}

TEST_F(KitEditRoutes, QuadrantSwapIndexChecks) {
    const auto pads = kit();
    const Json invalid = {{"status", "error"}, {"message", "Invalid quadrant index"}};
    auto body = [&](std::uint64_t pad, std::uint64_t quadrant, std::size_t count) {
        return Json{{"current_samples", records::encode(pads)},
                    {"quadrant_samples", records::encode(layers(pads, count))},
                    {"pad_index", pad},
                    {"quadrant_index", quadrant},
                    {"pre_scanned_samples", records::encode(records_)}};
    };
    // Pad 15, quadrant 3 is zone 63, the last of 64. With 63 layers the same request points one
    // past the end.
    EXPECT_EQ(post("/api/swap-quadrant", body(15, 3, 64))["status"], "success");
    EXPECT_EQ(post("/api/swap-quadrant", body(15, 3, 63)), invalid);
    // 0 * 4 + 5 = 5 lies inside the list, so a check of the combined index alone would accept it.
    // The quadrant needs its own limit of 4.
    EXPECT_EQ(post("/api/swap-quadrant", body(0, 5, 64)), invalid);  // would address pad 1
    EXPECT_EQ(post("/api/swap-quadrant", body(16, 0, 64)), invalid);
    // This is 2 to the power of 62. Times 4 it wraps to 0 in 64 bits and would pass for zone 0, so
    // the pad must be checked before multiplying.
    EXPECT_EQ(post("/api/swap-quadrant", body(4611686018427387904ull, 0, 64)), invalid);
}

TEST_F(KitEditRoutes, QuadrantSwapWithoutACandidateKeepsTheLayer) {
    auto pads = kit();
    auto zones = layers(pads);
    // The pool holds just the layer already in this place. A pad swap answers with an error when
    // it has no candidate, but a layer swap succeeds, keeps the file and still stamps code and
    // role.
    const Json reply = post("/api/swap-quadrant", {{"current_samples", records::encode(pads)},
                                                   {"quadrant_samples", records::encode(zones)},
                                                   {"pad_index", 0},
                                                   {"quadrant_index", 2},
                                                   {"pre_scanned_samples", Json::array({records::encode(zones[2])})}});
    ASSERT_EQ(reply["status"], "success");
    EXPECT_EQ(reply["replacement_sample"]["filepath"], zones[2].filepath);
    EXPECT_EQ(reply["replacement_sample"]["quadrant_code"], "UL");
    EXPECT_EQ(reply["replacement_sample"]["quadrant_role"], "Muted / Ghost");
}

TEST_F(KitEditRoutes, QuadrantSwapRewritesTheKitWhenNamed) {
    const auto pads = kit();
    // No kit_mode is sent, yet the complete list of 64 layers yields one file per zone.
    Json body = {{"current_samples", records::encode(pads)},
                 {"quadrant_samples", records::encode(layers(pads))},
                 {"pad_index", 1},
                 {"quadrant_index", 3},
                 {"kit_name", "Zones"},
                 {"output_dir", out_.string()},
                 {"pre_scanned_samples", records::encode(records_)}};
    ASSERT_EQ(post("/api/swap-quadrant", body)["status"], "success");
    EXPECT_TRUE(fs::exists(out_ / "Zones" / "Zones.xtd"));  // no target_os: a 3.10 kit
    EXPECT_EQ(track_data_files(out_ / "Zones"), 64u);

    fs::create_directories(out_ / "Busy");
    test::write_bytes(out_ / "Busy" / "notes.txt", "not a kit");
    body["kit_name"] = "Busy";
    const Json failed = post("/api/swap-quadrant", body);
    EXPECT_FALSE(failed.contains("status"));
    EXPECT_EQ(failed["error"].get<std::string>().rfind("Failed to export kit: ", 0), 0u);
}

// ---- Agent curation ----

TEST_F(KitEditRoutes, CurationOfTheSelectionAlone) {
    const auto pads = kit();
    // With no pool, layers or output folder, this pins the defaults. Missing layers come back as
    // an empty list here, where a pad swap gives null.
    const Json reply = post("/api/agent/curate-kit", {{"selected_samples", records::encode(pads)}});
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"status", "selected_samples", "quadrant_samples", "output_dir",
                                                        "curation_report", "quality_report", "articulations_enabled"}));
    EXPECT_EQ(reply["status"], "success");
    EXPECT_EQ(reply["selected_samples"], records::encode(pads));  // an empty pool changes nothing
    EXPECT_EQ(reply["quadrant_samples"], Json::array());
    EXPECT_TRUE(reply["output_dir"].is_null());
    EXPECT_EQ(reply["articulations_enabled"], true);
    EXPECT_EQ(reply["curation_report"]["curation_mode"], "short_one_shots");
    EXPECT_EQ(reply["curation_report"]["curated_by_agent"], true);

    EXPECT_EQ(post("/api/agent/curate-kit", {{"selected_samples", records::encode(pads)}, {"articulations_enabled", false}})
                  ["articulations_enabled"],
              false);
    // An unknown preset id is not an error; the reply keeps the same fields.
    const Json unknown_preset =
        post("/api/agent/curate-kit", {{"selected_samples", records::encode(pads)}, {"pad_preset_id", "no-such-preset"}});
    EXPECT_EQ(keys_of(unknown_preset), keys_of(reply));
}

TEST_F(KitEditRoutes, CurationUsesThePreScannedListWhenTheLibraryIsEmpty) {
    auto pads = kit();
    pads[4] = pads[1];  // the clap again, on the closed hi-hat's pad
    const Json reply = post("/api/agent/curate-kit", {{"selected_samples", records::encode(pads)},
                                                      {"use_library", true},
                                                      {"pre_scanned_samples", records::encode(records_)}});
    // The database is empty, so the new sound comes from the pre-scanned list despite use_library.
    // Of the two pads sharing a file, the later one changes and pad 1 keeps its sound.
    EXPECT_EQ(reply["curation_report"]["duplicate_pads_resolved"], 1);
    EXPECT_NE(reply["selected_samples"][4]["filepath"], pads[1].filepath);
    EXPECT_EQ(reply["selected_samples"][1]["filepath"], pads[1].filepath);
}

TEST_F(KitEditRoutes, CurationRewritesInTheFormTheLayersAllow) {
    const auto pads = kit();
    Json body = {{"selected_samples", records::encode(pads)},
                 {"quadrant_samples", records::encode(layers(pads, 64))},
                 {"kit_mode", "mpce_64"},
                 {"kit_name", "Agent Kit"},
                 {"output_dir", out_.string()}};
    const Json zones = post("/api/agent/curate-kit", body);
    // The request names the parent folder, while the reply names the kit folder itself.
    EXPECT_EQ(fs::path(zones["output_dir"].get<std::string>()), out_ / "Agent Kit");
    EXPECT_EQ(track_data_files(out_ / "Agent Kit"), 64u);
    for (std::size_t p = 0; p < 16; ++p) EXPECT_EQ(zones["selected_samples"][p]["filepath"], zones["quadrant_samples"][p * 4]["filepath"]);

    // Without a full set of layers the kit falls back to 16 files, although kit_mode is unchanged.
    // The new name keeps this count apart from the files of the first kit.
    body["quadrant_samples"] = records::encode(layers(pads, 60));
    body["kit_name"] = "Agent Sixty";
    post("/api/agent/curate-kit", body);
    EXPECT_EQ(track_data_files(out_ / "Agent Sixty"), 16u);
}

TEST_F(KitEditRoutes, CurationCountsTheWritersCuts) {
    auto pads = kit();
    // These pads get real files of 2.5 seconds, over the 2.0 second limit set below. The record is
    // changed along with the file so that both give the same length.
    for (std::size_t p : {2u, 7u, 11u}) {
        test::write_hit(pads[p].filepath, 2.5);
        pads[p].duration = 2.5f;
    }
    Json body = {{"selected_samples", records::encode(pads)},
                 {"curation_mode", "loops_and_truncate"},
                 {"max_duration_sec", 2.0}};
    // Nothing is written without a kit name and folder, so the count stays 0 even though three
    // pads exceed the limit. It counts cuts made while writing, not long sounds.
    EXPECT_EQ(post("/api/agent/curate-kit", body)["curation_report"]["auto_truncated_count"], 0);

    body["kit_name"] = "Cut Kit";
    body["output_dir"] = out_.string();
    const Json written = post("/api/agent/curate-kit", body);
    EXPECT_EQ(written["curation_report"]["auto_truncated_count"], 3);
    EXPECT_EQ(written["curation_report"]["actions"].back(),
              "Auto-truncated 3 samples to <= 2.00s with smooth cosine fade-out");
}

TEST_F(KitEditRoutes, CurationReportsAFailedRewrite) {
    fs::create_directories(out_ / "Occupied");
    test::write_bytes(out_ / "Occupied" / "notes.txt", "not a kit");
    const Json reply = post("/api/agent/curate-kit", {{"selected_samples", records::encode(kit())},
                                                      {"kit_name", "Occupied"},
                                                      {"output_dir", out_.string()}});
    // In contrast to the swap routes, a failed rewrite does not fail the request. The client still
    // gets the curated pads, a null output_dir shows that no kit was written, and the reason is
    // the last action in the report.
    EXPECT_EQ(reply["status"], "success");
    EXPECT_TRUE(reply["output_dir"].is_null());
    const std::string last = reply["curation_report"]["actions"].back();
    EXPECT_EQ(last.rfind("Kit folder rewrite failed: ", 0), 0u) << last;
    EXPECT_EQ(reply["curation_report"]["auto_truncated_count"], 0);
}

}  // namespace
}  // namespace tessaloom
