// A library database that another connection holds locked, over real HTTP: the routes wait for
// it (a lock let go during the wait costs nothing but the wait), and a lock that outlasts the
// wait is reported as a busy library, never as an empty one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>

#include "audio_engine/folder_scan.h"
#include "db/database_manager.h"
#include "json.h"
#include "obsidian_vault/vault_notes.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/kit_files.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string nothing_listening() { return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()); }

class BusyLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(env_.root() / "no-drives");
        test::DrumLibrarySpec spec;
        spec.per_kind = 2;
        spec.seconds = 0.15;
        test::write_drum_library(env_.root() / "pack", spec);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        ASSERT_TRUE(state_.database->upsert_sounds(audio_engine::scan_directory((env_.root() / "pack").string())).ok());
        state_.recent_samples = std::make_shared<RecentSamples>();
        server_ = std::make_unique<testing::TestServer>(state_);
    }
    void TearDown() override { set_database_busy_wait_for_testing(5000ms); }

    // Another connection (another process would do the same) holding the whole file.
    void hold_lock() {
        holder_.emplace(db_file_.string(), SQLite::OPEN_READWRITE);
        holder_->exec("BEGIN EXCLUSIVE");
    }
    void release_lock() {
        holder_->exec("ROLLBACK");
        holder_.reset();
    }

    Json send(const std::string& method, const std::string& target, const Json& body = nullptr) {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.is_null()) headers["Content-Type"] = "application/json";
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request(method, target, headers, body.is_null() ? "" : body.dump()));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }

    Json quick_build() {
        return send("POST", "/api/auto/generate-kit",
                    {{"genre_id", "trap"}, {"kick_style_id", "tight_puncher"}, {"output_dir", out_.string()}});
    }

    test::TempEnv env_;
    test::ScopedVariable volume_root_{"TESSALOOM_VOLUME_ROOT", (env_.root() / "no-drives").string()};
    test::ScopedVariable sd_webui_url_{"SD_WEBUI_URL", nothing_listening()};
    test::ScopedVariable comfyui_url_{"COMFYUI_URL", nothing_listening()};
    test::ScopedVariable local_api_url_{"LOCAL_IMAGE_API_URL", nothing_listening()};
    fs::path db_file_ = env_.root() / "library.db";
    fs::path out_ = env_.root() / "kits";
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
    std::optional<SQLite::Database> holder_;
};

TEST_F(BusyLibrary, ALockThatOutlastsTheWaitIsABusyLibraryNeverAnEmptyOne) {
    set_database_busy_wait_for_testing(200ms);
    hold_lock();
    const Json busy = {{"status", "error"}, {"message", library_busy_message}};
    EXPECT_EQ(quick_build(), busy);
    EXPECT_EQ(send("POST", "/api/generate",
                   {{"model_name", "any-model"}, {"base_url", nothing_listening()}, {"use_library", true},
                    {"output_dir", out_.string()}}),
              (Json{{"error", library_busy_message}}));
    const Json stats = send("GET", "/api/library/stats");
    EXPECT_EQ(stats["status"], "error");
    EXPECT_EQ(stats["message"], library_busy_message);
    EXPECT_EQ(send("GET", "/api/library/samples"),
              (Json{{"status", "error"}, {"message", library_busy_message}, {"samples", Json::array()}}));
    EXPECT_EQ(send("GET", "/api/duplicates/scan-library"),
              (Json{{"status", "error"}, {"detail", std::string("Could not read the library: ") + library_busy_message}}));
    release_lock();
    EXPECT_FALSE(fs::exists(out_));

    // Once the lock is gone the same requests work.
    EXPECT_GT(send("GET", "/api/library/stats")["total_sounds"].get<int>(), 0);
    EXPECT_EQ(quick_build()["status"], "success");
}

// The duplicate panel's swap asks the library for another sound of the category: a locked
// library has not been asked, so there is no telling whether one exists.
TEST_F(BusyLibrary, ADuplicateSwapSaysTheLibraryIsBusyNotThatNothingFits) {
    const std::string kick = (env_.root() / "pack" / "Kick_G1_01.wav").string();
    const Json swap = {{"action", "swap"}, {"original_path", kick}, {"duplicate_path", kick + ".copy"}};
    set_database_busy_wait_for_testing(200ms);
    hold_lock();
    EXPECT_EQ(send("POST", "/api/duplicates/resolve", swap),
              (Json{{"status", "error"}, {"detail", library_busy_message}}));
    release_lock();
    EXPECT_EQ(send("POST", "/api/duplicates/resolve", swap)["status"], "ok");
}

// A pad or zone swap that takes its candidates from a locked library (asked for, or as the
// fallback of an empty list) knows nothing of them: not "no unused sound", nor the old layer
// answered as the new one.
TEST_F(BusyLibrary, PadAndZoneSwapsSayTheLibraryIsBusy) {
    const std::vector<SampleInfo> library = state_.database->get_all_sounds().value();
    // One sound of each kind on the pads: each pad's other sound of its kind is free.
    std::vector<SampleInfo> pads;
    for (std::size_t i = 0; i < library.size(); i += 2) pads.push_back(library[i]);
    std::vector<SampleInfo> zones;
    for (const SampleInfo& pad : pads) zones.insert(zones.end(), 4, pad);
    const Json pad_swap = {{"current_samples", records::encode(pads)}, {"pad_index", 0}, {"use_library", true}};
    const Json fallback = {{"current_samples", records::encode(pads)}, {"pad_index", 0},
                           {"pre_scanned_samples", Json::array()}};
    const Json zone_swap = {{"current_samples", records::encode(pads)}, {"quadrant_samples", records::encode(zones)},
                            {"pad_index", 0}, {"quadrant_index", 1}, {"use_library", true}};
    set_database_busy_wait_for_testing(200ms);
    hold_lock();
    const Json busy = {{"error", library_busy_message}};
    EXPECT_EQ(send("POST", "/api/swap-pad", pad_swap), busy);
    EXPECT_EQ(send("POST", "/api/swap-pad", fallback), busy);
    EXPECT_EQ(send("POST", "/api/swap-quadrant", zone_swap), busy);
    release_lock();
    EXPECT_TRUE(state_.get_recent_samples().empty());
    EXPECT_EQ(send("POST", "/api/swap-pad", pad_swap)["status"], "success");
    EXPECT_EQ(send("POST", "/api/swap-pad", fallback)["status"], "success");
    EXPECT_EQ(send("POST", "/api/swap-quadrant", zone_swap)["status"], "success");
}

// The agent's curation asked to draw on a locked library would curate from nothing and answer
// the kit unchanged as curated.
TEST_F(BusyLibrary, AgentCurationSaysTheLibraryIsBusy) {
    const std::vector<SampleInfo> library = state_.database->get_all_sounds().value();
    std::vector<SampleInfo> pads;
    for (std::size_t i = 0; i < library.size(); i += 2) pads.push_back(library[i]);
    pads[4] = pads[1];  // one sound on two pads: the curation gives one of them another
    const Json curate = {{"selected_samples", records::encode(pads)}, {"use_library", true}};
    set_database_busy_wait_for_testing(200ms);
    hold_lock();
    EXPECT_EQ(send("POST", "/api/agent/curate-kit", curate),
              (Json{{"status", "error"}, {"message", library_busy_message}}));
    release_lock();
    const Json curated = send("POST", "/api/agent/curate-kit", curate);
    EXPECT_EQ(curated["status"], "success");
    EXPECT_EQ(curated["curation_report"]["duplicate_pads_resolved"], 1) << curated["curation_report"].dump();
}

// The agent's tools and the vault sync read the whole library: a locked one is neither listed as
// empty nor written over the ledger as one with no sounds.
TEST_F(BusyLibrary, AgentToolsAndTheVaultSyncSayTheLibraryIsBusy) {
    const auto tool = [this](const std::string& name) {
        return send("POST", "/api/mcp",
                    {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", name}}}});
    };
    const fs::path vault = env_.root() / "vault";
    const fs::path ledger = vault / "Voting_Preferences_Ledger.md";
    const fs::path agent_ledger =
        obsidian_vault::ObsidianVaultManager::default_vault_path() / "Voting_Preferences_Ledger.md";
    // A rated sound, so the ledger lists it.
    ASSERT_TRUE(state_.database->rate_sound((env_.root() / "pack" / "Kick_G1_01.wav").string(), 2, "Dusty").ok());
    ASSERT_EQ(send("POST", "/api/vault/sync", {{"vault_path", vault.string()}})["status"], "ok");
    ASSERT_EQ(tool("mpc_sync_obsidian_vault")["result"].value("isError", false), false);
    const std::string ledger_before = test::read_file(ledger);
    const std::string agent_ledger_before = test::read_file(agent_ledger);
    ASSERT_NE(ledger_before.find("Kick_G1_01.wav"), std::string::npos);

    set_database_busy_wait_for_testing(200ms);
    hold_lock();
    const Json busy_tool = {{"content", Json::array({{{"type", "text"}, {"text", library_busy_message}}})},
                            {"isError", true}};
    EXPECT_EQ(tool("mpc_list_library_sounds")["result"], busy_tool);
    EXPECT_EQ(tool("mpc_sync_obsidian_vault")["result"], busy_tool);
    EXPECT_EQ(send("POST", "/api/vault/sync", {{"vault_path", vault.string()}}),
              (Json{{"status", "error"}, {"detail", library_busy_message}}));
    release_lock();
    EXPECT_EQ(test::read_file(ledger), ledger_before);
    EXPECT_EQ(test::read_file(agent_ledger), agent_ledger_before);

    const Json listing = Json::parse(tool("mpc_list_library_sounds")["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(listing["total"], state_.database->get_all_sounds().value().size());
}

TEST_F(BusyLibrary, ALockLetGoDuringTheWaitIsWaitedFor) {
    hold_lock();
    std::thread letting_go([this] {
        std::this_thread::sleep_for(300ms);
        release_lock();
    });
    const Json built = quick_build();
    letting_go.join();
    EXPECT_EQ(built["status"], "success") << built.dump();
}

}  // namespace
}  // namespace tessaloom
