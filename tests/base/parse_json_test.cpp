// The engine's document parser gives exactly what the library's own parser gives: the same
// values, the same key order, the same refusals.
#include <gtest/gtest.h>

#include <string>

#include "base/json_parse.h"

namespace tessaloom {
namespace {

TEST(ParseJson, SameAsTheLibraryParser) {
    const std::string texts[] = {
        R"({"b":1,"a":{"z":[1,2,{"y":null}],"x":true},"c":"t\u00e9xt\n"})",
        R"({"k":1,"j":2,"k":3})",                          // the last value wins, in the first place
        R"({"o":{"k":{"a":1},"k":[2]}})",
        R"([1,-2,18446744073709551615,-9223372036854775808,1.5e300,0.1,1E-7,"",[],{}])",
        R"(  {"nested":[[[[[[[["deep"]]]]]]]]}  )",
        "\"just a string\"", "42", "null", "[]", "{}",
        "",                                                  // refusals from here on
        "{",
        R"({"a":1,})",
        R"({"a":1} trailing)",
        R"([1,2,])",
        R"({'a':1})",
        R"({"a":01})",
        R"({"a":"\ud800"})",
        "{\"a\":\"\x01\"}",
        "{} // comment",
    };
    for (const std::string& text : texts) {
        const Json expected = Json::parse(text, nullptr, false);
        const Json parsed = parse_json(text);
        EXPECT_EQ(parsed.is_discarded(), expected.is_discarded()) << text;
        if (!expected.is_discarded()) {
            EXPECT_EQ(parsed, expected) << text;
            EXPECT_EQ(parsed.dump(), expected.dump()) << text;  // key order as well
        }
    }
}

TEST(ParseJson, LargeObjectsKeepEveryMemberInOrder) {
    Json document = Json::object();
    for (int i = 0; i < 2000; ++i) {
        Json layer = {{"sampleName", "Hit " + std::to_string(i)}, {"volume", i * 0.5}, {"active", i % 2 == 0}};
        document["layer " + std::to_string(1999 - i)] = {{"layers", Json::array({layer, layer})}, {"index", i}};
    }
    const std::string text = document.dump();
    const Json parsed = parse_json(text);
    EXPECT_EQ(parsed.dump(), text);
    EXPECT_EQ(parsed.begin().key(), "layer 1999");
}

}  // namespace
}  // namespace tessaloom
