#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "support/fake_llm_server.h"

namespace tessaloom {
namespace {

using namespace std::chrono_literals;
using testing::FakeLlmServer;
using testing::FakeReply;

TEST(HttpClient, PostsJsonAndReadsTheReply) {
    FakeLlmServer fake;
    fake.serve_chat_content("hello");
    HttpClient client;
    // Large enough that curl would otherwise ask for "100 Continue" first.
    std::string body = R"({"model":"m","prompt":")" + std::string(200'000, 'x') + R"("})";
    auto reply = client.post_json(fake.base_url() + "/v1/chat/completions", body);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().status, 200);
    EXPECT_EQ(reply.value().body, FakeLlmServer::chat_completion_body("hello"));

    auto log = fake.requests_to("POST", "/v1/chat/completions");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].body, body);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].header("Expect"), "");
    EXPECT_EQ(log[0].header("Authorization"), "");
}

TEST(HttpClient, AnErrorStatusIsAReplyNotAFailure) {
    FakeLlmServer fake;
    fake.set_reply("GET", "/x", FakeReply::text(500, "boom"));
    auto reply = HttpClient().get(fake.base_url() + "/x");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().status, 500);
    EXPECT_EQ(reply.value().body, "boom");
}

TEST(HttpClient, OnlyHttpAndHttpsAreFollowedOrSent) {
    FakeLlmServer fake;
    fake.set_reply("GET", "/list", FakeReply::json(200, R"({"data":[]})"));
    struct Case {
        std::string location;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"/list", true},
        {fake.base_url() + "/list", true},
        {"file:///etc/hostname", false},
        {"ftp://127.0.0.1:" + std::to_string(fake.port()) + "/list", false},
        {"gopher://127.0.0.1:" + std::to_string(fake.port()) + "/", false},
        {"dict://127.0.0.1:" + std::to_string(fake.port()) + "/", false},
    };
    HttpClient client;
    for (const auto& c : cases) {
        fake.set_reply("GET", "/jump", FakeReply::redirect(c.location));
        auto reply = client.get(fake.base_url() + "/jump");
        EXPECT_EQ(reply.ok(), c.followed) << c.location;
        if (reply.ok()) {
            EXPECT_EQ(reply.value().body, R"({"data":[]})");
        }
    }
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "scp://127.0.0.1/x"}) {
        auto reply = client.get(url);
        EXPECT_FALSE(reply.ok()) << url;
    }
}

TEST(HttpClient, RepliesOverTheCapFail) {
    FakeLlmServer fake;
    fake.set_reply("GET", "/exact", FakeReply::text(200, std::string(1024, 'a')));
    fake.set_reply("GET", "/over", FakeReply::text(200, std::string(1025, 'a')));
    HttpClientSettings settings;
    settings.max_reply_bytes = 1024;
    HttpClient client(settings);
    auto exact = client.get(fake.base_url() + "/exact");
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact.value().body.size(), 1024u);
    auto over = client.get(fake.base_url() + "/over");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "Reply from " + fake.base_url() + "/over is larger than 1024 bytes");
}

TEST(HttpClient, PerCallTimeOutCutsAHangWhileOtherCallsGoOn) {
    FakeLlmServer fake;
    fake.set_reply("GET", "/hang", FakeReply::hanging());
    fake.set_reply("GET", "/quick", FakeReply::text(200, "ok"));
    HttpClient client;  // 300 s by default; the call names its own limit
    std::thread hanging([&] {
        auto reply = client.get(fake.base_url() + "/hang", 300ms);
        ASSERT_FALSE(reply.ok());
        EXPECT_NE(reply.error().find("timed out"), std::string::npos) << reply.error();
    });
    auto quick = client.get(fake.base_url() + "/quick");
    EXPECT_TRUE(quick.ok());
    hanging.join();
}

TEST(HttpClient, RedactAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:pass@127.0.0.1:1234/v1", "http://127.0.0.1:1234/v1"},
        {"https://token@host/x", "https://host/x"},
        {"user:pass@localhost:11434", "localhost:11434"},
        {"http://user:pa/ss@host/v1", "http://host/v1"},
        {"http://a@b@host/", "http://host/"},
        {"http://localhost:1234/v1", "http://localhost:1234/v1"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(redact_address(input), expected) << input;
}

TEST(HttpClient, StatusTexts) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
    EXPECT_EQ(http_status_text(429), "429 Too Many Requests");
    EXPECT_EQ(http_status_text(599), "599");
}

}  // namespace
}  // namespace tessaloom
