// Every route that reads a file the request names, given a named pipe, a device, a folder and an
// empty file: each answers at once with an error (or an honest count of nothing done), and the
// engine keeps answering other requests while many such requests arrive together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "support/kit_files.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

// Declaration order matters here: out_ is built from env_, and the server, declared last, is
// destroyed first, while the temporary folder still exists.
class SpecialFilesTest : public ::testing::Test {
protected:
    test::TempEnv env_;
    fs::path out_ = env_.root() / "out";
    testing::TestServer server_{make_app_state()};

    testing::RawResponse post(const std::string& path, const std::string& body) const {
        return testing::raw_request(
            server_.port(), testing::make_request("POST", path, {{"Host", "localhost"}, {"Content-Type", "application/json"}},
                                                  body));
    }

    // Repeated paths give repeated records in the same order, which lets a test fill a long sample
    // list with one path.
    Json records_for(const std::vector<fs::path>& paths) const {
        std::vector<SampleInfo> list;
        for (const fs::path& path : paths) list.push_back(test::sample_record(path, "Kick"));
        return records::encode(list);
    }
};

// Whether a reply says the work was not done: an error status, or a success that counts none.
bool refused(const testing::RawResponse& reply) {
    if (reply.status != 200) return true;
    // A 200 reply has to show the refusal in its body: a status of "error" or an error key is
    // enough, and so is {"status":"success","processed_count":0}, while a count of 1 is not.
    const Json body = Json::parse(reply.body, nullptr, false);
    // Parsing with exceptions off yields a discarded value for text that is not JSON, and a 200
    // with such a body is not taken as a refusal.
    if (body.is_discarded() || !body.is_object()) return false;
    if (body.value("status", "") == "error" || body.contains("error")) return true;
    if (body.contains("polished_count")) return body.at("polished_count") == 0;
    if (body.contains("processed_count")) return body.at("processed_count") == 0;
    return false;
}

TEST_F(SpecialFilesTest, EveryFileReadingRouteRefusesAtOnce) {
    const fs::path pipe = env_.root() / "pipe.wav";
    // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a route that simply opened it would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = env_.root() / "folder.wav";
    // The folder and the empty file carry the .wav ending as well, so a check of the name alone
    // does not stop them.
    fs::create_directories(folder);
    const fs::path empty = env_.root() / "empty.wav";
    test::write_bytes(empty, "");
    const fs::path kit = out_ / "Kit";
    fs::create_directories(kit);
    test::write_bytes(kit / "Expansion.xml", "<expansion/>");

    struct Route {
        const char* path;
        std::function<Json(const fs::path&)> body;
    };
    const std::vector<Route> routes = {
        {"/api/enhancer/analyze", [](const fs::path& p) { return Json{{"filepath", p.string()}}; }},
        {"/api/analyze-detail", [](const fs::path& p) { return Json{{"filepath", p.string()}}; }},
        {"/api/audio/waveform-data", [](const fs::path& p) { return Json{{"filepath", p.string()}}; }},
        {"/api/enhancer/process",
         [&](const fs::path& p) { return Json{{"filepath", p.string()}, {"output_path", (out_ / "one.wav").string()}}; }},
        {"/api/enhancer/batch",
         [&](const fs::path& p) { return Json{{"filepaths", {p.string()}}, {"output_dir", out_.string()}}; }},
        {"/api/kit-formats/export",
         [&](const fs::path& p) {
             return Json{{"format_id", "op1"}, {"kit_name", "K"}, {"sample_paths", {p.string()}}, {"output_dir", out_.string()}};
         }},
        {"/api/kit-formats/export",
         [&](const fs::path& p) {
             return Json{{"format_id", "mpc"}, {"kit_name", "K"}, {"sample_paths", {p.string()}}, {"output_dir", out_.string()}};
         }},
        {"/api/sync-kit",
         [&](const fs::path& p) {
             return Json{{"kit_name", "Kit"}, {"output_dir", out_.string()}, {"is_mpce", false},
                         {"selected_samples", records_for({p})}};
         }},
        {"/api/enhancer/polish-kit",
         [&](const fs::path& p) { return Json{{"kit_dir", kit.string()}, {"samples", records_for({p})}}; }},
        {"/api/swap-quadrant",
         [&](const fs::path& p) {
             // Each list repeats the same path, so whichever record the route picks leads to the
             // special file.
             return Json{{"pad_index", 0},
                         {"quadrant_index", 1},
                         {"current_samples", records_for({p})},
                         {"quadrant_samples", records_for(std::vector<fs::path>(64, p))},
                         {"pre_scanned_samples", records_for({p, p})},
                         {"kit_name", "Kit"},
                         {"output_dir", out_.string()}};
         }},
        {"/api/generate",
         [&](const fs::path& p) {
             return Json{{"model_name", ""},
                         {"base_url", ""},
                         {"output_dir", out_.string()},
                         {"pre_scanned_samples", records_for(std::vector<fs::path>(16, p))}};
         }},
    };
    // The four paths go wrong in different ways: the pipe blocks on open, /dev/zero never ends,
    // the folder cannot be read as a file and the empty file holds no header. With 11 route
    // entries that makes 44 requests, sent one after another to the same server.
    for (const fs::path& path : {pipe, fs::path("/dev/zero"), folder, empty}) {
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(route.path) + " " + path.string());
            const auto started = std::chrono::steady_clock::now();
            const testing::RawResponse reply = post(route.path, route.body(path).dump());
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
            EXPECT_TRUE(refused(reply)) << reply.status << " " << reply.body;
        }
    }
    // Nothing was written for them.
    EXPECT_FALSE(fs::exists(out_ / "one.wav"));
    // fs::is_empty throws for a path that does not exist, so this also requires that the requests
    // above made the folder; the test itself did not.
    EXPECT_TRUE(fs::is_empty(kit / "Kit_[TrackData]"));
}

TEST_F(SpecialFilesTest, TheEngineKeepsAnsweringWhileManyPipesAreRequested) {
    const fs::path pipe = env_.root() / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string body = Json{{"filepath", pipe.string()}}.dump();
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 100; ++i) {
        // i is copied because the loop changes it while the threads run; the rest is shared by
        // reference and stays alive until the joins.
        senders.emplace_back([&, i] {
            const char* route = i % 2 == 0 ? "/api/enhancer/analyze" : "/api/analyze-detail";
            // An error reply counts as an answer here; status 0 does not.
            if (post(route, body).status != 0) ++answered;
        });
    }
    // Sent from the main thread before the joins, so pipe requests may still be in progress.
    const testing::RawResponse root =
        testing::raw_request(server_.port(), testing::make_request("GET", "/", {{"Host", "localhost"}}));
    // An ASSERT would leave the function with unjoined threads, and destroying a joinable
    // std::thread ends the program.
    EXPECT_EQ(root.status, 200);
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(answered, 100);
}

}  // namespace
}  // namespace tessaloom
