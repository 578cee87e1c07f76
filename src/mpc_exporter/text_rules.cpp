/*
 * Applies Unicode text rules to UTF-8 with ICU: trimming and validation walk the text through one
 * shared decoder, lower-casing goes by way of a UTF-16 string, and the path split searches plain
 * bytes.
 */
#include "mpc_exporter/text_rules.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace tessaloom::mpc {

namespace {

// Decodes the code point starting at `offset`; a malformed sequence yields a negative value.
UChar32 decode_at(std::string_view text, int32_t& offset) {
    UChar32 code_point = 0;
    // U8_NEXT moves the offset past at least one byte even on malformed input, so the loops that
    // call this always reach the end.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
            code_point);
    return code_point;
}

bool is_white_space(UChar32 code_point) {
    return code_point >= 0 && u_hasBinaryProperty(code_point, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        if (!is_white_space(decode_at(text, next))) break;
        begin = next;
    }
    // Walk forward once more, remembering where the last non-space character ended.
    int32_t end = begin;
    // For " a b " begin is 1, and end becomes 2 after the a and 4 after the b, so the inner space
    // stays. In a blank text begin equals length, the loop is skipped and the result is empty.
    for (int32_t offset = begin; offset < length;) {
        const UChar32 code_point = decode_at(text, offset);
        if (!is_white_space(code_point)) end = offset;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string lower_case(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the machine's language, such as Turkish with
    // its dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

bool is_letter_or_digit(char32_t code_point) {
    const auto value = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(value, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(value);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

bool is_valid_utf8(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        if (decode_at(text, offset) < 0) return false;
    }
    return true;
}

std::string_view after_last_separator(std::string_view text) {
    const auto position = text.find_last_of("/\\");
    return position == std::string_view::npos ? text : text.substr(position + 1);
}

}  // namespace tessaloom::mpc
