#pragma once
// The few Unicode text rules the MPC writers need: white-space trimming, full lower-casing and
// the letter-or-digit class. Texts are UTF-8; bytes that are not valid UTF-8 are never white
// space and never letters, and lower-casing turns them into U+FFFD.
//
// Kept local to this module until the shared Unicode helper lands; its results are the same.
#include <string>
#include <string_view>

namespace tessaloom::mpc {

// Removes characters with the Unicode White_Space property from both ends.
std::string trim_white_space(std::string_view text);

// Full Unicode lower-casing (context-free root rules, so "İ" becomes "i̇" and a final sigma "ς").
std::string lower_case(std::string_view text);

// True when the code point is alphabetic or numeric in the Unicode sense.
bool is_letter_or_digit(char32_t code_point);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text after the last "/" or "\", or the whole text when it has neither.
std::string_view after_last_separator(std::string_view text);

}  // namespace tessaloom::mpc
