/*
 * Decodes, classifies, case-maps, trims and splits UTF-8 text, mostly on top of ICU. Code point
 * work goes through next_code_point, which moves a byte position forward and turns ill-formed
 * bytes into U+FFFD; counting, conversion, trimming and splitting are loops over it. Case mapping
 * takes another way: pure ASCII is mapped byte by byte, other text is made valid and handed to an
 * ICU string. Nothing is kept between calls, and trimming and splitting return views into the
 * caller's bytes, which must outlive them.
 */
#include "base/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tessaloom::unicode {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// ICU's macro reads the first byte before it checks the length, so a position at the end would
// read past the text. Each call consumes at least one byte, which is what ends the loops built on
// it. For "é" (C3 A9) at position 0 it returns U+00E9 and leaves position 2.
char32_t next_code_point(std::string_view text, std::size_t& position) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    auto index = static_cast<std::int64_t>(position);
    UChar32 c = 0;
    // U8_NEXT_OR_FFFD skips the maximal ill-formed subsequence, the same unit of replacement as
    // the WHATWG and Unicode recommendations, so one bad byte run gives one U+FFFD.
    U8_NEXT_OR_FFFD(bytes, index, length, c);
    position = static_cast<std::size_t>(index);
    return static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t index = 0;
    while (index < length) {
        // A byte below 0x80 is a whole code point, so it needs no decoding.
        if (bytes[index] < 0x80) {
            ++index;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        // U8_NEXT reports ill-formed bytes as a negative value. The variant that yields U+FFFD
        // would not do here, because a correctly encoded U+FFFD in the text is valid.
        if (c < 0) return false;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    // A lone bad byte grows to the three bytes of U+FFFD, so the result can be longer than the
    // input. The 8 spare bytes cover four such replacements before the string has to grow.
    out.reserve(text.size() + 8);
    for_each_code_point(text, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    // Must come before the unchecked append below. It also keeps the result within the four-byte
    // buffer, as U+10FFFF takes exactly four.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = replacement_character;
    std::uint8_t buffer[4];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(code_point));  // the value was made valid above
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    // The byte count is an upper bound, since a code point takes at least one byte.
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::string to_utf8(const std::vector<char32_t>& points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) append_utf8(out, c);
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for_each_code_point(text, [&](char32_t) { ++count; });
    return count;
}

std::string to_lower(std::string_view text) {
    // For ASCII the root locale gives the same result as the byte loop, so the conversion to
    // UTF-16 and back is skipped.
    if (is_ascii(text)) return ascii_lower(text);
    const std::string valid = to_valid_utf8(text);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
    // The root locale keeps the result the same on every machine; under Turkish rules "I" would
    // become a dotless "ı".
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string to_upper(std::string_view text) {
    if (is_ascii(text)) return ascii_upper(text);
    const std::string valid = to_valid_utf8(text);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// Wider than is_decimal_digit: "½" (No) and "Ⅷ" (Nl) are numeric but are not decimal digits.
bool is_numeric(char32_t c) {
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_decimal_digit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

std::string_view trim_start(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        // Decodes on a copy, so that position still stands before the first code point that is not
        // white space.
        std::size_t next = position;
        if (!is_white_space(next_code_point(text, next))) break;
        position = next;
    }
    return text.substr(position);
}

std::string_view trim_end(std::string_view text) {
    // Walk forward, remembering where the last non-space code point ends; walking backwards
    // through UTF-8 would have to re-synchronise on ill-formed bytes.
    std::size_t position = 0;
    // Stays 0 when the text is all white space, giving an empty view. For "a b  " it becomes 1
    // after "a" and 3 after "b", and the trailing spaces leave it there.
    std::size_t end = 0;
    while (position < text.size()) {
        const char32_t c = next_code_point(text, position);
        if (!is_white_space(c)) end = position;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Remembers where the current piece began and cuts it at the next white space. For " ab c", start
// becomes 1, the space at 3 yields "ab", and start becomes 4 for "c".
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    std::size_t start = 0;
    bool in_piece = false;
    while (position < text.size()) {
        const std::size_t here = position;
        const char32_t c = next_code_point(text, position);
        if (is_white_space(c)) {
            if (in_piece) pieces.push_back(text.substr(start, here - start));
            in_piece = false;
        } else if (!in_piece) {
            start = here;
            in_piece = true;
        }
    }
    // A piece that runs to the end of the text has no white space after it to close it.
    if (in_piece) pieces.push_back(text.substr(start));
    return pieces;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // The bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so they never match the
    // range and pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ascii_is_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_is_alphanumeric(char c) { return ascii_is_digit(c) || ascii_is_alpha(c); }
// The vertical tab is not in this set although is_white_space accepts it, so ascii_trim and trim
// can differ.
bool ascii_is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view ascii_trim(std::string_view text) {
    while (!text.empty() && ascii_is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && ascii_is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // ASCII case mapping keeps the length, so texts of different sizes cannot match. Bytes outside
    // A to Z must be identical: "É" and "é" compare unequal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace tessaloom::unicode
