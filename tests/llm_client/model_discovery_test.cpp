#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llm_client/llm_client.h"
#include "support/fake_llm_server.h"
#include "support/free_port.h"

namespace tessaloom {
namespace {

using namespace std::chrono_literals;
using testing::FakeLlmServer;
using testing::FakeReply;

LlmClient test_client(std::chrono::milliseconds model_list_timeout = 2s) {
    LlmClientSettings settings;
    settings.model_list_timeout = model_list_timeout;
    settings.request_timeout = 10s;
    return LlmClient(settings);
}

std::string with_port(std::string text, int port) {
    const std::string mark = "PORT";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), std::to_string(port));
    }
    return text;
}

// "host path" of every request the fake received, in order.
std::vector<std::string> tried(const FakeLlmServer& fake) {
    std::vector<std::string> list;
    for (const auto& request : fake.requests()) list.push_back(request.header("Host") + " " + request.path);
    return list;
}

TEST(ModelDiscovery, AddressVariantsAreTriedInOrder) {
    struct Case {
        const char* base;
        std::vector<std::string> expected;
    };
    // "127.1" is a spelling of the loopback address that names neither "localhost" nor
    // "127.0.0.1", so it stands for another host; curl sends it in its dotted form.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:PORT/v1/",
         {"127.0.0.1:PORT /v1/models", "127.0.0.1:PORT /api/tags", "localhost:PORT /v1/models",
          "localhost:PORT /api/tags"}},
        {" \t http://localhost:PORT// \n",
         {"localhost:PORT /v1/models", "localhost:PORT /models", "localhost:PORT /api/tags",
          "127.0.0.1:PORT /v1/models", "127.0.0.1:PORT /models", "127.0.0.1:PORT /api/tags"}},
        {"http://127.0.0.1:PORT",
         {"127.0.0.1:PORT /v1/models", "127.0.0.1:PORT /models", "127.0.0.1:PORT /api/tags",
          "localhost:PORT /v1/models", "localhost:PORT /models", "localhost:PORT /api/tags"}},
        {"http://127.1:PORT", {"127.0.0.1:PORT /v1/models", "127.0.0.1:PORT /models", "127.0.0.1:PORT /api/tags"}},
        {"http://127.1:PORT/v1/v1", {"127.0.0.1:PORT /v1/v1/models", "127.0.0.1:PORT /api/tags"}},
    };
    auto client = test_client();
    for (const auto& c : cases) {
        FakeLlmServer fake;  // every route answers 404
        auto result = client.test_connection(with_port(c.base, fake.port()));
        EXPECT_FALSE(result.ok()) << c.base;
        std::vector<std::string> expected;
        for (const auto& line : c.expected) expected.push_back(with_port(line, fake.port()));
        EXPECT_EQ(tried(fake), expected) << c.base;
    }
}

TEST(ModelDiscovery, ListShapes) {
    struct Case {
        const char* name;
        const char* base;
        std::vector<std::pair<std::string, FakeReply>> scripts;  // GET path → reply
        std::vector<std::string> expected_models;
        std::size_t expected_requests;
    };
    const std::vector<Case> cases = {
        {"OpenAI list with duplicate and non-text ids",
         "http://127.0.0.1:PORT/v1",
         {{"/v1/models", FakeReply::json(200, R"({"object":"list","data":[{"id":"qwen2.5-7b"},{"id":"gemma-3"},)"
                                              R"({"id":"qwen2.5-7b"},{"id":7},{"object":"model"},"text"]})")}},
         {"qwen2.5-7b", "gemma-3"},
         1},
        {"OpenAI list only at /models",
         "http://127.0.0.1:PORT",
         {{"/models", FakeReply::json(200, FakeLlmServer::openai_models_body({"local-model"}))}},
         {"local-model"},
         2},
        {"Ollama on localhost after two OpenAI misses",
         "http://localhost:PORT",
         {{"/models", FakeReply::json(200, R"({"object":"list"})")},
          {"/api/tags", FakeReply::json(200, R"({"models":[{"name":"llama3:latest","model":"ignored"},)"
                                             R"({"model":"mistral:7b"},{"name":5,"model":"skipped"},)"
                                             R"({"name":"llama3:latest"},{"size":1}]})")}},
         {"llama3:latest", "mistral:7b"},
         3},
        {"both lists in one reply: data first",
         "http://127.0.0.1:PORT",
         {{"/v1/models", FakeReply::json(200, R"({"models":[{"name":"b"},{"name":"a"}],"data":[{"id":"a"}]})")}},
         {"a", "b"},
         1},
        {"second host after the first fails everywhere",
         "http://localhost:PORT",
         {},  // set below: /v1/models answers 404 once, then a list
         {"phi-4"},
         4},
    };
    auto client = test_client();
    for (const auto& c : cases) {
        FakeLlmServer fake;
        for (const auto& [path, reply] : c.scripts) fake.set_reply("GET", path, reply);
        if (c.scripts.empty()) {
            fake.set_replies("GET", "/v1/models",
                             {FakeReply::text(404, "Not Found"),
                              FakeReply::json(200, FakeLlmServer::openai_models_body({"phi-4"}))});
        }
        auto result = client.test_connection(with_port(c.base, fake.port()));
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        EXPECT_EQ(result.value(), c.expected_models) << c.name;
        EXPECT_EQ(fake.requests().size(), c.expected_requests) << c.name;
    }
}

TEST(ModelDiscovery, TheSecondHostAnswersWhenTheFirstFails) {
    FakeLlmServer fake;
    fake.set_replies("GET", "/v1/models",
                     {FakeReply::text(404, "Not Found"), FakeReply::json(200, FakeLlmServer::openai_models_body({"m"}))});
    auto result = test_client().test_connection("http://localhost:" + std::to_string(fake.port()));
    ASSERT_TRUE(result.ok());
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back().header("Host"), "127.0.0.1:" + std::to_string(fake.port()));
}

TEST(ModelDiscovery, EmptyAddresses) {
    auto client = test_client();
    for (const char* base : {"", "   ", " /// ", "\t/\n", "/"}) {
        auto result = client.test_connection(base);
        ASSERT_FALSE(result.ok()) << '"' << base << '"';
        EXPECT_EQ(result.error(), "LLM URL cannot be empty");
    }
}

TEST(ModelDiscovery, NothingListeningReportsTheLastAddressFailure) {
    int port = testing::unused_loopback_port();
    auto result = test_client().test_connection("http://127.0.0.1:" + std::to_string(port));
    ASSERT_FALSE(result.ok());
    // Six addresses were tried; the message is the HTTP client's text for the last one.
    const std::string prefix = "Request to http://localhost:" + std::to_string(port) + "/api/tags failed: ";
    EXPECT_EQ(result.error().rfind(prefix, 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), prefix.size());
}

TEST(ModelDiscovery, FailureTexts) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<FakeReply>>> scripts;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"every address answers 404", {}, "Endpoint http://localhost:PORT/api/tags returned HTTP 404 Not Found"},
        {"the last status wins over an earlier one",
         {{"/v1/models", {FakeReply::json(200, R"({"data":[]})")}},
          {"/models", {FakeReply::text(200, "<html>LM Studio</html>")}},
          {"/api/tags", {FakeReply::text(503, "busy"), FakeReply::text(500, "boom")}}},
         "Endpoint http://localhost:PORT/api/tags returned HTTP 500 Internal Server Error"},
        {"bodies without names leave the last status in place",
         {{"/v1/models", {FakeReply::text(502, ""), FakeReply::json(200, R"({"data":[]})")}},
          {"/models", {FakeReply::text(200, "not json")}},
          {"/api/tags", {FakeReply::json(200, R"({"models":[]})")}}},
         "Endpoint http://127.0.0.1:PORT/v1/models returned HTTP 502 Bad Gateway"},
        {"servers answer only without names",
         {{"/v1/models", {FakeReply::json(200, R"({"data":[]})")}},
          {"/models", {FakeReply::text(200, "not json")}},
          {"/api/tags", {FakeReply::json(200, R"([1,2,3])")}}},
         "Unable to reach LLM server. Ensure LM Studio or Ollama is running and has a model loaded."},
    };
    auto client = test_client();
    for (const auto& c : cases) {
        FakeLlmServer fake;
        for (const auto& [path, replies] : c.scripts) fake.set_replies("GET", path, replies);
        auto result = client.test_connection(fake.base_url());
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), with_port(c.expected, fake.port())) << c.name;
    }
}

TEST(ModelDiscovery, AServerThatNeverAnswersIsCutByTheTimeOut) {
    FakeLlmServer fake;
    fake.set_all_replies(FakeReply::hanging());
    auto result = test_client(200ms).test_connection(with_port("http://127.1:PORT/v1", fake.port()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(with_port("Request to http://127.1:PORT/api/tags failed: ", fake.port()), 0), 0u)
        << result.error();
    EXPECT_NE(result.error().find("timed out"), std::string::npos) << result.error();
    // Under load a cut call may end before the fake has logged it, so only the upper bound holds.
    EXPECT_LE(fake.requests().size(), 2u);
}

TEST(ModelDiscovery, CredentialsInTheAddressAreNeverEchoed) {
    auto client = test_client();
    {
        FakeLlmServer fake;  // 404 everywhere
        auto result = client.test_connection(with_port("http://alice:s3cret@127.0.0.1:PORT/", fake.port()));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), with_port("Endpoint http://localhost:PORT/api/tags returned HTTP 404 Not Found",
                                            fake.port()));
    }
    for (const char* base : {"http://alice:s3cret@127.0.0.1:PORT", "alice:s3cret@localhost:PORT/v1",
                             "http://alice:s3/cret@127.0.0.1:PORT", "http://alice:s3cret@127.0.0.1:notaport"}) {
        auto address = with_port(base, testing::unused_loopback_port());
        auto result = client.test_connection(address);
        ASSERT_FALSE(result.ok()) << address;
        EXPECT_EQ(result.error().find("s3"), std::string::npos) << result.error();
        EXPECT_EQ(result.error().find("alice"), std::string::npos) << result.error();
    }
}

TEST(ModelDiscovery, RedirectsToOtherSchemesAreRefused) {
    FakeLlmServer fake;
    fake.set_all_replies(FakeReply::redirect("file:///etc/hostname"));
    auto result = test_client().test_connection(with_port("http://127.1:PORT", fake.port()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(with_port("Request to http://127.1:PORT/api/tags failed: ", fake.port()), 0), 0u)
        << result.error();
}

TEST(ModelDiscovery, AddressListForms) {
    EXPECT_EQ(normalise_base_address("  http://localhost:1234/v1///  "), "http://localhost:1234/v1");
    EXPECT_EQ(normalise_base_address(" / / "), "/ ");  // only trailing "/" go after the trim
    EXPECT_EQ(model_list_addresses("http://localhost/localhost"),
              (std::vector<std::string>{"http://localhost/localhost/v1/models", "http://localhost/localhost/models",
                                        "http://localhost/localhost/api/tags", "http://127.0.0.1/127.0.0.1/v1/models",
                                        "http://127.0.0.1/127.0.0.1/models", "http://127.0.0.1/127.0.0.1/api/tags"}));
}

}  // namespace
}  // namespace tessaloom
