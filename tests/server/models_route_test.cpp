/*
 * Runs the model list route over real HTTP against a fake model server and checks the exact JSON
 * replies. Each test starts a server whose state holds an LlmClient, and post sends it a raw body,
 * so odd spacing, extra keys and wrong types reach the route as written. A failed lookup comes
 * back as status 200 with an error object, while a body with a missing or non-string base_url gets
 * 422.
 */
#include <gtest/gtest.h>

#include <memory>

#include "llm_client/llm_client.h"
#include "server/app_state.h"
#include "support/fake_llm_server.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

using namespace std::chrono_literals;
using testing::FakeLlmServer;

class ModelsRoute : public ::testing::Test {
protected:
    ModelsRoute() : server_(make_state()) {}

    // Static because the constructor calls it before server_ exists.
    static AppState make_state() {
        LlmClientSettings settings;
        settings.model_list_timeout = 2s;
        AppState state;
        state.llm = std::make_shared<LlmClient>(settings);
        return state;
    }

    testing::RawResponse post(const std::string& body) {
        return testing::raw_request(
            server_.port(), testing::make_request("POST", "/api/models",
                                                  {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                                  body));
    }

    testing::TestServer server_;
};

TEST_F(ModelsRoute, AnswersTheModelList) {
    FakeLlmServer fake;
    fake.serve_openai_models({"qwen2.5-7b-instruct", "gemma-3-12b"});
    // The address is sent with two spaces on either side and a trailing /v1/, and the unknown key
    // is let through.
    auto reply = post(R"({"base_url":"  )" + fake.base_url() + R"(/v1/  ","other":1})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"success","models":["qwen2.5-7b-instruct","gemma-3-12b"]})");
}

TEST_F(ModelsRoute, FailuresAreJsonWithStatus200) {
    // Without its blanks and slash nothing is left of this address, so it counts as empty.
    auto empty = post(R"({"base_url":" / "})");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, R"({"status":"error","message":"LLM URL cannot be empty"})");

    FakeLlmServer fake;  // 404 everywhere
    auto missing = post(R"({"base_url":")" + fake.base_url() + R"("})");
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.body, R"({"status":"error","message":"Endpoint http://localhost:)" +
                                std::to_string(fake.port()) + R"(/api/tags returned HTTP 404 Not Found"})");
}

TEST_F(ModelsRoute, ABodyWithoutTheAddressIsRefusedBeforeTheHandler) {
    EXPECT_EQ(post("{}").status, 422);
    EXPECT_EQ(post(R"({"base_url":5})").status, 422);
}

}  // namespace
}  // namespace tessaloom
