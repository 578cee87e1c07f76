/*
 * Pins the exact text that the JSON writers produce: number formatting, key order, escaping,
 * repair of invalid UTF-8 and the indented layout. Expected values are whole strings, so a change
 * of one character in the output fails a test. The UTF-8 helpers are checked next to the writer
 * because they apply the same replacement.
 */
#include "base/unicode_text.h"
#include "records/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tessaloom {
namespace {

// Floats are widened first, so 0.2f prints the digits of its double value, 0.20000000298023224.
// Whole numbers keep ".0" up to 1e15 and switch to an exponent at 1e16; small ones switch between
// 0.00001 and 1e-6. Values JSON can't express become null.
TEST(JsonText, ShortestDecimalOfTheDouble) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<double>(0.2f), "0.20000000298023224"},
        {static_cast<double>(2.4f), "2.4000000953674316"},
        {static_cast<double>(45.0f), "45.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-12.0, "-12.0"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e300, "1e300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {HUGE_VAL, "null"},
        {-HUGE_VAL, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(records::format_double(c.value), c.text) << c.text;
}

// Keys come out in insertion order, not sorted, and 45.0 keeps its fraction so that a reader still
// sees a floating-point number.
TEST(JsonText, CompactFormKeepsKeyOrderAndNumberKinds) {
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = -1;
    value["f"] = static_cast<double>(45.0f);
    value["w"] = static_cast<double>(0.2f);
    value["list"] = Json::array({true, nullptr, "x", Json::object(), Json::array()});
    EXPECT_EQ(records::dump_compact(value),
              R"({"z":1,"a":-1,"f":45.0,"w":0.20000000298023224,"list":[true,null,"x",{},[]]})");
}

TEST(JsonText, EscapesAndInvalidUtf8) {
    struct Case {
        std::string text;
        std::string written;
    };
    // Some literals are split, as in "a\xFF" "b", because a hex escape would otherwise take the
    // following b as another digit. Slash and 0x7F are written unescaped.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\n\r\t\b\f\x01\x1f\x7f", "\"\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\""},
        {"caf\xC3\xA9 \xF0\x9F\xA5\x81", "\"caf\xC3\xA9 \xF0\x9F\xA5\x81\""},
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},            // cut short at the end: one replacement
        {"\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},    // cut short before ASCII
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong form: each byte
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(records::dump_compact(Json(c.text)), c.written) << c.text;

    // Object keys are repaired in the same way as string values.
    Json keyed = Json::object();
    keyed["k\xFF"] = "v";
    EXPECT_EQ(records::dump_compact(keyed), "{\"k\xEF\xBF\xBD\":\"v\"}");
    EXPECT_EQ(unicode::to_valid_utf8("ok\xC3"), "ok\xEF\xBF\xBD");
    EXPECT_TRUE(unicode::is_valid_utf8("caf\xC3\xA9"));
    EXPECT_FALSE(unicode::is_valid_utf8("caf\xC3"));
}

// Indentation is two spaces per level, and an empty object stays on one line as {}.
TEST(JsonText, PrettyForm) {
    Json value = Json::object();
    value["a"] = Json::array({1, 2});
    value["b"] = Json::object();
    value["c"] = Json::object({{"d", 0.5}});
    EXPECT_EQ(records::dump_pretty(value), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": {\n    \"d\": 0.5\n  }\n}");
}

}  // namespace
}  // namespace tessaloom
