// Kit selection by a language model: the candidate list, the prompt, and the chat exchange
// against the scriptable fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "llm_client/kit_skills_text.h"
#include "llm_client/llm_client.h"
#include "support/fake_llm_server.h"
#include "support/fake_model.h"
#include "support/free_port.h"

namespace tessaloom {
namespace {

using namespace std::chrono_literals;
using testing::FakeLlmServer;
using testing::FakeReply;

SampleInfo sample(const std::string& filename, const std::string& category, std::int32_t rating = 0,
                  std::optional<std::string> folder = std::nullopt) {
    SampleInfo s;
    s.filepath = "/library/" + filename;
    s.filename = filename;
    s.category_heuristic = category;
    s.rating = rating;
    s.folder_path = std::move(folder);
    s.duration = 0.3f;
    s.note = "C";
    return s;
}

std::vector<std::size_t> candidates(const std::vector<SampleInfo>& pool, const std::string& kit_type = "standard",
                                    const std::string& vibe = "", const std::unordered_set<std::string>* recent = nullptr,
                                    std::uint64_t seed = 7) {
    std::mt19937_64 random(seed);
    return LlmClient::select_diverse_candidate_indices(pool, vibe, kit_type, recent, random);
}

std::vector<std::size_t> iota(std::size_t count) {
    std::vector<std::size_t> list(count);
    for (std::size_t i = 0; i < count; ++i) list[i] = i;
    return list;
}

// ---- Candidate selection ----

TEST(CandidateSelection, EachSoundGoesToTheFirstFamilyWhoseTestMatches) {
    // One marker per family, then the sound under test, rated so it leads its family: its place
    // in the list tells its family (kick, snare, clap, bass, hat, cymbal, perc, vocal, synth by
    // quota, then other).
    const std::vector<SampleInfo> markers = {
        sample("k.wav", "Kick"),   sample("s.wav", "Snare"),  sample("c.wav", "Clap"),
        sample("b.wav", "Bass"),   sample("h.wav", "Hihat"),  sample("y.wav", "Cymbal"),
        sample("p.wav", "Percussion"), sample("v.wav", "Vocal"), sample("t.wav", "Synth"),
        sample("o.wav", "Other")};
    struct Case {
        const char* filename;
        const char* category;
        std::size_t family;  // 0 kick … 9 other
    };
    const std::vector<Case> cases = {
        {"Snare_Kick_01.wav", "Snare", 0},  // the file name says kick
        {"Snap.wav", "Hand Clap", 2},
        {"Rim.wav", "Snare", 1},
        {"Clap_Tight.wav", "Percussion", 2},
        {"Finger.wav", "Snap", 2},
        {"Low.wav", "808", 3},
        {"Low.wav", "Sub", 3},
        {"Bass_01.wav", "Other", 9},  // only the category names a bass
        {"Tick.wav", "HiHat", 4},
        {"hh_tick.wav", "Other", 4},
        {"Ride.wav", "Crash", 5},
        {"Ride_01.wav", "Other", 9},  // only the category names a cymbal
        {"Chop.wav", "Vox", 7},
        {"vox_chop.wav", "FX", 7},
        {"Stab.wav", "Keys", 8},
        {"Warm.wav", "Pad", 8},
        {"Chord_Cm.wav", "Other", 8},
        {"Shaker_01.wav", "Other", 6},
        {"Tom_Low.wav", "Other", 6},
        {"Hit.wav", "Perc", 6},
        {"Riser.wav", "FX", 9},
    };
    for (const auto& c : cases) {
        std::vector<SampleInfo> pool = markers;
        pool.push_back(sample(std::string("x_") + c.filename, c.category, 1));
        pool.back().filename = c.filename;
        const auto list = candidates(pool);
        ASSERT_EQ(list.size(), pool.size());
        const auto at = std::find(list.begin(), list.end(), pool.size() - 1) - list.begin();
        EXPECT_EQ(static_cast<std::size_t>(at), c.family) << c.filename << " / " << c.category;
    }
}

// Family of each list entry, by the category of the pool entry it names.
std::vector<std::string> categories_of(const std::vector<SampleInfo>& pool, const std::vector<std::size_t>& list) {
    std::vector<std::string> categories;
    for (std::size_t position : list) categories.push_back(pool[position].category_heuristic);
    return categories;
}

// (category, count) runs of a list of categories.
std::vector<std::pair<std::string, std::size_t>> runs(const std::vector<std::string>& categories) {
    std::vector<std::pair<std::string, std::size_t>> result;
    for (const auto& category : categories) {
        if (result.empty() || result.back().first != category) result.emplace_back(category, 0);
        ++result.back().second;
    }
    return result;
}

TEST(CandidateSelection, QuotasOfEachKitType) {
    std::vector<SampleInfo> pool;
    for (const char* category : {"Other", "Synth", "Vocal", "Percussion", "Cymbal", "Hihat", "Bass", "Clap", "Snare",
                                 "Kick"}) {
        for (int i = 0; i < 50; ++i) pool.push_back(sample(category + std::to_string(i) + ".wav", category));
    }
    using Runs = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(runs(categories_of(pool, candidates(pool))),
              (Runs{{"Kick", 15}, {"Snare", 15}, {"Clap", 10}, {"Bass", 15}, {"Hihat", 15}, {"Cymbal", 10},
                    {"Percussion", 25}, {"Vocal", 10}, {"Synth", 15}}));
    EXPECT_EQ(runs(categories_of(pool, candidates(pool, "percussion"))),
              (Runs{{"Percussion", 45}, {"Clap", 25}, {"Cymbal", 20}, {"Other", 40}}));
    // Letter case counts: "Percussion" takes the standard quotas.
    EXPECT_EQ(runs(categories_of(pool, candidates(pool, "Percussion"))).front(), (std::pair<std::string, std::size_t>{"Kick", 15}));
}

TEST(CandidateSelection, TheFillPassTopsUpInFamilyOrder) {
    std::vector<SampleInfo> pool;
    for (int i = 0; i < 200; ++i) pool.push_back(sample("fx" + std::to_string(i) + ".wav", "Other"));
    for (int i = 0; i < 5; ++i) pool.push_back(sample("k" + std::to_string(i) + ".wav", "Kick"));
    for (int i = 0; i < 20; ++i) pool.push_back(sample("s" + std::to_string(i) + ".wav", "Snare"));
    using Runs = std::vector<std::pair<std::string, std::size_t>>;
    // Quotas: 5 kicks (all there are), 15 snares; then the other 5 snares and 105 of the rest.
    EXPECT_EQ(runs(categories_of(pool, candidates(pool))),
              (Runs{{"Kick", 5}, {"Snare", 20}, {"Other", 105}}));
}

TEST(CandidateSelection, TwentyKicksShowTheFifteenBestFirst) {
    std::vector<SampleInfo> pool;
    std::set<std::size_t> rated;
    for (std::size_t i = 0; i < 20; ++i) {
        // Five unrated kicks scattered among fifteen rated ones (35 above any random term).
        const bool is_rated = i % 4 != 1;
        pool.push_back(sample("Kick_" + std::to_string(i) + ".wav", "Kick", is_rated ? 1 : 0));
        if (is_rated) rated.insert(i);
    }
    ASSERT_EQ(rated.size(), 15u);
    const auto list = candidates(pool);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(std::set<std::size_t>(list.begin(), list.begin() + 15), rated);
    EXPECT_EQ(std::set<std::size_t>(list.begin() + 15, list.end()), (std::set<std::size_t>{1, 5, 9, 13, 17}));
}

TEST(CandidateSelection, ScoresFollowRatingRecentUseAndVibeWords) {
    const std::unordered_set<std::string> recent = {"/library/recent.wav"};
    // Scores ten or more apart, so the random term in [0, 10) cannot swap neighbours.
    std::vector<SampleInfo> pool = {
        sample("recent.wav", "Snare", 1),                       // 35 − 80
        sample("plain.wav", "Snare"),                           // 0
        sample("DÜRTY_snare.wav", "Snare"),                     // 20: file name, any letter case
        sample("a.wav", "Snare", 0, std::string("/Packs/Dürty")),  // 30: folder
        sample("boom.wav", "Snare", 0, std::string("/dürty")),  // 50: both
        sample("top.wav", "Snare", 2, std::string("/Dürty")),   // 35 + 30 + 20 (renamed below)
        sample("disliked_boom.wav", "Snare", -1),               // never shown
        sample("lo.wav", "Snare", 0, std::string("/lo/")),      // 0: "Lo" is too short to count
    };
    pool[5].filename = "boom_top.wav";
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        const auto list = candidates(pool, "standard", "Lo Dürty-Boom!", &recent, seed);
        ASSERT_EQ(list.size(), 7u);
        EXPECT_EQ(std::vector<std::size_t>(list.begin(), list.begin() + 4), (std::vector<std::size_t>{5, 4, 3, 2}));
        EXPECT_EQ(std::set<std::size_t>(list.begin() + 4, list.begin() + 6), (std::set<std::size_t>{1, 7}));
        EXPECT_EQ(list.back(), 0u);
    }
    // Without a recent set the same sound is not held back: it ties with the other rated one.
    const auto without = candidates(pool, "standard", "", nullptr);
    EXPECT_EQ(std::set<std::size_t>(without.begin(), without.begin() + 2), (std::set<std::size_t>{0, 5}));
}

TEST(CandidateSelection, EqualScoresAreOrderedByTheRandomTerm) {
    std::vector<SampleInfo> pool;
    for (int i = 0; i < 10; ++i) pool.push_back(sample("Kick" + std::to_string(i) + ".wav", "Kick"));
    std::mt19937_64 random(11);
    std::set<std::vector<std::size_t>> orders;
    for (int call = 0; call < 5; ++call) {
        orders.insert(LlmClient::select_diverse_candidate_indices(pool, "", "standard", nullptr, random));
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(CandidateSelection, WhenEverythingIsFilteredOutThePoolIsShownAsItIs) {
    std::vector<SampleInfo> disliked;
    for (int i = 0; i < 200; ++i) disliked.push_back(sample("s" + std::to_string(i) + ".wav", "Snare", -2));
    EXPECT_EQ(candidates(disliked), iota(130));
    disliked.resize(3);
    EXPECT_EQ(candidates(disliked), iota(3));
    EXPECT_TRUE(candidates({}).empty());
}

// ---- The prompt and the request body ----

TEST(KitPrompt, CandidateLines) {
    SampleInfo a = sample("Kick | Dusty 01.wav", "Kick");
    a.duration = 0.3456f;
    a.note = "G1";
    a.bpm = 92;
    a.brightness = 1234.56f;
    SampleInfo b = sample("Pad.wav", "Synth");
    b.duration = 4.0f;
    b.note = "Unknown";
    b.brightness = 0.0f;
    const std::vector<SampleInfo> pool = {a, b};
    EXPECT_EQ(candidate_lines(pool, {1, 0}),
              "ID:0 | File:Pad.wav | Cat:Synth | Dur:4.00s | Note:Unknown | BPM:0 | B:0.0\n"
              "ID:1 | File:Kick | Dusty 01.wav | Cat:Kick | Dur:0.35s | Note:G1 | BPM:92 | B:1234.6\n");
    EXPECT_EQ(candidate_lines(pool, {}), "");
}

TEST(KitPrompt, TheTemplateWithItsFourInsertions) {
    const std::string lines = "ID:0 | File:k.wav | Cat:Kick | Dur:0.30s | Note:C | BPM:0 | B:0.0\n";
    const std::string expected_head =
        "You are an expert music producer, drum programmer, and sample curator building an MPC kit.\n"
        "The user wants this style: \"Dusty Soul";
    const std::string expected_tail =
        "\"\n"
        "Kit architecture: 64-Zone MPCe 8x8 Mode (percussion).\n"
        "\n"
        "Select EXACTLY 16 samples to build a cohesive, musically matched, non-clashing kit.\n"
        "Make sure to include foundational staples: at least 1 Kick, 1 Snare/Clap, 2 Hihats, and several Percussions.\n"
        "Prioritize crisp short one-shots (Dur <= 2.00s) for drum pads and avoid clashing instruments.\n"
        "Return strictly valid JSON with no markdown and no extra text:\n"
        "{\n"
        "  \"kit_name\": \"Two Word Name\",\n"
        "  \"selected_ids\": [16 integer IDs from the list below]\n"
        "}\n"
        "\n"
        "Available sounds:\n" +
        lines;
    EXPECT_EQ(kit_selection_prompt("Dusty Soul", "percussion", true, lines),
              expected_head + std::string(kit_skills_text()) + expected_tail);

    const std::string standard = kit_selection_prompt("", "standard", false, lines);
    EXPECT_NE(standard.find("The user wants this style: \"\n# Drum direction\n"), std::string::npos);
    EXPECT_NE(standard.find("\nKit architecture: 16-Pad Standard (standard).\n"), std::string::npos);
}

TEST(KitPrompt, TheSkillsText) {
    const std::string_view text = kit_skills_text();
    EXPECT_EQ(text.size(), 11634u);
    EXPECT_EQ(unicode::code_point_count(text), 11620u);
    EXPECT_TRUE(unicode::is_valid_utf8(text));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\n');
    // The headings, in order, and the sentences the guidance must carry word for word.
    std::size_t from = 0;
    for (const char* heading : {"\n# Drum direction\n",
                                "\n# Sample Curation & Pre-Pad Anti-Clash Guard Skill\n",
                                "\n## Purpose\n",
                                "\n## 1. Sample Curation & Duration Modes (`curation_mode`)\n",
                                "\n## 2. Intra-Pad Anti-Clash Guard (64-Zone MPCe & Multi-Layer Pads)\n",
                                "\n## 3. Inter-Pad Role & Harmonic Curation\n",
                                "\n## 4. Authorized Tool Adapter\n",
                                "\n# Kit destinations and portable drum kits\n",
                                "\nStandalone MPC Hardware & Downloads compliance:\n",
                                "\n# Continuous kit audition and matching pad replacement\n"}) {
        const auto at = text.find(heading, from);
        ASSERT_NE(at, std::string_view::npos) << heading;
        from = at + 1;
    }
    for (const char* quoted : {"such as dusty, hard, soft, warm and bouncy", "Use only real sample IDs from the supplied pool.",
                               "\"> 4 Hz\"", "\"> 0.45s\"", "\">= 0.80\"", "(\"compute_harmonic_compatibility >= 0.75\")",
                               "\"Untitled Kit\"", "\"mpce_64\""}) {
        EXPECT_NE(text.find(quoted), std::string_view::npos) << quoted;
    }
}

TEST(KitPrompt, ChatRequestBody) {
    EXPECT_EQ(chat_request_body("qwen2.5-7b", "Pick \"16\".\n").dump(),
              R"({"model":"qwen2.5-7b","messages":[{"role":"system","content":"You output strictly valid JSON objects."},)"
              R"({"role":"user","content":"Pick \"16\".\n"}],"temperature":0.85})");
}

TEST(KitPrompt, ChatAddress) {
    struct Case {
        const char* base;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:1234", "http://127.0.0.1:1234/v1/chat/completions"},
        {" http://127.0.0.1:1234/v1/ \n", "http://127.0.0.1:1234/v1/chat/completions"},
        {"http://localhost:11434//", "http://localhost:11434/v1/chat/completions"},
        {"http://host/api/v1", "http://host/api/v1/chat/completions"},
        {"http://host/v10", "http://host/v10/v1/chat/completions"},
        {" \t ", "/v1/chat/completions"},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_completions_address(c.base), c.address) << c.base;
}

TEST(KitPrompt, PicksFromTheAnswer) {
    const std::vector<std::size_t> list = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
    struct Case {
        const char* name;
        const char* answer;
        std::vector<std::size_t> picks;
    };
    const std::vector<Case> cases = {
        {"in the model's order", R"({"selected_ids":[3,1,2]})", {43, 41, 42}},
        {"only non-negative integers below the list size count",
         R"({"selected_ids":[1.5,"2",-1,18,1e2,true,null,[3],4,17]})", {44, 57}},
        {"repeats are dropped", R"({"selected_ids":[5,5,6,5]})", {45, 46}},
        {"huge numbers are not IDs", R"({"selected_ids":[18446744073709551615, -9223372036854775808, 0]})", {40}},
        {"not a list", R"({"selected_ids":"0,1,2"})", {}},
        {"missing", R"({"kit_name":"x"})", {}},
        {"an array answer", R"([0,1,2])", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(picks_from_answer(Json::parse(c.answer), list), c.picks) << c.name;
}

// ---- The chat exchange against a fake server ----

class ModelKitChoice : public ::testing::Test {
protected:
    void SetUp() override {
        const char* kinds[] = {"Kick", "Snare", "Clap", "808", "Hihat", "Cymbal", "Percussion", "Vocal", "Synth", "FX"};
        for (const char* kind : kinds) {
            for (int i = 1; i <= 3; ++i) pool_.push_back(sample(std::string(kind) + "_0" + std::to_string(i) + ".wav", kind));
        }
        for (std::size_t i = 0; i < 16; ++i) wanted_.push_back(pool_[i * 29 % pool_.size()].filename);
    }

    LlmClient client(std::chrono::milliseconds timeout = 10s) const {
        LlmClientSettings settings;
        settings.request_timeout = timeout;
        return LlmClient(settings);
    }

    Result<LlmClient::KitChoice> choose(const LlmClient& llm, const std::string& base, const std::string& vibe = "Dusty",
                                        bool mpce = false) {
        std::mt19937_64 random(3);
        return llm.generate_kit("local-model", base, vibe, "standard", mpce, pool_, recent_, random);
    }

    std::size_t position_of(const std::string& filename) const {
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            if (pool_[i].filename == filename) return i;
        }
        return pool_.size();
    }

    // A completion whose content holds these IDs.
    static FakeReply answer(const std::string& ids, const std::string& name = "\"Night Drive\"") {
        return FakeReply::json(200, FakeLlmServer::chat_completion_body("{\"kit_name\": " + name +
                                                                        ", \"selected_ids\": [" + ids + "]}"));
    }

    static std::string ids(std::size_t from, std::size_t count) {
        std::string list;
        for (std::size_t i = from; i < from + count; ++i) list += (list.empty() ? "" : ",") + std::to_string(i);
        return list;
    }

    FakeLlmServer fake_;
    std::vector<SampleInfo> pool_;
    std::unordered_set<std::string> recent_ = {"/library/Kick_01.wav"};
    std::vector<std::string> wanted_;
};

TEST_F(ModelKitChoice, AValidAnswerNamesTheKitAndPicksTheSoundsInTheModelsOrder) {
    fake_.set_responder("POST", "/v1/chat/completions", testing::choosing_model("Night Drive", wanted_));
    auto choice = choose(client(), fake_.base_url() + "/", "Dusty", true);
    ASSERT_TRUE(choice.ok()) << choice.error();
    EXPECT_EQ(choice.value().kit_name, "Night Drive");
    std::vector<std::size_t> expected;
    for (const auto& name : wanted_) expected.push_back(position_of(name));
    EXPECT_EQ(choice.value().picks, expected);

    const auto sent = fake_.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/v1/chat/completions");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_NE(sent[0].body.find(R"("temperature":0.85})"), std::string::npos);

    // The body is exactly the request the prompt makes of the candidates the model was shown.
    const std::string prompt = testing::chat_user_prompt(sent[0].body);
    const auto shown = testing::prompt_candidate_files(prompt);
    ASSERT_EQ(shown.size(), pool_.size());
    std::vector<std::size_t> list;
    for (const auto& name : shown) list.push_back(position_of(name));
    const auto every_position = iota(pool_.size());
    EXPECT_EQ(std::set<std::size_t>(list.begin(), list.end()),
              std::set<std::size_t>(every_position.begin(), every_position.end()));
    EXPECT_EQ(sent[0].body, chat_request_body("local-model", kit_selection_prompt("Dusty", "standard", true,
                                                                                   candidate_lines(pool_, list)))
                                .dump());
    const Json body = Json::parse(sent[0].body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "temperature"}));
    EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", "You output strictly valid JSON objects."}}));
    EXPECT_EQ(body["messages"][1]["role"], "user");
    // The recently used kick is held back behind its family.
    EXPECT_EQ(shown[2], "Kick_01.wav");
}

TEST_F(ModelKitChoice, ABaseWithoutV1IsRetriedOnceAtTheRootAfterA404) {
    fake_.set_reply("POST", "/chat/completions", answer(ids(0, 16)));
    auto choice = choose(client(), fake_.base_url());
    ASSERT_TRUE(choice.ok()) << choice.error();
    const auto sent = fake_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/v1/chat/completions");
    EXPECT_EQ(sent[1].path, "/chat/completions");
    EXPECT_EQ(sent[0].body, sent[1].body);

    // Both forms missing: the second answer is the one reported.
    fake_.reset();
    fake_.set_reply("POST", "/chat/completions", FakeReply::json(405, "{}"));
    auto both = choose(client(), fake_.base_url());
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error(), "LLM returned HTTP 405 Method Not Allowed");
    EXPECT_EQ(fake_.requests().size(), 2u);
}

TEST_F(ModelKitChoice, ABaseEndingInV1IsNotRetried) {
    fake_.set_reply("POST", "/chat/completions", answer(ids(0, 16)));
    for (const std::string suffix : {"/v1", "/v1/"}) {
        fake_.clear_log();
        auto choice = choose(client(), fake_.base_url() + suffix);
        ASSERT_FALSE(choice.ok());
        EXPECT_EQ(choice.error(), "LLM returned HTTP 404 Not Found");
        ASSERT_EQ(fake_.requests().size(), 1u);
        EXPECT_EQ(fake_.requests()[0].path, "/v1/chat/completions");
    }
    // Other failures are not retried either.
    fake_.reset();
    fake_.set_reply("POST", "/v1/chat/completions", FakeReply::json(500, "{}"));
    EXPECT_FALSE(choose(client(), fake_.base_url()).ok());
    EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(ModelKitChoice, WhatTheModelSaysAndWhatComesOfIt) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string error;  // "" for success
        std::string kit_name = "";
    };
    const std::string sixteen = ids(0, 16);
    const std::vector<Case> cases = {
        {"prose after the JSON",
         FakeReply::json(200, FakeLlmServer::chat_completion_body("{\"kit_name\": \"A B\", \"selected_ids\": [" + sixteen +
                                                                  "]}\nThis kit leans dusty.")),
         "Failed to parse JSON from LLM: {\"kit_name\": \"A B\", \"selected_ids\": [" + sixteen +
             "]}\nThis kit leans dusty."},
        {"17 distinct ids", answer(ids(0, 17)), not_sixteen_ids_message},
        {"15 ids", answer(ids(0, 15)), not_sixteen_ids_message},
        {"unknown ids", answer(ids(20, 10) + ",30,31,32,33,34,35,130"), not_sixteen_ids_message},
        {"HTTP 500", FakeReply::json(500, R"({"error":"model crashed"})"), "LLM returned HTTP 500 Internal Server Error"},
        {"HTTP 503 as text", FakeReply::text(503, "loading model"), "LLM returned HTTP 503 Service Unavailable"},
        {"no choices", FakeReply::json(200, R"({"choices":[]})"), empty_llm_response_message},
        {"choices not a list", FakeReply::json(200, R"({"choices":{"message":{"content":"{}"}}})"),
         empty_llm_response_message},
        {"content not a text", FakeReply::json(200, R"({"choices":[{"message":{"content":null}}]})"),
         empty_llm_response_message},
        {"a reply that is a list", FakeReply::json(200, "[]"), empty_llm_response_message},
        {"no JSON in the content", FakeReply::json(200, FakeLlmServer::chat_completion_body("Sorry, no.")),
         no_json_in_output_message},
        {"ignored ids beside sixteen good ones", answer("1.5,\"2\",-1,30," + sixteen), "", "Night Drive"},
        {"a repeated id among 17", answer("3," + sixteen), "", "Night Drive"},
        {"no kit name", answer(sixteen, "null"), "", unnamed_model_kit_name},
        {"a number for a name", answer(sixteen, "7"), "", unnamed_model_kit_name},
        {"an empty name stays empty", answer(sixteen, "\"\""), "", ""},
    };
    const LlmClient llm = client();
    for (const auto& c : cases) {
        fake_.reset();
        fake_.set_reply("POST", "/v1/chat/completions", c.reply);
        auto choice = choose(llm, fake_.base_url());
        if (c.error.empty()) {
            ASSERT_TRUE(choice.ok()) << c.name << ": " << choice.error();
            EXPECT_EQ(choice.value().kit_name, c.kit_name) << c.name;
            EXPECT_EQ(choice.value().picks.size(), 16u) << c.name;
        } else {
            ASSERT_FALSE(choice.ok()) << c.name;
            EXPECT_EQ(choice.error(), c.error) << c.name;
        }
    }
}

TEST_F(ModelKitChoice, ABodyThatIsNotJsonFailsWithTheClientsText) {
    fake_.set_reply("POST", "/v1/chat/completions", FakeReply::text(200, "<html>LM Studio</html>"));
    auto choice = choose(client(), fake_.base_url());
    ASSERT_FALSE(choice.ok());
    EXPECT_NE(choice.error(), empty_llm_response_message);
    EXPECT_NE(choice.error().find("/v1/chat/completions"), std::string::npos) << choice.error();
}

TEST_F(ModelKitChoice, NoAnswerFailsWithTheClientsText) {
    // A model that never answers is cut by the time-out.
    fake_.set_reply("POST", "/v1/chat/completions", FakeReply::hanging());
    auto hung = choose(client(300ms), fake_.base_url());
    ASSERT_FALSE(hung.ok());
    EXPECT_NE(hung.error().find("/v1/chat/completions"), std::string::npos) << hung.error();
    EXPECT_EQ(fake_.requests().size(), 1u);
    fake_.release_hangs();

    // Nothing listens; the address's password never shows in the text.
    const int closed = testing::unused_loopback_port();
    auto refused = choose(client(), "http://user:s3cret@127.0.0.1:" + std::to_string(closed));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().find("s3cret"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("127.0.0.1:" + std::to_string(closed)), std::string::npos) << refused.error();

    // White space only: the address is "/v1/chat/completions", which cannot be sent.
    auto blank = choose(client(), "   ");
    ASSERT_FALSE(blank.ok());
    EXPECT_NE(blank.error().find("/v1/chat/completions"), std::string::npos) << blank.error();

    // A scheme other than http or https is never used.
    auto file = choose(client(), "file:///etc");
    EXPECT_FALSE(file.ok());
}

TEST_F(ModelKitChoice, AnEmptyPoolAsksNothing) {
    fake_.set_reply("POST", "/v1/chat/completions", answer(ids(0, 16)));
    pool_.clear();
    auto choice = choose(client(), fake_.base_url());
    ASSERT_FALSE(choice.ok());
    EXPECT_EQ(choice.error(), no_llm_candidates_message);
    EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace tessaloom
