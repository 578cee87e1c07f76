// User-given output folders over real HTTP on every route that writes into one: a relative
// text, a blank one, a file address, "~" alone and a NUL are refused with an error reply before
// anything is made (never written beside the engine, in its working folder); "~/" is the home
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "expansion_builder/builder_state.h"
#include "json.h"
#include "mpc_exporter/kit_package.h"
#include "output_path.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"
#include "support/test_wav.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Every entry under `root`, as paths relative to it.
std::set<std::string> everything_under(const fs::path& root) {
    // The set is sorted, so two snapshots compare equal whatever order the directory was read in.
    std::set<std::string> found;
    std::error_code error;
    // With the error_code overloads a root that cannot be opened gives an empty set, and a failed
    // step ends the walk with what was found so far.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        found.insert(fs::relative(it->path(), root).string());
    }
    return found;
}

// SetUp fills the state first and then starts the server from it, which is why server_ is a
// pointer. The loop and the kit written there serve as real input for the routes, so that the
// output folder is what a refusal depends on.
class OutputPathRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        state_.database = std::make_shared<DatabaseManager>(test::make_database(env_.root() / "library.db"));
        state_.builder_state = std::make_shared<ExpansionBuilderState>();
        server_ = std::make_unique<testing::TestServer>(state_);
        std::vector<std::size_t> hits;
        // Sixteen hits, about one per sixteenth of the loop: 2 s at 44100 Hz is 88200 samples, and
        // 88200 / 16 is 5512.5. They run from sample 100 to 15 * 5512 + 100 = 82780, inside the
        // loop.
        for (std::size_t i = 0; i < 16; ++i) hits.push_back(i * 5512 + 100);
        test::write_wav(loop_, test::clicks(44100, 2.0, hits), test::WavSpec{});
        const auto records = test::write_drum_library(env_.root() / "pack", {1, 0.05, 44100});
        std::vector<SampleInfo> pads(records.begin(), records.begin() + 4);
        kit_ = mpc::build_kit_package("Path Kit", pads, (env_.root() / "kits").string(), false, "3.10").value();
    }

    // The routes report their refusals with status 200 as well. Another status fails the test and
    // comes back as a bare number, such as 422, instead of parsing a body that may not be JSON.
    Json post(const std::string& route, const Json& body) {
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request("POST", route,
                                                   {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                   body.dump()));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.status == 200 ? Json::parse(reply.body) : Json(reply.status);
    }

    Json get(const std::string& route) {
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request("GET", route, {{"Host", "127.0.0.1:8001"}}));
        return Json::parse(reply.body);
    }

    // One route that writes into a given folder: make builds the request body around that folder,
    // and message_key names the reply field that holds the error text, message or detail.
    struct WritingRoute {
        std::string route;
        std::string message_key;  // where the route family puts its failure text
        Json body(const OutputPathRoutes& test, const std::string& folder) const { return make(test, folder); }
        // A plain function pointer accepts only lambdas without captures, so the fixture is handed
        // in as an argument.
        Json (*make)(const OutputPathRoutes&, const std::string&);
    };

    // Kept in the fixture because the lambdas read its protected members through a base reference,
    // which the class that TEST_F derives from it may not do.
    static std::vector<WritingRoute> writing_routes() {
        return {
            {"/api/auto/chop-loop", "message",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"audio_path", t.loop_.string()}, {"output_dir", folder}};
             }},
            {"/api/enhancer/generate-round-robin", "message",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"filepath", t.loop_.string()}, {"output_dir", folder}};
             }},
            {"/api/duplicates/tweak-morph", "detail",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"filepath", t.loop_.string()}, {"tweak_vibe", "max_punch"}, {"output_dir", folder}};
             }},
            {"/api/loop/extract-transient", "detail",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"loop_path", t.loop_.string()}, {"output_dir", folder}};
             }},
            {"/api/vault/sync", "detail",
             [](const OutputPathRoutes&, const std::string& folder) { return Json{{"vault_path", folder}}; }},
            {"/api/auto/export-to-mpc", "message",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"kit_path", t.kit_.string()}, {"target_type", "custom"}, {"custom_dest", folder}};
             }},
            {"/api/builder/start", "message",
             [](const OutputPathRoutes& t, const std::string& folder) {
                 return Json{{"source", (t.env_.root() / "kits").string()}, {"target", folder}};
             }},
        };
    }

    // Comes first because loop_ is built from it, and so is destroyed last, after the server and
    // the state.
    test::TempEnv env_;
    AppState state_;
    std::unique_ptr<testing::TestServer> server_;
    fs::path loop_ = env_.root() / "break.wav";
    fs::path kit_;
};

// Sends 9 bad folders to each of 7 routes, 63 requests, and then compares the disk with its state
// before them.
TEST_F(OutputPathRoutes, PathsThatNameNoFolderAreRefusedAndNothingIsMade) {
    // The last one would be cut to the folder "cut" in the test's own folder.
    const std::vector<std::string> refused = {"rel/out", " ", "", "file:///tmp/fx", "~", "~other/x", "./out",
                                              std::string("a\0b", 3), (env_.root() / "cut").string() + '\0' + "b"};
    // Taken after SetUp, so the database, loop, pack and kit are already in it.
    const std::set<std::string> before = everything_under(env_.root());
    for (const WritingRoute& route : writing_routes()) {
        for (const std::string& folder : refused) {
            SCOPED_TRACE(route.route + " " + Json(folder).dump());
            const Json reply = post(route.route, route.body(*this, folder));
            // The expected text comes from absolute_output_path itself, so the routes must pass
            // its message on unchanged; OutputPath.TheRule pins the wording.
            EXPECT_EQ(reply, (Json{{"status", "error"}, {route.message_key, absolute_output_path(folder).error()}}));
        }
    }
    // The snapshots hold names, so writes inside the existing database file do not disturb the
    // comparison.
    EXPECT_EQ(everything_under(env_.root()), before);
    EXPECT_TRUE(fs::is_empty(env_.work()));
    // No build was started for any of them.
    EXPECT_EQ(get("/api/builder/status")["target_folder"], nullptr);
}

// Blanks count as part of the path: a trailing one stays in the folder name, and a leading one
// makes the path relative. Text of blanks alone is reported as empty.
TEST(OutputPath, TheRule) {
    test::TempEnv env;
    EXPECT_EQ(absolute_output_path("~/Kits").value(), env.home() / "Kits");
    EXPECT_EQ(absolute_output_path("~/My Kits ").value(), env.home() / "My Kits ");
    EXPECT_EQ(absolute_output_path("/abs/out").value(), fs::path("/abs/out"));
    EXPECT_EQ(absolute_output_path("/abs/out ").value(), fs::path("/abs/out "));
    EXPECT_EQ(absolute_output_path(" /abs/out").error(), "Output path must be absolute (or start with ~/):  /abs/out");
    EXPECT_EQ(absolute_output_path("rel/out").error(), "Output path must be absolute (or start with ~/): rel/out");
    EXPECT_EQ(absolute_output_path("~").error(), "Output path must be absolute (or start with ~/): ~");
    EXPECT_EQ(absolute_output_path("file:///tmp/fx").error(),
              "Output path must be absolute (or start with ~/): file:///tmp/fx");
    EXPECT_EQ(absolute_output_path(" \t").error(), "Output path is empty");
    // 37 is the 33 characters of the message plus the 4 of the path; without the lengths both
    // strings would end at the NUL.
    EXPECT_EQ(absolute_output_path(std::string("/a\0b", 4)).error(),
              std::string("Output path contains a NUL byte: /a\0b", 37));
    ::unsetenv("HOME");
    // HOME is looked up at the call, so this has to follow the ~/ checks above that need it.
    EXPECT_EQ(absolute_output_path("~/Kits").error(), "Can't expand ~ in the output path: HOME is not set");
}

TEST_F(OutputPathRoutes, TildeSlashIsTheHomeFolder) {
    // The route makes its own subfolder, named after the loop: break.wav gives MPC_Break_Chops.
    EXPECT_EQ(post("/api/auto/chop-loop", {{"audio_path", loop_.string()}, {"output_dir", "~/Chops"}})["output_dir"],
              (env_.home() / "Chops" / "MPC_Break_Chops").string());
    const Json layers = post("/api/enhancer/generate-round-robin", {{"filepath", loop_.string()}, {"output_dir", "~/Layers"}});
    ASSERT_EQ(layers["status"], "ok") << layers.dump();
    // The reply gives full file paths, so the parent of the first one tells which folder was used.
    EXPECT_EQ(fs::path(layers["variation_files"][0].get<std::string>()).parent_path(), env_.home() / "Layers");
    const Json morph = post("/api/duplicates/tweak-morph",
                            {{"filepath", loop_.string()}, {"tweak_vibe", "max_punch"}, {"output_dir", "~/Morphs"}});
    ASSERT_EQ(morph["status"], "ok") << morph.dump();
    EXPECT_EQ(fs::path(morph["output_path"].get<std::string>()).parent_path(), env_.home() / "Morphs");
    const Json hit = post("/api/loop/extract-transient", {{"loop_path", loop_.string()}, {"output_dir", "~/Hits"}});
    ASSERT_EQ(hit["status"], "ok") << hit.dump();
    EXPECT_EQ(fs::path(hit["output_path"].get<std::string>()).parent_path(), env_.home() / "Hits");
    const Json exported = post("/api/auto/export-to-mpc",
                               {{"kit_path", kit_.string()}, {"target_type", "custom"}, {"custom_dest", "~/Exports"}});
    ASSERT_EQ(exported["status"], "success") << exported.dump();
    // The export lands in a folder named after the kit inside custom_dest.
    EXPECT_EQ(exported["result"]["destination_path"], (env_.home() / "Exports" / "Path Kit").string());
    // A ~ taken as an ordinary name would have made a folder called ~ in the working folder.
    EXPECT_TRUE(fs::is_empty(env_.work()));
}

}  // namespace
}  // namespace tessaloom
