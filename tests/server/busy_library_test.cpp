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
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_server.h"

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
