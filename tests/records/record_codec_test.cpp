/*
 * Checks how records described by a fields() list are read from JSON text, parsed JSON values and
 * query strings, and how they are written back. The sample structs declare their fields as
 * required, optional or defaulted, and the tests decode into them and compare values or exact
 * error messages. Text input reports a line and column, while parsed values and queries have no
 * position to report. The write tests encode structs to Json and, for round trips, feed the text
 * through the reader again.
 */
#include "records/record_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using records::DecodeStatus;

// Smallest sample record, decoded alone and as a list element inside Kit. The order in fields() is
// also the order of the positional array form, so [3, null] means level 3 and no label.
struct Layer {
    std::uint8_t level = 0;
    std::optional<std::string> label;

    static auto fields() {
        return records::record<Layer>("Layer", records::field("level", &Layer::level),
                                      records::optional_field("label", &Layer::label));
    }
};

// Mixes the field kinds: required, optional, defaulted with and without a given value, and
// optional but left out of the output when absent.
struct Kit {
    std::string name;
    std::vector<Layer> layers;
    std::optional<std::vector<Layer>> spare;
    std::uint32_t count = 0;
    std::string mode;
    bool active = false;
    std::optional<Json> extra;
    std::map<std::string, std::int32_t> weights;
    std::optional<std::string> hidden_note;

    static auto fields() {
        // The declared defaults differ on purpose from the member initialisers: a missing count
        // reads as 7 although the member starts at 0, and a missing active reads as true although
        // it starts false. A default that was not applied would therefore be noticed.
        return records::record<Kit>(
            "Kit", records::field("name", &Kit::name).alias("title"), records::field("layers", &Kit::layers),
            records::optional_field("spare", &Kit::spare), records::default_field("count", &Kit::count, 7),
            records::default_field("mode", &Kit::mode, "fast"), records::default_field("active", &Kit::active, true),
            records::optional_field("extra", &Kit::extra), records::default_field("weights", &Kit::weights),
            records::optional_field("hidden_note", &Kit::hidden_note).skip_if_absent());
    }
};

// One field for each numeric width, named after its type so that error messages can be checked by
// prefix. All are defaulted, so a body may hold just the one under test. RoundTrip initialises
// this struct by position, so the member order matters there.
struct Numbers {
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::int8_t i8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;

    static auto fields() {
        using S = Numbers;
        return records::record<S>("Numbers", records::default_field("u8", &S::u8),
                                  records::default_field("u16", &S::u16), records::default_field("u32", &S::u32),
                                  records::default_field("u64", &S::u64), records::default_field("i8", &S::i8),
                                  records::default_field("i16", &S::i16), records::default_field("i32", &S::i32),
                                  records::default_field("i64", &S::i64), records::default_field("f32", &S::f32),
                                  records::default_field("f64", &S::f64));
    }
};

// Target for query strings, where values arrive as text and have to be converted to the type of
// the field.
struct PollQuery {
    std::string kind;
    std::optional<std::uint64_t> since;
    std::optional<std::string> note;
    bool loud = false;
    float gain = 1.0f;

    static auto fields() {
        using S = PollQuery;
        return records::record<S>("PollQuery", records::field("kind", &S::kind),
                                  records::optional_field("since", &S::since), records::optional_field("note", &S::note),
                                  records::default_field("loud", &S::loud), records::default_field("gain", &S::gain, 1.0f));
    }
};

// Decodes a Kit that must be refused and returns the message for comparison. It uses EXPECT
// because gtest's ASSERT macros return without a value and can't be used in a function that
// returns a string.
std::string shape_error_of(std::string_view body) {
    auto decoded = records::decode_json_text<Kit>(body);
    EXPECT_EQ(decoded.status, DecodeStatus::shape_error) << body;
    return decoded.message;
}

TEST(RecordCodecRead, ObjectWithDefaultsAndOptionals) {
    auto decoded = records::decode_json_text<Kit>(R"({"name":"Boom","layers":[{"level":3,"label":"a"},{"level":4}]})");
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const Kit& kit = *decoded.value;
    EXPECT_EQ(kit.name, "Boom");
    // The size is asserted before indexing, so a short list stops the test instead of reading past
    // the end.
    ASSERT_EQ(kit.layers.size(), 2u);
    EXPECT_EQ(kit.layers[0].label, "a");
    EXPECT_FALSE(kit.layers[1].label.has_value());
    EXPECT_FALSE(kit.spare.has_value());
    EXPECT_EQ(kit.count, 7u);
    EXPECT_EQ(kit.mode, "fast");
    EXPECT_TRUE(kit.active);
    EXPECT_FALSE(kit.extra.has_value());
    EXPECT_TRUE(kit.weights.empty());
}

TEST(RecordCodecRead, DuplicateFieldsAreRefusedAliasesIncluded) {
    // The position is the closing quote of the repeated key: the second "name" occupies columns 13
    // to 18. The next case shows that a clash between alias and name is reported under the
    // declared name, whichever came first.
    EXPECT_EQ(shape_error_of(R"({"name":"a","name":"b","layers":[]})"), "duplicate field `name` at line 1 column 18");
    EXPECT_EQ(shape_error_of(R"({"title":"a","layers":[],"name":"b"})"), "duplicate field `name` at line 1 column 31");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[{"level":1,"level":2}]})"),
              "layers[0]: duplicate field `level` at line 1 column 40");
    // Keys the record does not define may repeat.
    EXPECT_TRUE(records::decode_json_text<Kit>(R"({"x":1,"name":"a","x":[2],"layers":[]})").ok());
    // The alias alone is accepted.
    auto by_alias = records::decode_json_text<Kit>(R"({"title":"t","layers":[]})");
    ASSERT_TRUE(by_alias.ok());
    EXPECT_EQ(by_alias.value->name, "t");
}

TEST(RecordCodecRead, FirstMissingRequiredFieldInDeclarationOrder) {
    // A field is known to be missing only once the object ends, so the position is its closing
    // brace. With both name and layers absent, name is reported because it is declared first.
    EXPECT_EQ(shape_error_of("{}"), "missing field `name` at line 1 column 2");
    EXPECT_EQ(shape_error_of(R"({"layers":[]})"), "missing field `name` at line 1 column 13");
    EXPECT_EQ(shape_error_of("{\n  \"name\": \"a\"\n}"), "missing field `layers` at line 3 column 1");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[{"label":"x"}]})"),
              "layers[0]: missing field `level` at line 1 column 35");
}

TEST(RecordCodecRead, IntegerWidthAndSign) {
    struct Case {
        const char* field;
        const char* value;
        bool accepted;
    };
    // The limits of each width are paired with the first value beyond them. A fraction or exponent
    // makes a number floating point, so 120.0 and 1e2 are refused for integers even though they
    // are whole. "-0" is refused too, because the parser keeps it as a float. Float fields take
    // integers, including 18446744073709551616, which is one more than u64 can hold.
    const Case cases[] = {
        {"u8", "255", true},
        {"u8", "256", false},
        {"u8", "-1", false},
        {"u8", "1.0", false},
        {"u16", "65535", true},
        {"u16", "65536", false},
        {"u32", "4294967295", true},
        {"u32", "4294967296", false},
        {"u32", "120.0", false},
        {"u32", "1e2", false},
        {"u32", "-0", false},
        {"u32", "\"5\"", false},
        {"u64", "18446744073709551615", true},
        {"u64", "18446744073709551616", false},
        {"i8", "-128", true},
        {"i8", "-129", false},
        {"i8", "127", true},
        {"i8", "128", false},
        {"i16", "-32768", true},
        {"i16", "32768", false},
        {"i32", "-2147483648", true},
        {"i32", "2147483648", false},
        {"i64", "-9223372036854775808", true},
        {"i64", "9223372036854775807", true},
        {"i64", "9223372036854775808", false},
        {"i64", "-9223372036854775809", false},
        {"f32", "2", true},
        {"f32", "-3", true},
        {"f32", "1.5e3", true},
        {"f32", "18446744073709551616", true},
        {"f32", "true", false},
        {"f64", "-0.25", true},
        {"f64", "null", false},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(R"({")") + c.field + R"(":)" + c.value + "}";
        auto decoded = records::decode_json_text<Numbers>(body);
        EXPECT_EQ(decoded.ok(), c.accepted) << body << " -> " << decoded.message;
        if (!c.accepted) {
            EXPECT_EQ(decoded.status, DecodeStatus::shape_error) << body;
            // rfind with position 0 is a prefix test. Stopping after "invalid " lets it match both
            // "invalid type" and "invalid value".
            EXPECT_EQ(decoded.message.rfind(std::string(c.field) + ": invalid ", 0), 0u) << decoded.message;
        }
    }
}

TEST(RecordCodecRead, RefusalsNameWhatWasExpectedAndWhere) {
    auto fraction = records::decode_json_text<Numbers>(R"({"u32": 120.5})");
    EXPECT_EQ(fraction.message, "u32: invalid type: floating point `120.5`, expected u32 at line 1 column 13");
    auto whole = records::decode_json_text<Numbers>(R"({"u32": 120.0})");
    EXPECT_EQ(whole.message, "u32: invalid type: floating point `120.0`, expected u32 at line 1 column 13");
    auto negative = records::decode_json_text<Numbers>(R"({"u32":-1})");
    EXPECT_EQ(negative.message, "u32: invalid value: integer `-1`, expected u32 at line 1 column 9");
    auto wide = records::decode_json_text<Numbers>(R"({"u8":300})");
    EXPECT_EQ(wide.message, "u8: invalid value: integer `300`, expected u8 at line 1 column 9");
    EXPECT_EQ(shape_error_of(R"({"name":5,"layers":[]})"),
              "name: invalid type: integer `5`, expected a string at line 1 column 9");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":{}})"),
              "layers: invalid type: map, expected a sequence at line 1 column 23");
}

TEST(RecordCodecRead, FloatFieldsNarrowToTheNearestFloat) {
    auto decoded = records::decode_json_text<Numbers>(R"({"f32":0.2,"f64":0.2})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value->f32, 0.2f);
    EXPECT_EQ(decoded.value->f64, 0.2);
    // 1e300 fits a double but not a float, and narrowing gives infinity instead of a refusal. A
    // number too large even for a double, such as 1e999, is refused earlier as a syntax error.
    auto huge = records::decode_json_text<Numbers>(R"({"f32":1e300})");
    ASSERT_TRUE(huge.ok());
    EXPECT_TRUE(std::isinf(huge.value->f32));
}

// Defaults apply to missing keys, not to null: leaving out count gives 7, but "count":null is
// refused just as it is for the required name.
TEST(RecordCodecRead, NullMeansAbsentOnlyForOptionalFields) {
    auto optional_null = records::decode_json_text<Kit>(R"({"name":"a","layers":[{"level":1,"label":null}],"spare":null,"extra":null})");
    ASSERT_TRUE(optional_null.ok()) << optional_null.message;
    EXPECT_FALSE(optional_null.value->layers[0].label.has_value());
    EXPECT_FALSE(optional_null.value->spare.has_value());
    EXPECT_FALSE(optional_null.value->extra.has_value());

    EXPECT_EQ(shape_error_of(R"({"name":null,"layers":[]})"),
              "name: invalid type: null, expected a string at line 1 column 12");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[],"count":null})"),
              "count: invalid type: null, expected u32 at line 1 column 36");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[],"mode":null})"),
              "mode: invalid type: null, expected a string at line 1 column 35");
}

// The untyped value keeps its own key order, z before a, and its number kinds.
TEST(RecordCodecRead, AnyJsonFieldKeepsTheValue) {
    auto decoded = records::decode_json_text<Kit>(R"({"name":"a","layers":[],"extra":{"z":1,"a":[true,1.5,-2]}})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(records::dump_compact(*decoded.value->extra), R"({"z":1,"a":[true,1.5,-2]})");
}

// An array fills the fields in declaration order and needs an element for each one. Defaults and
// optionals don't shorten it, so [3] is refused although label is optional.
TEST(RecordCodecRead, PositionalArrayForm) {
    auto decoded = records::decode_json_text<Layer>(R"([3, null])");
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->level, 3);
    EXPECT_FALSE(decoded.value->label.has_value());

    // Nine elements for Kit's nine fields, with null standing for the absent optionals,
    // hidden_note included. The two layers show that array and object forms can be mixed in one
    // list.
    auto nested = records::decode_json_text<Kit>(R"(["n", [[1,"x"],{"level":2}], null, 1, "m", false, null, {}, null])");
    ASSERT_TRUE(nested.ok()) << nested.message;
    EXPECT_EQ(nested.value->layers[0].label, "x");
    EXPECT_EQ(nested.value->layers[1].level, 2);
    EXPECT_FALSE(nested.value->active);

    struct Case {
        const char* body;
        const char* message;
    };
    // A wrong length is reported at the closing bracket. An element that fails is named by its
    // index, [0], because the positional form has no key to quote.
    const Case refused[] = {
        {"[3]", "invalid length 1, expected struct Layer with 2 elements at line 1 column 3"},
        {"[3,null,1]", "invalid length 3, expected struct Layer with 2 elements at line 1 column 10"},
        {"[]", "invalid length 0, expected struct Layer with 2 elements at line 1 column 2"},
        {"\"3\"", "invalid type: string \"3\", expected struct Layer at line 1 column 3"},
        {"7", "invalid type: integer `7`, expected struct Layer at line 1 column 1"},
        {"null", "invalid type: null, expected struct Layer at line 1 column 4"},
        {"[300,null]", "[0]: invalid value: integer `300`, expected u8 at line 1 column 4"},
    };
    for (const Case& c : refused) {
        auto result = records::decode_json_text<Layer>(c.body);
        EXPECT_EQ(result.status, DecodeStatus::shape_error) << c.body;
        EXPECT_EQ(result.message, c.message) << c.body;
    }
}

TEST(RecordCodecRead, UnknownKeysAreSkippedAtEveryLevel) {
    const char* body = R"({"junk":{"deep":[1,{"x":null}]},"name":"a","more":[[],{}],
        "layers":[{"level":1,"vibe":"Boom Bap","is_polished":true,"nested":{"a":{"b":[1.5]}}}],
        "spare":[{"level":2,"zzz":[null]}],"last":"x"})";
    auto decoded = records::decode_json_text<Kit>(body);
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->layers[0].level, 1);
    EXPECT_EQ((*decoded.value->spare)[0].level, 2);
    // Skipped keys are not kept anywhere, so encoding the decoded record drops them.
    const std::string written = records::dump_compact(records::encode(*decoded.value));
    EXPECT_EQ(written.find("vibe"), std::string::npos);
    EXPECT_EQ(written.find("junk"), std::string::npos);
}

// List elements add an index to the path and map entries add their key, as in weights.snare. Being
// optional adds nothing: spare gives spare[1].level just as a plain list would.
TEST(RecordCodecRead, ErrorPathsThroughNestedListsAndMaps) {
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[{"level":1},{"level":2},{"level":300}]})"),
              "layers[2].level: invalid value: integer `300`, expected u8 at line 1 column 58");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[],"spare":[{"level":1},{"level":2.5}]})"),
              "spare[1].level: invalid type: floating point `2.5`, expected u8 at line 1 column 57");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[],"weights":{"kick":1,"snare":"x"}})"),
              "weights.snare: invalid type: string \"x\", expected i32 at line 1 column 55");
    EXPECT_EQ(shape_error_of(R"({"name":"a","layers":[7]})"),
              "layers[0]: invalid type: integer `7`, expected struct Layer at line 1 column 23");
    // The path names the key as it was written.
    EXPECT_EQ(shape_error_of(R"({"title":1,"layers":[]})"),
              "title: invalid type: integer `1`, expected a string at line 1 column 10");
}

TEST(RecordCodecRead, SyntaxErrorsAreToldApartFromShapeErrors) {
    struct Case {
        std::string body;
        std::string message;
    };
    // The column counts the characters read on the current line, so empty input ends at column 0
    // and three spaces at column 3. Several bodies, such as "[1,2", would not fit Kit either, and
    // the syntax error is still the one reported. Invalid UTF-8 inside a string is refused here,
    // whereas the writer replaces it.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {R"({"name":"a","layers":[]} x)", "trailing characters at line 1 column 26"},
        {R"({"name":"a",})", "trailing comma at line 1 column 13"},
        {R"({"name":"a")", "EOF while parsing an object at line 1 column 11"},
        {R"({"name" "a"})", "expected `:` at line 1 column 9"},
        {R"({name:1})", "key must be a string at line 1 column 2"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"[1e999]", "number out of range at line 1 column 6"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"{\n\"a\":\n}", "expected value at line 3 column 1"},
    };
    for (const Case& c : cases) {
        auto decoded = records::decode_json_text<Kit>(c.body);
        EXPECT_EQ(decoded.status, DecodeStatus::syntax_error) << c.body;
        EXPECT_EQ(decoded.message, c.message) << c.body;
    }
    // A syntax error anywhere wins over a shape error earlier in the text.
    EXPECT_EQ(records::decode_json_text<Kit>(R"({"name":5,"layers":[}])").status, DecodeStatus::syntax_error);
}

// Input nested 100000 deep has to end in an error, since a parser that recursed without a limit
// could exhaust the stack. The second check keeps the limit from becoming too tight: 100 levels
// must still parse.
TEST(RecordCodecRead, DeepNestingIsRefusedNotCrashing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto decoded = records::parse_any_json(deep);
    EXPECT_EQ(decoded.status, DecodeStatus::syntax_error);
    EXPECT_NE(decoded.message.find("recursion limit exceeded"), std::string::npos);
    EXPECT_TRUE(records::parse_any_json(std::string(100, '[') + std::string(100, ']')).ok());
}

TEST(RecordCodecRead, StringEscapesAndNumbers) {
    auto decoded = records::parse_any_json(R"(["a\"b\\\/\n\u00e9\ud83e\udd41", -0, 1e-400, 18446744073709551616, -5, 5])");
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const Json& v = *decoded.value;
    EXPECT_EQ(v[0].get<std::string>(), "a\"b\\/\n\xc3\xa9\xf0\x9f\xa5\x81");
    EXPECT_TRUE(v[1].is_number_float());
    EXPECT_TRUE(std::signbit(v[1].get<double>()));
    EXPECT_EQ(v[2].get<double>(), 0.0);
    EXPECT_TRUE(v[3].is_number_float());
    EXPECT_EQ(v[4].get<std::int64_t>(), -5);
    EXPECT_TRUE(v[5].is_number_unsigned());
}

// A repeated key takes the last value but stays at its first position, so b:1, a:2, b:3 gives b:3,
// a:2. This differs from records, where repeating a defined field is an error.
TEST(RecordCodecRead, AnyJsonKeepsOrderAndLastOfDuplicateKeys) {
    auto decoded = records::parse_any_json(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(records::dump_compact(*decoded.value), R"({"b":3,"a":2})");

    // The same in an object large enough to be searched through an index, at every level.
    std::string body = "{";
    std::string expected = "{";
    for (int i = 0; i < 100; ++i) {
        body += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 10 == 0 ? -i : i) + ",";
    }
    // Every tenth key is repeated with its value negated: k10 is first 10 and then -10. The
    // expected text built above already has -10 at the original place of k10.
    for (int i = 0; i < 100; i += 10) body += "\"k" + std::to_string(i) + "\":" + std::to_string(-i) + ",";
    body += R"("nested":[{"x":1,"x":[2]}]})";
    expected += R"("nested":[{"x":[2]}]})";
    decoded = records::parse_any_json(body);
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(records::dump_compact(*decoded.value), expected);
}

// Messages keep the field path but have no line or column, as the text is gone by then. A parsed
// 2.0 is still a floating-point value, so it is refused for count until it is replaced by the
// integer 2.
TEST(RecordCodecRead, FromParsedJsonValue) {
    Json value = Json::parse(R"({"name":"a","layers":[{"level":1},{"level":-1}]})");
    auto decoded = records::decode_json_value<Kit>(value);
    EXPECT_EQ(decoded.status, DecodeStatus::shape_error);
    EXPECT_EQ(decoded.message, "layers[1].level: invalid value: integer `-1`, expected u8");

    Json good = Json::parse(R"({"name":"a","layers":[{"level":1,"label":"x"}],"count":2.0})");
    EXPECT_EQ(records::decode_json_value<Kit>(good).message, "count: invalid type: floating point `2.0`, expected u32");
    good["count"] = 2;
    auto kit = records::decode_json_value<Kit>(good);
    ASSERT_TRUE(kit.ok()) << kit.message;
    EXPECT_EQ(kit.value->count, 2u);
}

TEST(RecordCodecQuery, FormDecodingAndNumbersFromText) {
    // Form rules apply: a plus sign is a space and %2B is a real plus, so the value reads "a b
    // c+". The unknown key "other" is ignored, as in JSON.
    auto decoded = records::decode_query<PollQuery>("kind=a+b%20c%2B&since=15&note=%E2%82%AC&loud=true&gain=0.5&other=1");
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->kind, "a b c+");
    EXPECT_EQ(decoded.value->since, 15u);
    EXPECT_EQ(decoded.value->note, "\xE2\x82\xAC");
    EXPECT_TRUE(decoded.value->loud);
    EXPECT_EQ(decoded.value->gain, 0.5f);

    // A key with nothing after the equals sign is present with an empty text, which satisfies the
    // required field.
    auto defaults = records::decode_query<PollQuery>("kind=");
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults.value->kind, "");
    EXPECT_FALSE(defaults.value->since.has_value());
    EXPECT_FALSE(defaults.value->loud);
    EXPECT_EQ(defaults.value->gain, 1.0f);

    // Broken percent escapes stay as written, while a valid escape that yields invalid UTF-8
    // becomes the replacement character.
    auto odd = records::decode_query<PollQuery>("kind=%ZZ%4&note=%FF");
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(odd.value->kind, "%ZZ%4");
    EXPECT_EQ(odd.value->note, "\xEF\xBF\xBD");
}

TEST(RecordCodecQuery, Refusals) {
    struct Case {
        const char* query;
        const char* message;
    };
    // An empty value is fine for a string but not for a number, so "since=" is refused. Booleans
    // accept just the words true and false, not 1. The message starts with the field name when a
    // value can't be converted.
    const Case cases[] = {
        {"", "missing field `kind`"},
        {"since=5", "missing field `kind`"},
        {"kind=a&kind=b", "duplicate field `kind`"},
        {"kind=a&since=abc", "since: invalid digit found in string"},
        {"kind=a&since=-1", "since: invalid digit found in string"},
        {"kind=a&since=", "since: cannot parse integer from empty string"},
        {"kind=a&since=18446744073709551616", "since: number too large to fit in target type"},
        {"kind=a&loud=1", "loud: provided string was not `true` or `false`"},
        {"kind=a&gain=x", "gain: invalid float literal"},
    };
    for (const Case& c : cases) {
        auto decoded = records::decode_query<PollQuery>(c.query);
        EXPECT_FALSE(decoded.ok()) << c.query;
        EXPECT_EQ(decoded.message, c.message) << c.query;
    }
}

// Quotes, backslashes, control characters and braces must come through as plain text and not be
// taken for JSON syntax.
TEST(RecordCodecQuery, TextsThatJsonMustEscapeArriveUnchanged) {
    auto decoded = records::decode_query<PollQuery>("kind=%22a%5C%0Ab%09%7B%7D&note=%00null%5B");
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    EXPECT_EQ(decoded.value->kind, "\"a\\\nb\t{}");
    // The length is given because the text starts with a NUL byte, at which a plain C string would
    // end.
    EXPECT_EQ(decoded.value->note, std::string("\0null[", 6));
}

// Absent optionals are written as null, except hidden_note, which is left out entirely. The
// weights come out sorted because std::map orders its keys. active is false here because a Kit
// built in code uses the member initialiser; the declared default of true applies when reading.
TEST(RecordCodecWrite, DeclarationOrderNullOrLeftOut) {
    Kit kit;
    kit.name = "n";
    kit.layers = {Layer{1, std::nullopt}, Layer{2, "x"}};
    kit.count = 3;
    kit.mode = "m";
    kit.weights = {{"b", 2}, {"a", -1}};
    EXPECT_EQ(records::dump_compact(records::encode(kit)),
              R"({"name":"n","layers":[{"level":1,"label":null},{"level":2,"label":"x"}],"spare":null,"count":3,)"
              R"("mode":"m","active":false,"extra":null,"weights":{"a":-1,"b":2}})");
    // An empty string still counts as present, so the key is written.
    kit.hidden_note = "";
    EXPECT_NE(records::dump_compact(records::encode(kit)).find(R"("hidden_note":"")"), std::string::npos);
}

TEST(RecordCodecWrite, RoundTrip) {
    Kit kit;
    kit.name = "Round \"trip\"\n";
    kit.layers = {Layer{255, "\xF0\x9F\xA5\x81"}};
    // An empty list must survive as [] and not turn into null, which would read back as absent.
    kit.spare = std::vector<Layer>{};
    kit.count = 4294967295u;
    kit.extra = Json{{"k", {1, 2}}};
    kit.weights = {{"x", -2147483647 - 1}};
    auto decoded = records::decode_json_text<Kit>(records::dump_compact(records::encode(kit)));
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    // The records are compared through their encoded form, as the structs define no equality of
    // their own.
    EXPECT_EQ(records::encode(*decoded.value), records::encode(kit));

    // The lowest values are written as a subtraction because C++ has no negative literals:
    // 2147483648 would not fit an int before the minus is applied.
    Numbers numbers{255, 65535, 4294967295u, 18446744073709551615ull, -128, -32768, -2147483647 - 1,
                    -9223372036854775807ll - 1, 2.4f, 0.1};
    auto back = records::decode_json_text<Numbers>(records::dump_compact(records::encode(numbers)));
    ASSERT_TRUE(back.ok()) << back.message;
    EXPECT_EQ(records::encode(*back.value), records::encode(numbers));
    // Widening 2.4f to a double and narrowing it back is lossless, so exact equality is right
    // here.
    EXPECT_EQ(back.value->f32, 2.4f);
}

TEST(RecordCodecWrite, FloatsAreWidenedAndNonFiniteIsNull) {
    Numbers numbers;
    numbers.f32 = 2.4f;
    numbers.f64 = 0.1;
    Json written = records::encode(numbers);
    EXPECT_EQ(records::dump_compact(written["f32"]), "2.4000000953674316");
    EXPECT_EQ(records::dump_compact(written["f64"]), "0.1");
    // Non-finite values already become null in encode, before any text is produced. Such output
    // can't be read back into Numbers, because its fields are defaulted, not optional, and refuse
    // null.
    numbers.f32 = std::nanf("");
    numbers.f64 = -HUGE_VAL;
    written = records::encode(numbers);
    EXPECT_TRUE(written["f32"].is_null());
    EXPECT_TRUE(written["f64"].is_null());
    // A NaN placed into a Json by hand is written as null too.
    EXPECT_EQ(records::dump_compact(Json::array({std::nan(""), HUGE_VAL})), "[null,null]");
}

// The lone 0xFF and the sequence cut short at the end each become one replacement character. The
// repair happens in encode, so the library's own dump(), which by default throws on invalid UTF-8,
// works on the result too.
TEST(RecordCodecWrite, InvalidTextsAreRepairedWhenWritten) {
    Layer layer{1, std::string("bad\xFF" "name\xE2\x82")};
    Json written = records::encode(layer);
    EXPECT_EQ(written["label"].get<std::string>(), "bad\xEF\xBF\xBDname\xEF\xBF\xBD");
    EXPECT_NO_THROW((void)written.dump());
}

}  // namespace
}  // namespace tessaloom
