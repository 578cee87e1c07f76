#pragma once
// Unicode text helpers shared by every module, built on ICU.
//
// Texts are UTF-8 in std::string. Case mapping is the full, locale-independent mapping (one code
// point may become several: "ß" upper-cases to "SS"; a final sigma lower-cases to "ς"). Character
// classes are per code point and follow the Unicode properties named below. Where a rule of the
// system says ASCII only, use the ascii_* helpers, never these, and do not mix the two on one text.
//
// Every function is a pure function of its arguments and safe on any thread. Input that is not
// valid UTF-8 is read with each maximal ill-formed subsequence taken as one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// ---- UTF-8 validity ----

bool is_valid_utf8(std::string_view text);
// The text with each maximal ill-formed subsequence replaced by U+FFFD (unchanged when valid).
std::string to_valid_utf8(std::string_view text);

// ---- Code points ----

// Decodes the code point at `position` and advances `position` past it; an ill-formed sequence
// yields U+FFFD and advances past the maximal ill-formed subsequence. Precondition: position < size.
char32_t next_code_point(std::string_view text, std::size_t& position);
std::vector<char32_t> code_points(std::string_view text);
// Appends the UTF-8 form of `code_point` (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);
std::string to_utf8(const std::vector<char32_t>& code_points);
// Number of code points (ill-formed subsequences count one each).
std::size_t code_point_count(std::string_view text);

// Calls `visit(char32_t)` for every code point in order.
template <typename Visitor>
void for_each_code_point(std::string_view text, Visitor&& visit) {
    std::size_t position = 0;
    while (position < text.size()) visit(next_code_point(text, position));
}

// ---- Case ----

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// ---- Classes (per code point) ----

bool is_alphabetic(char32_t c);     // the Alphabetic property
bool is_numeric(char32_t c);        // general categories Nd, Nl, No
bool is_decimal_digit(char32_t c);  // general category Nd
bool is_alphanumeric(char32_t c);   // alphabetic or numeric
bool is_white_space(char32_t c);    // the White_Space property
bool is_lowercase(char32_t c);      // the Lowercase property
bool is_uppercase(char32_t c);      // the Uppercase property

// ---- Trimming (White_Space property) ----

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// Splits at runs of White_Space, dropping empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// ---- ASCII-only helpers, for rules that say ASCII ----

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_is_digit(char c);
bool ascii_is_alpha(char c);
bool ascii_is_alphanumeric(char c);
bool ascii_is_white_space(char c);  // space, \t, \n, \f, \r
std::string_view ascii_trim(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace tessaloom::unicode
