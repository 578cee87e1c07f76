/*
 * Checks the destination catalog from two sides: directly through formats() and find_format(), and
 * over HTTP through the /api/kit-formats route of a test server. The direct test compares each row
 * field by field with the fixture rows. The route test looks at key order, the first and last
 * entries, and exact bytes of the raw reply. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "kit_formats/format_catalog.h"
#include "kit_formats/kit_formats_fixtures.h"
#include "server/app_state.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

TEST(FormatCatalog, HoldsTheSixteenDestinationsInOrder) {
    const std::vector<KitFormat> catalog = kit_formats::formats();
    const auto& expected = test::expected_formats();
    // Must be fatal: the loop indexes both lists by the same i and would read past the end of a
    // shorter catalog.
    ASSERT_EQ(catalog.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(catalog[i].id, expected[i].id);
        EXPECT_EQ(catalog[i].name, expected[i].name);
        EXPECT_EQ(catalog[i].group, expected[i].group);
        EXPECT_EQ(catalog[i].kind, expected[i].kind);
        EXPECT_EQ(catalog[i].delivery, expected[i].delivery);
        EXPECT_EQ(catalog[i].instructions, expected[i].instructions);
        EXPECT_EQ(catalog[i].reference, expected[i].reference);
        EXPECT_EQ(catalog[i].max_sample_seconds, expected[i].max_sample_seconds);
        // Every destination but the two MPC ones links to its manual.
        EXPECT_EQ(catalog[i].reference.empty(), i < 2);
    }
}

TEST(FormatCatalog, LookupIsExactAndCaseSensitive) {
    ASSERT_TRUE(kit_formats::find_format("op1"));
    EXPECT_EQ(kit_formats::find_format("op1")->max_sample_seconds, 12u);
    EXPECT_FALSE(kit_formats::find_format("OP1"));
    EXPECT_FALSE(kit_formats::find_format("op1 "));
    EXPECT_FALSE(kit_formats::find_format(""));
}

TEST(FormatCatalog, RouteListsEveryEntryWithItsEightKeys) {
    testing::TestServer server{AppState{}};
    const auto reply = testing::raw_request(
        server.port(), testing::make_request("GET", "/api/kit-formats", {{"Host", "127.0.0.1:8001"}}));
    ASSERT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    ASSERT_EQ(body.size(), 2u);
    // Sorted keys would put "formats" before "status", so this also proves that the reply keeps
    // insertion order.
    EXPECT_EQ(body.begin().key(), "status");
    EXPECT_EQ(body.at("status"), "success");
    const Json& formats = body.at("formats");
    ASSERT_EQ(formats.size(), 16u);
    EXPECT_EQ(formats.front().at("id"), "mpc");
    EXPECT_EQ(formats.back().at("id"), "beatmaker");
    const std::vector<std::string> keys = {"id",       "name",         "group",     "kind",
                                           "delivery", "instructions", "reference", "max_sample_seconds"};
    for (const Json& entry : formats) {
        // Collected in iteration order, so a missing, additional or reordered key makes the
        // comparison fail.
        std::vector<std::string> seen;
        for (auto it = entry.begin(); it != entry.end(); ++it) seen.push_back(it.key());
        EXPECT_EQ(seen, keys);
    }
    // The typographic apostrophe travels as UTF-8, and empty references as empty texts.
    EXPECT_NE(reply.body.find("engineering\xE2\x80\x99s Drum Utility"), std::string::npos);
    // Searched in the raw body instead of the parsed one, so spacing, escaping and key order count
    // too.
    EXPECT_NE(reply.body.find(R"("id":"mpc-sample","name":"MPC Sample","group":"Hardware","kind":"samples","delivery":"WAV sample-import package","instructions":"Copy the WAV files to your microSD sample folder. Load each sample onto a pad and save the kit on MPC Sample. This is not an .mpcsample project.","reference":"","max_sample_seconds":120})"),
              std::string::npos);
}

}  // namespace
}  // namespace tessaloom
