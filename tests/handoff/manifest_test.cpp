/*
 * Pins down the text form of a handoff manifest and the rules around it. One check writes records,
 * compares them with a literal text, reads that text back and writes it again, so writer and
 * reader have to agree. The others are tables of inputs and expected answers for reading, for
 * naming a file from its path and for listing pending records. A shared helper builds the records,
 * so a test states just the fields it cares about.
 */
#include "handoff/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaloom::handoff {
namespace {

// Leaves payload_type, author, kit_name, vibe and files alone, so their defaults reach the output:
// the second record below shows "sample_batch", three nulls and an empty list. The fixed timestamp
// keeps the expected text constant.
HandoffPayload record(std::string id, std::string target, std::string status = "pending") {
    HandoffPayload payload;
    payload.id = std::move(id);
    payload.timestamp = 1700000000;
    payload.source_suite = "Brightwell Enhancer";
    payload.target_suite = std::move(target);
    payload.title = "Batch";
    payload.status = std::move(status);
    return payload;
}

TEST(HandoffManifestText, PrettyFormWithNullsRawUtf8AndNoFinalNewline) {
    EXPECT_EQ(manifest_text({}), "[]");

    HandoffPayload full = record("handoff-1", "Tessaloom");
    full.title = "Caf\u00e9 \u2014 Kit";
    full.author = "Ana";
    full.files.push_back({"/a/kick.wav", "kick.wav", std::nullopt, "Kick", 0});
    const std::string expected = R"([
  {
    "id": "handoff-1",
    "timestamp": 1700000000,
    "source_suite": "Brightwell Enhancer",
    "target_suite": "Tessaloom",
    "payload_type": "sample_batch",
    "title": "Café — Kit",
    "author": "Ana",
    "kit_name": null,
    "vibe": null,
    "files": [
      {
        "filepath": "/a/kick.wav",
        "filename": "kick.wav",
        "instrument": null,
        "category": "Kick",
        "pad_index": 0
      }
    ],
    "status": "pending"
  },
  {
    "id": "handoff-2",
    "timestamp": 1700000000,
    "source_suite": "Brightwell Enhancer",
    "target_suite": "any",
    "payload_type": "sample_batch",
    "title": "Batch",
    "author": null,
    "kit_name": null,
    "vibe": null,
    "files": [],
    "status": "pending"
  }
])";
    const std::vector<HandoffPayload> list{full, record("handoff-2", "any")};
    EXPECT_EQ(manifest_text(list), expected);

    const auto read_back = parse_manifest(expected);
    ASSERT_TRUE(read_back);
    // Comparing text and not structs also catches a change of key order or indentation.
    EXPECT_EQ(manifest_text(*read_back), expected);
}

TEST(HandoffManifestText, ReadingIsStrictAboutRecordsAndLenientAboutLayout) {
    const std::string minimal = R"({"source_suite":"a","target_suite":"b","title":"t"})";
    struct Case {
        std::string text;
        bool reads;
    };
    // One bad record spoils the whole list: the record without a title follows a valid one, and
    // nothing is read. Unknown keys such as "extra" are passed over. A null is accepted for author
    // but not for status.
    const std::vector<Case> cases = {
        {"[]", true},
        {" \n[ " + minimal + " ]\n\t ", true},
        {"[" + minimal + "," + R"({"source_suite":"a","target_suite":"b","title":"t","author":null,"extra":[1]})" + "]",
         true},
        {"", false},
        {"   ", false},
        {"[" + minimal + "] x", false},
        {"[" + minimal + "][]", false},
        {"{}", false},
        {"[" + minimal + "," + R"({"source_suite":"a","target_suite":"b"})" + "]", false},  // no title
        {R"([{"source_suite":"a","target_suite":"b","title":"t","timestamp":-1}])", false},
        {R"([{"source_suite":"a","target_suite":"b","title":"t","files":[{"filename":"x"}]}])", false},
        {R"([{"source_suite":"a","target_suite":"b","title":"t","status":null}])", false},
        {"[\n  {\n    \"id\": \"handoff-1\",\n    \"times", false},  // a sibling caught mid-write
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_manifest(c.text).has_value(), c.reads) << c.text;
    }
    const auto defaults = parse_manifest("[" + minimal + "]");
    ASSERT_TRUE(defaults);
    const HandoffPayload& only = defaults->front();
    EXPECT_EQ(only.id, "");
    EXPECT_EQ(only.timestamp, 0u);
    EXPECT_EQ(only.payload_type, "sample_batch");
    EXPECT_EQ(only.status, "pending");
    EXPECT_FALSE(only.author);
    EXPECT_TRUE(only.files.empty());
}

TEST(HandoffManifestText, FileNamesFilledFromThePath) {
    // Trailing separators and "." parts are dropped, so "/a/b/./" gives "b". A path that ends in
    // ".." or is the root alone has no name and falls back to "sample.wav"; a ".." earlier on does
    // not matter.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/kick.wav", "kick.wav"},  {"/a/b/kick.wav/", "kick.wav"}, {"/a/b/./", "b"},
        {"snare.wav", "snare.wav"},     {"", "sample.wav"},             {"/", "sample.wav"},
        {"/a/b/..", "sample.wav"},      {"a/../c.wav", "c.wav"},        {"/x/Caf\u00e9 1.wav", "Caf\u00e9 1.wav"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_for(path), name) << path;
}

TEST(HandoffManifestText, PendingFilter) {
    struct Case {
        std::string record_target;
        std::string status;
        std::string target;
        bool listed;
    };
    // Both a shorter name ("loop") and a longer one ("loop_lab_pro") match "Loop Lab", while "lab
    // loop" does not, so word order counts. "tessaloom_studio" and "My Tessaloom Copy" match
    // through the shared part, though neither contains the other. Status and the record's "any"
    // are compared with their case: "Pending" and "ANY" fail.
    const std::vector<Case> cases = {
        {"loop-lab", "pending", "Loop Lab", true},
        {"LOOP LAB", "pending", "Loop Lab", true},
        {"loop_lab_pro", "pending", "Loop Lab", true},
        {"loop", "pending", "Loop Lab", true},
        {"lab loop", "pending", "Loop Lab", false},
        {"any", "pending", "Loop Lab", true},
        {"Quarryline", "pending", "any", true},
        {"Quarryline", "pending", "", true},
        {"", "pending", "Loop Lab", true},
        {"loop-lab", "accepted", "Loop Lab", false},
        {"loop-lab", "dismissed", "", false},
        {"any", "Pending", "any", false},
        {"Tessaloom", "pending", "Tessaloom", true},
        {"tessaloom_studio", "pending", "My Tessaloom Copy", true},
        {"Brightwell-Enhancer v2", "pending", "the brightwell enhancer", true},
        {"Quarryline Builder", "pending", "Tessaloom", false},
        {"ANY", "pending", "Tessaloom", false},
        {"\u00c9tude", "pending", "\u00e9tude", true},
    };
    for (const auto& c : cases) {
        const HandoffPayload payload = record("h", c.record_target, c.status);
        EXPECT_EQ(listed_as_pending(payload, c.target, normalise_suite_name(c.target)), c.listed)
            << c.record_target << " / " << c.status << " / " << c.target;
    }
}

}  // namespace
}  // namespace tessaloom::handoff
