/*
 * Checks the Unicode text helpers against small literals: case mapping, UTF-8 validation and
 * repair, character classes, trimming, splitting and conversion to and from code points. Each test
 * stands alone and shares no state. Expected values are written as characters where they are
 * readable and as raw bytes where the exact encoding matters.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace tessaloom::unicode {
namespace {

TEST(UnicodeText, FullCaseMappingChangesLength) {
    EXPECT_EQ(to_upper("straße"), "STRASSE");
    EXPECT_EQ(to_lower("İ"), "i\xCC\x87");  // dotted capital I lower-cases to i + combining dot
    EXPECT_EQ(to_lower("KICK_Ä.WAV"), "kick_ä.wav");
    EXPECT_EQ(to_upper("bb"), "BB");
}

// The last capital sigma must become the word-final form and not the ordinary small sigma, so
// lower-casing has to look at the neighbouring letters.
TEST(UnicodeText, FinalSigmaLowerCase) { EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος"); }

TEST(UnicodeText, ValidityAndReplacement) {
    struct Case {
        std::string input;
        bool valid;
        std::string repaired;
    };
    // The literal "a\xFF" "b" is split because a hex escape swallows the hex digits after it, and
    // b is one.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9", true, "café"},
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", false, "\xEF\xBF\xBD"},  // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.input;
        EXPECT_EQ(to_valid_utf8(c.input), c.repaired) << c.input;
    }
}

TEST(UnicodeText, ClassesPerCodePoint) {
    EXPECT_TRUE(is_alphabetic(U'é'));
    EXPECT_TRUE(is_alphabetic(U'ж'));
    EXPECT_FALSE(is_alphabetic(U'7'));
    EXPECT_TRUE(is_decimal_digit(U'٣'));  // Arabic-Indic three
    EXPECT_TRUE(is_numeric(U'½'));
    EXPECT_FALSE(is_decimal_digit(U'½'));
    EXPECT_TRUE(is_alphanumeric(U'²'));
    EXPECT_FALSE(is_alphanumeric(U'_'));
    EXPECT_TRUE(is_white_space(U'\u00A0'));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero-width space is not White_Space
}

TEST(UnicodeText, TrimAndSplitUseWhiteSpaceProperty) {
    EXPECT_EQ(trim("\u00A0\t kick \u3000\n"), "kick");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim_start("  a b "), "a b ");
    EXPECT_EQ(trim_end("  a b "), "  a b");
    // The no-break space and the tab separate pieces, while the outer spaces yield no empty ones.
    const auto pieces = split_white_space("  808\u00A0Bb2\tlong ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "808");
    EXPECT_EQ(pieces[1], "Bb2");
    EXPECT_EQ(pieces[2], "long");
    // ASCII trim leaves the no-break space alone.
    EXPECT_EQ(ascii_trim("\u00A0x "), "\u00A0x");
}

TEST(UnicodeText, CodePointIteration) {
    // One-byte, two-byte and four-byte sequences, then a stray FF that counts as a point itself.
    const auto points = code_points("a\xC3\xA9\xF0\x9F\xA5\x81\xFF");
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], U'a');
    EXPECT_EQ(points[1], U'é');
    EXPECT_EQ(points[2], U'\U0001F941');
    EXPECT_EQ(points[3], replacement_character);
    // The round trip is not lossless: FF comes back as EF BF BD.
    EXPECT_EQ(to_utf8(points), "a\xC3\xA9\xF0\x9F\xA5\x81\xEF\xBF\xBD");
    EXPECT_EQ(code_point_count("h\xC3\xA9llo"), 5u);
}

}  // namespace
}  // namespace tessaloom::unicode
