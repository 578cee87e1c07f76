// Reading the JSON out of a model's text: what local models actually send around their answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "llm_client/llm_client.h"

namespace tessaloom {
namespace {

TEST(ExtractJson, ReadsTheAnswerOutOfWhatModelsWrapAroundIt) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;  // compact JSON
    };
    const std::vector<Case> cases = {
        {"plain", R"({"kit_name":"Dust Bowl","selected_ids":[1,2]})", R"({"kit_name":"Dust Bowl","selected_ids":[1,2]})"},
        {"prose before", "Here is your kit:\n {\"a\":1}  \n", R"({"a":1})"},
        {"an array first", "ids: [3, {\"a\": 1}]", R"([3,{"a":1}])"},
        {"a closed think block is dropped", "<think>maybe {\"a\":0}</think>{\"a\":1}", R"({"a":1})"},
        {"an open think block stays", "<think>{\"a\":1}", R"({"a":1})"},
        {"think, then a json fence with a trailing comma",
         "<think>\nThe user wants dusty drums, so...\n</think>\n```json\n{\n  \"kit_name\": \"Dusty Loop\",\n  "
         "\"selected_ids\": [1, 2],\n}\n```\nEnjoy!",
         R"({"kit_name":"Dusty Loop","selected_ids":[1,2]})"},
        {"a trailing comma in a list", "{\"ids\": [\n1,\n2,\n]\n}", R"({"ids":[1,2]})"},
        {"a fence without a tag line", "```{\"a\":1}```", R"({"a":1})"},
        {"the last brace missing", "{\"kit_name\": \"Night Shift\", \"selected_ids\": [0, 1]",
         R"({"kit_name":"Night Shift","selected_ids":[0,1]})"},
        {"two braces missing", "{\"a\": {\"b\": [1]", R"({"a":{"b":[1]}})"},
    };
    for (const auto& c : cases) {
        auto value = LlmClient::extract_json(c.text);
        ASSERT_TRUE(value.ok()) << c.name << ": " << value.error();
        EXPECT_EQ(value.value().dump(), c.expected) << c.name;
    }
}

TEST(ExtractJson, Failures) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string answer = R"({"kit_name":"Dusty","selected_ids":[0,1,2]})";
    const std::vector<Case> cases = {
        {"no JSON at all", "I cannot help with that.", "No JSON object or array found in output"},
        {"empty", "", "No JSON object or array found in output"},
        {"the JSON only inside a closed think block", "<think>{\"a\":1}</think>no answer",
         "No JSON object or array found in output"},
        {"prose after the object", answer + "\nHope this kit works for you!",
         "Failed to parse JSON from LLM: " + answer + "\nHope this kit works for you!"},
        // The excerpt is taken after the think block and the fence are cut away.
        {"unreadable inside a fence", "<think>x</think>```json\n{\"a\": nope}\n```",
         "Failed to parse JSON from LLM: {\"a\": nope}\n"},
    };
    for (const auto& c : cases) {
        auto value = LlmClient::extract_json(c.text);
        ASSERT_FALSE(value.ok()) << c.name;
        EXPECT_EQ(value.error(), c.expected) << c.name;
    }
}

TEST(ExtractJson, TheFailureQuotesAtMost120BytesOfValidText) {
    const std::string prefix = "Failed to parse JSON from LLM: ";
    const std::string long_text = "{\"a\": oops " + std::string(200, 'x');
    auto value = LlmClient::extract_json(long_text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), prefix + long_text.substr(0, 120));

    // Byte 120 falls inside a three-byte character: the excerpt stops before it.
    const std::string wide = "{\"a\": " + std::string(112, 'y') + "\xE2\x80\x94 tail";
    ASSERT_EQ(wide.size(), 118u + 3u + 5u);
    auto cut = LlmClient::extract_json(wide);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), prefix + wide.substr(0, 118));
    EXPECT_TRUE(unicode::is_valid_utf8(cut.error()));
}

}  // namespace
}  // namespace tessaloom
