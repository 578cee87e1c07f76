// POST /api/generate with a language model on the other end: the scriptable fake server stands
// in for LM Studio or Ollama, the library is real WAV files in a real database, and the kit is
// written by the real writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "db/database_manager.h"
#include "llm_client/llm_client.h"
#include "pad_presets/pad_preset_manager.h"
#include "server/app_state.h"
#include "support/drum_library.h"
#include "support/fake_llm_server.h"
#include "support/fake_model.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeLlmServer;
using testing::FakeReply;

// Sixteen sounds of the drum library that fill the "mpc-standard" layout slot by slot (the
// second synth on the chord pad, a second tom on the effect pad, for which the library has
// nothing), so the kit keeps every sound the model chose.
const std::vector<std::string> model_choice = {
    "Kick_G1_02.wav", "Snare_03.wav",    "Clap_02.wav",    "808_C1_02.wav", "Hat_Closed_03.wav", "Hat_Open_02.wav",
    "Shaker_02.wav",  "Conga_03.wav",    "Tom_02.wav",     "Conga_01.wav",  "Crash_03.wav",      "Ride_02.wav",
    "Vox_G3_03.wav",  "Synth_C3_02.wav", "Synth_C3_03.wav", "Tom_03.wav"};

// Drives a real server over HTTP, with a temporary library on one side and the scriptable model
// server on the other. Each test calls start() first, because server_ is null until then and both
// get() and generate() read its port.
class GenerateWithModel : public ::testing::Test {
protected:
    // Fills everything in state_ except the language-model client, which start() adds because its
    // time-out differs between tests. The records are kept in records_ so that a test can rebuild
    // the prompt from them.
    void SetUp() override {
        records_ = test::write_drum_library(library_);
        state_.database = std::make_shared<DatabaseManager>(test::make_database(db_file_));
        ASSERT_TRUE(state_.database->upsert_sounds(records_).ok());
        state_.pad_preset_manager = std::make_shared<PadPresetManager>();
        state_.recent_samples = std::make_shared<RecentSamples>();
    }

    // The engine, its language-model client waiting at most `timeout` for an answer.
    void start(std::chrono::milliseconds timeout = 20s) {
        // The client goes into state_ before the server is built from it, so the order of these
        // steps matters.
        LlmClientSettings settings;
        settings.request_timeout = timeout;
        state_.llm = std::make_shared<LlmClient>(settings);
        server_ = std::make_unique<testing::TestServer>(state_);
    }

    // The base_url in the body decides which model server is asked, so one running engine can be
    // pointed at the fake or at a dead port.
    Json request(const std::string& base_url, const fs::path& out) const {
        return Json{{"model_name", "qwen2.5-14b-instruct"},
                    {"base_url", base_url},
                    {"output_dir", out.string()},
                    {"use_library", true},
                    {"include_melodic", true},
                    {"kit_mode", "standard_16"},
                    {"vibe", "Dusty Soul"}};
    }

    testing::RawResponse get(const std::string& target) const {
        return testing::raw_request(server_->port(),
                                    testing::make_request("GET", target, {{"Host", "127.0.0.1:8001"}}));
    }

    // The status check does not stop the test, and the parse is told not to throw, so a bad reply
    // shows up as failed expectations with the body printed.
    Json generate(const Json& body) const {
        const auto reply = testing::raw_request(
            server_->port(), testing::make_request("POST", "/api/generate",
                                                   {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                   body.dump()));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body, nullptr, false);
    }

    // Reduces the reply to bare file names in a set, so neither pad order nor the folder takes
    // part in a comparison.
    static std::set<std::string> file_names(const Json& samples) {
        std::set<std::string> names;
        for (const Json& s : samples) names.insert(fs::path(s.at("filepath").get<std::string>()).filename().string());
        return names;
    }

    // The reference points into records_, so it holds only while that vector is unchanged. An
    // unknown name throws, which fails the test at once instead of comparing against an empty
    // record.
    const SampleInfo& record_named(const std::string& filename) const {
        for (const SampleInfo& s : records_) {
            if (s.filename == filename) return s;
        }
        throw std::runtime_error("no record " + filename);
    }

    // Must stay the first member: the three paths below are initialised from env_.root().
    // Destruction runs in reverse, so the server stops before the fake, the state and the
    // temporary folder go.
    test::TempEnv env_;
    fs::path library_ = env_.root() / "pack";
    fs::path db_file_ = env_.root() / "library.db";
    fs::path out_ = env_.root() / "kits";
    std::vector<SampleInfo> records_;
    AppState state_;
    FakeLlmServer fake_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(GenerateWithModel, AValidAnswerMakesTheModelsKit) {
    start();
    fake_.set_responder("POST", "/v1/chat/completions", testing::choosing_model("Velvet Dust", model_choice));
    const Json reply = generate(request(fake_.base_url(), out_));
    ASSERT_EQ(reply["status"], "complete") << reply.dump();
    EXPECT_EQ(reply["kit_name"], "Velvet Dust");
    // The sixteen chosen names are all different, so a single sound swapped by the engine would
    // make the sets differ.
    EXPECT_EQ(file_names(reply["selected_samples"]), std::set<std::string>(model_choice.begin(), model_choice.end()));
    const fs::path kit_dir = reply["output_dir"].get<std::string>();
    EXPECT_EQ(kit_dir, out_ / "Velvet Dust");
    EXPECT_TRUE(fs::exists(kit_dir / "Velvet Dust.xtd"));
    // Read from the database file itself, which shows that the finished kit was also recorded in
    // the history.
    EXPECT_EQ(test::query_text(db_file_, "SELECT kit_name FROM kit_history"), "Velvet Dust");

    // One chat request, exactly as the prompt makes it of the candidates shown.
    const auto sent = fake_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/v1/chat/completions");
    const Json body = Json::parse(sent[0].body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // The keys are compared in the order sent; sorted by name, "messages" would come before
    // "model".
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "temperature"}));
    EXPECT_EQ(body["model"], "qwen2.5-14b-instruct");
    // Searched in the raw text, since parsing would hide how the number is written. The closing
    // brace also pins temperature as the last key.
    EXPECT_NE(sent[0].body.find(R"("temperature":0.85})"), std::string::npos);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", "You output strictly valid JSON objects."}}));
    EXPECT_EQ(body["messages"][1]["role"], "user");

    // Every library sound is a candidate (the library is far below 130 sounds), each on its own
    // line with its measurements.
    const std::string prompt = body["messages"][1]["content"].get<std::string>();
    // The candidates are read back in the order the prompt lists them, so the expected text can be
    // rebuilt without assuming how the engine orders them.
    const auto shown = testing::prompt_candidate_files(prompt);
    std::vector<SampleInfo> shown_records;
    for (const auto& name : shown) shown_records.push_back(record_named(name));
    EXPECT_EQ(shown.size(), records_.size());
    // Together with the count above, this rules out a sound shown twice in place of another.
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), records_.size());
    // The records already stand in prompt order, so the index list is simply 0, 1, 2 and so on.
    std::vector<std::size_t> in_order(shown_records.size());
    for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
    const std::string lines = candidate_lines(shown_records, in_order);
    // Compares the whole request byte for byte. The prompt is built with "standard", although the
    // request asked for "standard_16".
    EXPECT_EQ(sent[0].body,
              chat_request_body("qwen2.5-14b-instruct", kit_selection_prompt("Dusty Soul", "standard", false, lines))
                  .dump());
    EXPECT_NE(prompt.find("ID:0 | File:"), std::string::npos);
}

// The time-out is one second here so that the hanging case ends quickly; the other cases answer at
// once.
TEST_F(GenerateWithModel, EveryFaultyAnswerFallsBackToTheScoringPicker) {
    start(1s);
    // Wraps the text in a well-formed chat completion with status 200, so that only the model's
    // text is at fault.
    auto content = [](const std::string& text) {
        return FakeReply::json(200, FakeLlmServer::chat_completion_body(text));
    };
    const std::string sixteen = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
    struct Case {
        const char* name;
        FakeReply reply;
    };
    // Each case breaks one thing: the second has one id too many, while the third has the right
    // number of ids, 100 to 115, but none that the prompt offered.
    const std::vector<Case> cases = {
        {"prose after the JSON",
         content("{\"kit_name\": \"Velvet Dust\", \"selected_ids\": [" + sixteen + "]}\nThese drums hit hard.")},
        {"17 ids", content("{\"kit_name\": \"Velvet Dust\", \"selected_ids\": [" + sixteen + ",16]}")},
        {"unknown ids", content("{\"kit_name\": \"Velvet Dust\", \"selected_ids\": "
                                "[100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115]}")},
        {"HTTP 500", FakeReply::json(500, R"({"error":"model crashed"})")},
        {"a hang cut by the time-out", FakeReply::hanging()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Clears the previous case, so the count of one request below belongs to this case alone
        // and shows that a faulty answer is not asked for again.
        fake_.reset();
        fake_.set_reply("POST", "/v1/chat/completions", cases[i].reply);
        const Json reply = generate(request(fake_.base_url(), out_ / std::to_string(i)));
        ASSERT_EQ(reply["status"], "complete") << cases[i].name << ": " << reply.dump();
        EXPECT_EQ(reply["kit_name"], "Dusty Soul (DSP Matched)") << cases[i].name;
        EXPECT_EQ(reply["selected_samples"].size(), 16u) << cases[i].name;
        EXPECT_EQ(fake_.requests_to("POST", "/v1/chat/completions").size(), 1u) << cases[i].name;
        // The kit name has parentheses but its folder does not. Every case writes to its own
        // numbered folder, so an earlier kit cannot satisfy this check.
        EXPECT_TRUE(fs::exists(out_ / std::to_string(i) / "Dusty Soul DSP Matched")) << cases[i].name;
    }
    fake_.release_hangs();

    // Covers a model server that is not there at all: the connection is refused, and the same
    // picker must step in.
    const int closed = testing::unused_loopback_port();
    const Json refused = generate(request("http://127.0.0.1:" + std::to_string(closed), out_ / "refused"));
    ASSERT_EQ(refused["status"], "complete") << refused.dump();
    EXPECT_EQ(refused["kit_name"], "Dusty Soul (DSP Matched)");
}

TEST_F(GenerateWithModel, TheEngineKeepsAnsweringWhileTheModelThinks) {
    start();
    // A model that takes its time before it answers.
    const auto model = testing::choosing_model("Slow Burn", model_choice);
    // The delay of three seconds leaves time for two other requests and stays well under the
    // default time-out of twenty.
    fake_.set_responder("POST", "/v1/chat/completions", [model](const testing::ReceivedRequest& request) {
        FakeReply reply = model(request);
        reply.delay = 3s;
        return reply;
    });

    // Atomic because the generating thread sets it while the test thread reads it. It is declared
    // before the future, whose destructor waits for that thread, so an early return from a failed
    // ASSERT cannot leave the thread with a dead reference.
    std::atomic<bool> generate_answered{false};
    auto generation = std::async(std::launch::async, [&] {
        Json reply = generate(request(fake_.base_url(), out_));
        generate_answered = true;
        return reply;
    });
    // Wait until the engine is waiting for the model.
    for (int i = 0; i < 1000 && fake_.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    // The loop above gives up after 1000 waits of 10 ms, about ten seconds; without this check the
    // test could go on before the model had been asked.
    ASSERT_EQ(fake_.requests().size(), 1u);

    const auto root = get("/");
    const auto stats = get("/api/library/stats");
    // Read right after the two replies and before any checking. If the engine served one request
    // at a time, both replies would come after the kit and the flag would already be true.
    const bool answered_while_open = !generate_answered;
    EXPECT_EQ(root.status, 200) << root.body;
    EXPECT_EQ(stats.status, 200) << stats.body;
    EXPECT_TRUE(Json::parse(stats.body, nullptr, false).is_object()) << stats.body;
    EXPECT_TRUE(answered_while_open) << "the other requests waited for the model";

    const Json kit = generation.get();
    ASSERT_EQ(kit["status"], "complete") << kit.dump();
    EXPECT_EQ(kit["kit_name"], "Slow Burn");
}

}  // namespace
}  // namespace tessaloom
