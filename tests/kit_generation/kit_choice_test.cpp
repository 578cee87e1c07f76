// Who chooses a kit's sounds: the model when its answer is usable, the scoring picker (with its
// own kit name) whenever it is not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit_generation/kit_choice.h"
#include "llm_client/llm_client.h"
#include "support/fake_llm_server.h"
#include "support/fake_model.h"
#include "support/free_port.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

using namespace std::chrono_literals;
using testing::FakeLlmServer;
using testing::FakeReply;

// Puts a local HTTP server in the place of the model and checks who ends up choosing the kit. The
// fixture builds a pool of 36 sounds and hands it to choose_kit_sounds with a client whose
// time-out each test sets. The kit name tells the two choosers apart: "Velvet Dust" comes from the
// model's answer, a name ending in "(DSP Matched)" from the scoring picker. Faulty answers, a
// hanging server, a refused connection and an absent client must all lead to the picker.
class KitChoice : public ::testing::Test {
protected:
    void SetUp() override {
        // Nine kinds of four sounds fill positions 0 to 35.
        for (const char* kind : {"Kick", "Snare", "Clap", "Bass", "Hihat", "Cymbal", "Percussion", "Vocal", "Synth"}) {
            for (int i = 1; i <= 4; ++i) {
                pool_.push_back(test::make_sample("/lib/" + std::string(kind) + "_" + std::to_string(i) + ".wav", kind));
            }
        }
        // Takes the odd positions downwards, 35, 33 and so on to 5. An order unlike the pool's
        // reveals a selection that was sorted or renumbered on the way.
        for (std::size_t i = 0; i < 16; ++i) wanted_.push_back(pool_[35 - 2 * i].filename);
    }

    // The result points to the fixture's own pool, usage and recent sets, so it must not outlive
    // the fixture.
    KitChoiceInput input(const std::string& base_url) const {
        return KitChoiceInput{"local-model", base_url, "Dusty Soul", "standard", false, &pool_, &usage_, &recent_, {}};
    }

    KitSelection choose(const LlmClient* llm, const std::string& base_url) const {
        // Seeded anew on each call, so one choice does not depend on those made before it.
        RandomEngine random(5);
        return choose_kit_sounds(llm, input(base_url), random);
    }

    static LlmClient client(std::chrono::milliseconds timeout) {
        LlmClientSettings settings;
        settings.request_timeout = timeout;
        return LlmClient(settings);
    }

    static FakeReply answer(const std::string& content) {
        return FakeReply::json(200, FakeLlmServer::chat_completion_body(content));
    }

    // The end is exclusive: ids(0, 16) lists 0 to 15.
    static std::string ids(std::size_t from, std::size_t count) {
        std::string list;
        for (std::size_t i = from; i < from + count; ++i) list += (list.empty() ? "" : ",") + std::to_string(i);
        return list;
    }

    // The scoring picker's choice: its name, and sixteen pool positions.
    static void expect_picker(const KitSelection& selection, const std::string& label) {
        // The name alone would not show a picker that returned too few sounds, so the count is
        // checked as well.
        EXPECT_EQ(selection.kit_name, "Dusty Soul (DSP Matched)") << label;
        EXPECT_EQ(selection.picks.size(), 16u) << label;
    }

    FakeLlmServer fake_;
    std::vector<SampleInfo> pool_;
    UsageCounts usage_;
    PathSet recent_;
    std::vector<std::string> wanted_;
};

TEST_F(KitChoice, AUsableAnswerIsTheKit) {
    // The model is told file names, while the result is expected as pool positions, so the way
    // back from its answer to the pool is tested too.
    fake_.set_responder("POST", "/v1/chat/completions", testing::choosing_model("Velvet Dust", wanted_));
    const LlmClient llm = client(10s);
    const KitSelection selection = choose(&llm, fake_.base_url());
    EXPECT_EQ(selection.kit_name, "Velvet Dust");
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 16; ++i) expected.push_back(35 - 2 * i);
    EXPECT_EQ(selection.picks, expected);
}

TEST_F(KitChoice, EveryFaultyAnswerFallsBackToTheScoringPicker) {
    const std::string sixteen = ids(0, 16);
    struct Case {
        const char* name;
        FakeReply reply;
    };
    // The faults sit at different depths: sound JSON followed by prose, one id too many, ids 30 to
    // 45 where the pool ends at 35, an error status, a body that is no JSON, and valid JSON
    // without a choice. The first three carry a kit name, which must not survive into the picker's
    // result.
    const std::vector<Case> cases = {
        {"prose after the JSON",
         answer("{\"kit_name\":\"Velvet Dust\",\"selected_ids\":[" + sixteen + "]}\nI hope you like it.")},
        {"17 ids", answer("{\"kit_name\":\"Velvet Dust\",\"selected_ids\":[" + ids(0, 17) + "]}")},
        {"unknown ids", answer("{\"kit_name\":\"Velvet Dust\",\"selected_ids\":[" + ids(30, 16) + "]}")},
        {"HTTP 500", FakeReply::json(500, R"({"error":"out of memory"})")},
        {"not JSON", FakeReply::text(200, "Internal error")},
        {"no content", FakeReply::json(200, R"({"choices":[]})")},
    };
    const LlmClient llm = client(10s);
    for (const auto& c : cases) {
        // Clears what the previous case left, so the request count below belongs to this case
        // alone.
        fake_.reset();
        fake_.set_reply("POST", "/v1/chat/completions", c.reply);
        expect_picker(choose(&llm, fake_.base_url()), c.name);
        // A faulty answer is not asked for again: one request, then the picker.
        EXPECT_EQ(fake_.requests().size(), 1u) << c.name;
    }
}

TEST_F(KitChoice, NoAnswerFallsBackToTheScoringPicker) {
    // A model that hangs, cut by a test-sized time-out.
    fake_.set_reply("POST", "/v1/chat/completions", FakeReply::hanging());
    const LlmClient quick = client(300ms);
    expect_picker(choose(&quick, fake_.base_url()), "hang");
    EXPECT_EQ(fake_.requests().size(), 1u);
    // Lets the held reply go once the time-out has been seen.
    fake_.release_hangs();

    const LlmClient llm = client(10s);
    expect_picker(choose(&llm, "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port())), "refused");
    // A null client is allowed and means that no model is asked, even though the server address is
    // valid.
    expect_picker(choose(nullptr, fake_.base_url()), "no client");
}

TEST_F(KitChoice, ABlankVibeNamesThePickersKitStudio) {
    const LlmClient llm = client(10s);
    KitChoiceInput blank = input("http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
    // Two spaces and not an empty text, so the name must treat white space as blank. With nothing
    // listening on the port, the picker is sure to do the naming.
    blank.vibe = "  ";
    RandomEngine random(1);
    EXPECT_EQ(choose_kit_sounds(&llm, blank, random).kit_name, "Studio (DSP Matched)");
}

}  // namespace
}  // namespace tessaloom::kit_generation
