/*
 * Pins how a SampleInfo is turned into JSON and read back, down to exact key order, number
 * spelling and error wording. The writing tests start from a filled record and compare the compact
 * text, while the reading tests start from a JSON body of required fields and add or swap single
 * keys. Several tests go through both directions, because absent, null and empty values are
 * treated differently on each side.
 */
#include "records/sample_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaloom {
namespace {

using records::DecodeStatus;

// Leaves perc_type and the other optional fields unset. It returns a fresh record by value, so a
// test can change its copy without affecting another test.
SampleInfo inspected_kick() {
    SampleInfo s;
    s.filepath = "/drums/Kick 01.wav";
    s.filename = "Kick 01.wav";
    s.category_heuristic = "Kick";
    // 0.2 has no exact binary form, so the expected texts show this float widened to double,
    // 0.20000000298023224. Values such as 45.0 and -0.5 are exact and print short.
    s.duration = 0.2f;
    s.sample_rate = 44100;
    s.channels = 2;
    s.bit_depth = 16;
    s.bpm = 120;
    s.note = "C1";
    s.brightness = 45.0f;
    s.peak_db = -0.5f;
    s.rms_db = -12.0f;
    s.rating = 0;
    return s;
}

// The 13 required fields of a record, as the page sends them.
const char* const minimal_body =
    R"({"filepath":"/a.wav","filename":"a.wav","category_heuristic":"Snare","duration":1.5,"sample_rate":48000,)"
    R"("channels":1,"bit_depth":24,"bpm":90,"note":"G#","brightness":3000,"peak_db":-1,"rms_db":-18.5,"rating":-2})";

// Inserts the new text just before the last character, so the body must be a non-empty object
// ending in its closing brace. The text may hold several pairs, and a key already in the body
// produces a duplicate, which one of the refusal cases relies on.
std::string with(std::string body, const std::string& key_and_value) {
    body.insert(body.size() - 1, "," + key_and_value);
    return body;
}

TEST(SampleInfoRecord, WritesPercTypeAsNullAndLeavesOtherOptionalsOut) {
    EXPECT_EQ(records::dump_compact(records::encode(inspected_kick())),
              R"({"filepath":"/drums/Kick 01.wav","filename":"Kick 01.wav","category_heuristic":"Kick",)"
              R"("perc_type":null,"duration":0.20000000298023224,"sample_rate":44100,"channels":2,"bit_depth":16,)"
              R"("bpm":120,"note":"C1","brightness":45.0,"peak_db":-0.5,"rms_db":-12.0,"rating":0})");
}

TEST(SampleInfoRecord, WritesEveryPresentFieldInOrder) {
    SampleInfo s = inspected_kick();
    s.perc_type = "Conga";
    s.pitch_hz = 2.4f;
    // Zero here and the empty folder_path below are present values. Both must appear in the
    // output, so the writer has to go by whether the optional is set, not by whether its value is
    // zero or empty.
    s.pad_index = 0;
    s.quadrant_index = 3;
    s.quadrant_code = "UR";
    s.quadrant_role = "Accent / Rim";
    s.tags = std::vector<std::string>{"punchy", "dark"};
    s.sample_type = "one_shot";
    s.folder_path = "";
    s.rating = -1;
    EXPECT_EQ(records::dump_compact(records::encode(s)),
              R"({"filepath":"/drums/Kick 01.wav","filename":"Kick 01.wav","category_heuristic":"Kick",)"
              R"("perc_type":"Conga","duration":0.20000000298023224,"sample_rate":44100,"channels":2,"bit_depth":16,)"
              R"("bpm":120,"note":"C1","pitch_hz":2.4000000953674316,"brightness":45.0,"peak_db":-0.5,"rms_db":-12.0,)"
              R"("rating":-1,"pad_index":0,"quadrant_index":3,"quadrant_code":"UR","quadrant_role":"Accent / Rim",)"
              R"("tags":["punchy","dark"],"sample_type":"one_shot","folder_path":""})");
}

TEST(SampleInfoRecord, ReadsTheRequiredFieldsAlone) {
    auto decoded = records::decode_json_text<SampleInfo>(minimal_body);
    // Stops the test on a failed decode, before the optional value is dereferenced.
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const SampleInfo& s = *decoded.value;
    EXPECT_EQ(s.category_heuristic, "Snare");
    EXPECT_EQ(s.duration, 1.5f);
    EXPECT_EQ(s.bit_depth, 24);
    EXPECT_EQ(s.brightness, 3000.0f);
    EXPECT_EQ(s.rating, -2);
    EXPECT_FALSE(s.perc_type.has_value());
    EXPECT_FALSE(s.pad_index.has_value());
    EXPECT_FALSE(s.tags.has_value());
}

// A null list reads as an unset optional and its key is then left out, while [] reads as a set but
// empty list and is written as [] again. Merging the two states would lose that difference.
TEST(SampleInfoRecord, NullAndEmptyTagsSurviveARoundTripDifferently) {
    auto null_tags = records::decode_json_text<SampleInfo>(with(minimal_body, R"("tags":null)"));
    ASSERT_TRUE(null_tags.ok()) << null_tags.message;
    EXPECT_FALSE(records::encode(*null_tags.value).contains("tags"));

    auto empty_tags = records::decode_json_text<SampleInfo>(with(minimal_body, R"("tags":[])"));
    ASSERT_TRUE(empty_tags.ok()) << empty_tags.message;
    const Json written = records::encode(*empty_tags.value);
    ASSERT_TRUE(written.contains("tags"));
    EXPECT_EQ(written["tags"], Json::array());
}

TEST(SampleInfoRecord, ExtraKeysAreDroppedAndNotWrittenAgain) {
    // The nested array and object under meta check that an unknown value is skipped whole,
    // whatever its depth.
    auto decoded = records::decode_json_text<SampleInfo>(
        with(minimal_body, R"("vibe":"Boom Bap","is_polished":true,"meta":{"a":[1,{"b":null}]})"));
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const Json written = records::encode(*decoded.value);
    EXPECT_FALSE(written.contains("vibe"));
    EXPECT_FALSE(written.contains("is_polished"));
    EXPECT_FALSE(written.contains("meta"));
}

TEST(SampleInfoRecord, Refusals) {
    struct Case {
        std::string body;
        std::string message_start;
    };
    // Each replace length is the exact size of the text it removes, for example 8 for "bpm":90, so
    // a change to the minimal body must be matched here. The first body lacks both note and
    // rating, and the earlier field is the one reported. The added bpm of 120.0 is refused as a
    // duplicate before its type matters, and 65536 is one past the largest 16-bit unsigned value.
    const Case cases[] = {
        {R"({"filepath":"/a.wav","filename":"a.wav","category_heuristic":"Snare","duration":1.5,"sample_rate":48000,)"
         R"("channels":1,"bit_depth":24,"bpm":90,"brightness":3000,"peak_db":-1,"rms_db":-18.5})",
         "missing field `note`"},
        {with(minimal_body, R"("bpm":120.0)"), "duplicate field `bpm`"},
        {std::string(minimal_body).replace(std::string(minimal_body).find("\"bpm\":90"), 8, "\"bpm\":120.0"),
         "bpm: invalid type: floating point `120.0`, expected u32"},
        {std::string(minimal_body).replace(std::string(minimal_body).find("\"bpm\":90"), 8, "\"bpm\":-1"),
         "bpm: invalid value: integer `-1`, expected u32"},
        {std::string(minimal_body).replace(std::string(minimal_body).find("\"channels\":1"), 12, "\"channels\":65536"),
         "channels: invalid value: integer `65536`, expected u16"},
        {std::string(minimal_body).replace(std::string(minimal_body).find("\"rating\":-2"), 11, "\"rating\":null"),
         "rating: invalid type: null, expected i32"},
        {with(minimal_body, R"("pad_index":-1)"), "pad_index: invalid value: integer `-1`, expected u64"},
        {with(minimal_body, R"("tags":"kick")"), "tags: invalid type: string \"kick\", expected a sequence"},
        {with(minimal_body, R"("tags":["a",1])"), "tags[1]: invalid type: integer `1`, expected a string"},
        {"\"/a.wav\"", "invalid type: string \"/a.wav\", expected struct SampleInfo"},
        {"12", "invalid type: integer `12`, expected struct SampleInfo"},
    };
    for (const Case& c : cases) {
        auto decoded = records::decode_json_text<SampleInfo>(c.body);
        EXPECT_EQ(decoded.status, DecodeStatus::shape_error) << c.body;
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means the message begins with the expected text. The column differs from body to body,
        // so only the fixed part of the position is checked below.
        EXPECT_EQ(decoded.message.rfind(c.message_start, 0), 0u) << decoded.message;
        EXPECT_NE(decoded.message.find(" at line 1 column "), std::string::npos) << decoded.message;
    }
}

TEST(SampleInfoRecord, WholeNumbersReadIntoFloatFieldsAndNullIntoOptionals) {
    auto decoded = records::decode_json_text<SampleInfo>(
        std::string(minimal_body).replace(std::string(minimal_body).find("\"duration\":1.5"), 14, "\"duration\":2"));
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->duration, 2.0f);
    // The field is a float, so a duration sent as 2 comes back out as 2.0.
    EXPECT_EQ(records::encode(*decoded.value)["duration"].dump(), "2.0");

    auto null_pad = records::decode_json_text<SampleInfo>(with(minimal_body, R"("pad_index":null,"perc_type":null)"));
    ASSERT_TRUE(null_pad.ok()) << null_pad.message;
    EXPECT_FALSE(null_pad.value->pad_index.has_value());
    EXPECT_FALSE(null_pad.value->perc_type.has_value());
}

// JSON has no spelling for NaN or infinity, so both are written as null. A required float does not
// accept null, which makes such a record writable but not readable. Brightness is null as well,
// but duration comes first and is the field named.
TEST(SampleInfoRecord, NonFiniteDurationIsWrittenNullAndRefusedOnTheWayBack) {
    SampleInfo s = inspected_kick();
    s.duration = std::nanf("");
    s.brightness = HUGE_VALF;
    const Json written = records::encode(s);
    EXPECT_TRUE(written["duration"].is_null());
    EXPECT_TRUE(written["brightness"].is_null());
    auto back = records::decode_json_text<SampleInfo>(records::dump_compact(written));
    EXPECT_EQ(back.status, DecodeStatus::shape_error);
    EXPECT_EQ(back.message.rfind("duration: invalid type: null, expected f32", 0), 0u) << back.message;
}

// A record may also be an array of its values in field order. Every one of the 22 places must be
// filled, with null standing for an unset optional, since position alone tells the fields apart.
TEST(SampleInfoRecord, PositionalForm) {
    const std::string twenty_two =
        R"(["/a.wav","a.wav","Kick",null,0.5,44100,2,16,120,"C",null,1000,-0.5,-12,0,4,1,"LR","Open / Sizzle",["x"],"one_shot",null])";
    auto decoded = records::decode_json_text<SampleInfo>(twenty_two);
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->pad_index, 4u);
    EXPECT_EQ(decoded.value->quadrant_code, "LR");
    EXPECT_FALSE(decoded.value->folder_path.has_value());

    // Cuts from the last comma, which removes the final null and the bracket, then closes the
    // array again. The dropped element is an optional one, yet the shorter array is still refused.
    const std::string twenty_one = twenty_two.substr(0, twenty_two.rfind(',')) + "]";
    auto short_form = records::decode_json_text<SampleInfo>(twenty_one);
    EXPECT_EQ(short_form.status, DecodeStatus::shape_error);
    EXPECT_EQ(short_form.message.rfind("invalid length 21, expected struct SampleInfo with 22 elements", 0), 0u)
        << short_form.message;

    // Takes off only the closing bracket and adds a 23rd element.
    const std::string twenty_three = twenty_two.substr(0, twenty_two.size() - 1) + ",null]";
    auto long_form = records::decode_json_text<SampleInfo>(twenty_three);
    EXPECT_EQ(long_form.status, DecodeStatus::shape_error);
    EXPECT_NE(long_form.message.find("struct SampleInfo with 22 elements"), std::string::npos) << long_form.message;
}

TEST(SampleInfoRecord, ListsOfRecordsRoundTripAndReportThePathOfABadElement) {
    // The second record has a set pad_index and an empty tag list, so the equality check covers
    // unset, set and empty optionals together.
    SampleInfo placed = inspected_kick();
    placed.pad_index = 1;
    placed.tags = std::vector<std::string>{};
    const std::vector<SampleInfo> kit{inspected_kick(), placed};
    auto back = records::decode_json_value<std::vector<SampleInfo>>(records::encode(kit));
    ASSERT_TRUE(back.ok()) << back.message;
    EXPECT_EQ(*back.value, kit);

    Json sent = records::encode(kit);
    sent[1].erase("filename");
    auto refused = records::decode_json_value<std::vector<SampleInfo>>(sent);
    // The whole message is compared here: decoding from a Json value instead of text gives no line
    // and column. The index counts from zero, so [1] is the second record.
    EXPECT_EQ(refused.message, "[1]: missing field `filename`");
}

}  // namespace
}  // namespace tessaloom
