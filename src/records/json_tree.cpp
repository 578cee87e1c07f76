/*
 * Reads JSON text into a JsonNode tree by recursive descent, and converts between that tree and
 * Json. The parser makes one forward pass; each parse step starts at the first byte of its token
 * and leaves the position just past the last one, which is how every node gets its end position. A
 * syntax error is thrown from wherever it is found, unwinds the whole descent and becomes an error
 * message at the entry function. The conversions recurse over values already built, and those
 * coming from Json carry no text positions.
 */
#include "records/json_tree.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessaloom::records {
namespace {

// Deeper nesting than this is refused rather than risking the stack on a hostile body.
constexpr int max_depth = 128;

// Carries the finished message, place included, from deep in the descent to parse_json_tree. It
// does not derive from std::exception, so it needs its own catch there.
struct SyntaxFailure {
    std::string message;
};

// Holds a view of the text, not a copy, so the text must outlive the parser. The position moves
// forward through the text once, so one parser serves one document.
class TreeParser {
public:
    explicit TreeParser(std::string_view text) : text_(text) {}

    JsonNode parse_document() {
        skip_blanks();
        JsonNode root = parse_value(0);
        skip_blanks();
        // One value must fill the text: "1 2" is refused here at column 3.
        if (pos_ < text_.size()) fail_here("trailing characters");
        return root;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    // The line and its start change in skip_blanks alone. That is enough because no other token
    // can contain a newline: strings refuse a raw one as a control character.
    std::uint32_t line_ = 1;
    std::size_t line_start_ = 0;

    // Columns count bytes from 1. In "[1,]" the bracket is at offset 3, so fail_here reports
    // column 4; "[1" runs out at offset 2, so fail_eof reports column 2, the last byte present.
    [[noreturn]] void fail(const std::string& message, std::size_t column) const {
        throw SyntaxFailure{message + " at line " + std::to_string(line_) + " column " + std::to_string(column)};
    }
    // At the byte about to be read.
    [[noreturn]] void fail_here(const std::string& message) const { fail(message, pos_ - line_start_ + 1); }
    // At the last byte read (used when the text ran out).
    [[noreturn]] void fail_eof(const std::string& message) const { fail(message, pos_ - line_start_); }

    // With the position just past a value, the difference is already the 1-based column of the
    // value's last byte, so no 1 is added.
    TextPosition here_end() const {
        return TextPosition{line_, static_cast<std::uint32_t>(pos_ - line_start_)};
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Does no bounds check: callers must have ruled out at_end() first.
    char peek() const { return text_[pos_]; }

    void skip_blanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                // Step over the newline before noting the line start, so that the first byte of
                // the new line gets column 1.
                ++pos_;
                ++line_;
                line_start_ = pos_;
            } else {
                break;
            }
        }
    }

    // Chooses the parser from the first byte. Callers skip blanks beforehand, since a blank here
    // would count as "expected value". `depth` is the number of containers already open around the
    // value.
    JsonNode parse_value(int depth) {
        if (at_end()) fail_eof("EOF while parsing a value");
        const char c = peek();
        switch (c) {
            case '{': return parse_object(depth);
            case '[': return parse_array(depth);
            case '"': {
                JsonNode node;
                node.kind = JsonNode::Kind::string;
                // parse_string_body expects the opening quote to be consumed.
                ++pos_;
                node.text = parse_string_body();
                node.end = here_end();
                return node;
            }
            case 't': return parse_literal("true", JsonNode::Kind::boolean, true);
            case 'f': return parse_literal("false", JsonNode::Kind::boolean, false);
            case 'n': return parse_literal("null", JsonNode::Kind::null, false);
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
                fail_here("expected value");
        }
    }

    // Compares byte by byte so that the error points at the first wrong one: "trux" fails at
    // column 4, while "tru" is reported as running out of text. What follows the word is checked
    // by the caller, so "truex" fails there.
    JsonNode parse_literal(std::string_view word, JsonNode::Kind kind, bool value) {
        for (char expected : word) {
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() != expected) fail_here("expected ident");
            ++pos_;
        }
        JsonNode node;
        node.kind = kind;
        node.boolean = value;
        node.end = here_end();
        return node;
    }

    // Checks the JSON grammar by hand first, because from_chars alone would accept forms JSON
    // forbids, such as "01" or "1.". The conversion then picks the narrowest fitting kind:
    // unsigned, negative, or double.
    JsonNode parse_number() {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative) ++pos_;
        auto digit_here = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
        if (at_end()) fail_eof("EOF while parsing a value");
        if (!digit_here()) fail_here("invalid number");
        if (peek() == '0') {
            ++pos_;
            // A leading zero must stand alone: "01" is refused at the 1.
            if (digit_here()) fail_here("invalid number");
        } else {
            while (digit_here()) ++pos_;
        }
        const std::size_t integer_end = pos_;
        bool is_fraction = false;
        if (!at_end() && peek() == '.') {
            // Set by the way the number is written, not by its value, so 120.0 and 1e2 stay
            // doubles though they are whole.
            is_fraction = true;
            ++pos_;
            if (at_end()) fail_eof("EOF while parsing a value");
            if (!digit_here()) fail_here("invalid number");
            while (digit_here()) ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_fraction = true;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (at_end()) fail_eof("EOF while parsing a value");
            if (!digit_here()) fail_here("invalid number");
            while (digit_here()) ++pos_;
        }
        JsonNode node;
        node.end = here_end();
        // The digits without the sign, because from_chars into an unsigned type does not accept a
        // minus.
        const std::string_view digits = text_.substr(negative ? start + 1 : start, integer_end - start - (negative ? 1 : 0));
        if (!is_fraction) {
            std::uint64_t magnitude = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            (void)ptr;
            // Fails for magnitudes above 2^64 - 1: 18446744073709551615 stays an integer, and one
            // more goes on to the double conversion below.
            if (ec == std::errc{}) {
                if (!negative) {
                    node.kind = JsonNode::Kind::unsigned_integer;
                    node.unsigned_value = magnitude;
                    return node;
                }
                // "-0" has no integer form of its own; like other readers we keep it as -0.0.
                constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
                // The negative range reaches one further than the positive: -9223372036854775808
                // is still an integer, while -9223372036854775809 becomes a double.
                if (magnitude != 0 && magnitude <= min_magnitude) {
                    node.kind = JsonNode::Kind::negative_integer;
                    // The magnitude 2^63 does not fit std::int64_t, so it cannot be cast and then
                    // negated like the others.
                    node.negative_value = magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                                     : -static_cast<std::int64_t>(magnitude);
                    return node;
                }
            }
        }
        // Fractions, exponents and integers too wide for 64 bits become doubles.
        const std::string_view number = text_.substr(start, pos_ - start);
        double value = 0.0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        (void)ptr;
        if (ec == std::errc::result_out_of_range) {
            // from_chars reports both overflow and underflow this way; only overflow is an error.
            if (is_overflow(number)) fail("number out of range", node.end.column);
            // Too small for a double: 1e-400 becomes 0.0 and -1e-400 becomes -0.0. It is set here
            // because from_chars leaves the value untouched on a range error.
            value = negative ? -0.0 : 0.0;
        } else if (ec != std::errc{}) {
            fail("invalid number", node.end.column);
        }
        node.kind = JsonNode::Kind::floating;
        node.float_value = value;
        return node;
    }

    // Whether a well-formed number that did not fit a double is too large (rather than too small).
    static bool is_overflow(std::string_view number) {
        // Finds the decimal exponent of the first nonzero digit and adds the written exponent.
        // Looking at the written exponent alone would not do, as a long run of digits or of
        // leading zeros can outweigh it.
        std::size_t i = 0;
        if (number[i] == '-') ++i;
        long long exponent = 0;  // decimal exponent of the first significant digit
        bool seen_significant = false;
        long long digits_before_point = 0;
        long long leading_fraction_zeros = 0;
        bool in_fraction = false;
        for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
            const char c = number[i];
            if (c == '.') {
                in_fraction = true;
                continue;
            }
            if (!in_fraction) {
                // Leading zeros do not count, but zeros after the first significant digit do: 100
                // has three digits before the point.
                if (seen_significant || c != '0') {
                    seen_significant = true;
                    ++digits_before_point;
                }
            } else if (!seen_significant) {
                if (c == '0') {
                    ++leading_fraction_zeros;
                } else {
                    seen_significant = true;
                }
            }
        }
        // With no nonzero digit the value is zero, whatever its exponent.
        if (!seen_significant) return false;
        // 123 gives 2, and 0.001 has two leading fraction zeros and gives -3.
        exponent = digits_before_point > 0 ? digits_before_point - 1 : -(leading_fraction_zeros + 1);
        if (i < number.size()) {
            ++i;
            bool exponent_negative = false;
            if (number[i] == '+' || number[i] == '-') exponent_negative = number[i++] == '-';
            long long written = 0;
            for (; i < number.size(); ++i) {
                // Stops taking digits once the value reaches a thousand million, so an exponent of
                // any length cannot overflow; its sign and great size are kept, which is enough
                // for the test below.
                if (written < 1'000'000'000) written = written * 10 + (number[i] - '0');
            }
            exponent += exponent_negative ? -written : written;
        }
        // The sign settles it, since a number outside the range of double lies far to one side of
        // 1: 1e400 gives 400, 0.001e-400 gives -403.
        return exponent > 0;
    }

    // Reads a string whose opening quote has been consumed, through its closing quote.
    std::string parse_string_body() {
        std::string out;
        while (true) {
            if (at_end()) fail_eof("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                ++pos_;
                parse_escape(out);
                continue;
            }
            // Raw control characters must be escaped in JSON. Refusing the newline here also keeps
            // the line count right.
            if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c < 0x80) {
                // Takes plain ASCII in one append. The first byte has already passed the checks
                // above, so the run holds at least one byte and the loop moves on.
                std::size_t run = pos_ + 1;
                while (run < text_.size()) {
                    const auto b = static_cast<unsigned char>(text_[run]);
                    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
                    ++run;
                }
                out.append(text_.substr(pos_, run - pos_));
                pos_ = run;
                continue;
            }
            // Bytes from 0x80 up are checked, then copied unchanged. Unlike the writer, which puts
            // U+FFFD in place of a bad sequence, the parser refuses the text.
            const std::size_t length = utf8_sequence_length(pos_);
            if (length == 0) fail_here("invalid unicode code point");
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // Length of the well-formed UTF-8 sequence starting at `at`, or 0 when it is not well formed.
    std::size_t utf8_sequence_length(std::size_t at) const {
        // Yields 0 past the end, and `continuation` checks the bounds as well, so a sequence cut
        // off by the end of the text counts as ill-formed.
        const auto byte = [&](std::size_t i) -> unsigned {
            return at + i < text_.size() ? static_cast<unsigned char>(text_[at + i]) : 0u;
        };
        const unsigned b0 = byte(0);
        const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
            const unsigned b = byte(i);
            return at + i < text_.size() && b >= low && b <= high;
        };
        // The second byte's range is narrowed after E0, ED, F0 and F4, which shuts out overlong
        // forms, surrogates and code points above U+10FFFF.
        if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(1) ? 2 : 0;
        if (b0 == 0xE0) return continuation(1, 0xA0, 0xBF) && continuation(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
        if (b0 == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
        if (b0 == 0xF0) return continuation(1, 0x90, 0xBF) && continuation(2) && continuation(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
        if (b0 == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
        return 0;
    }

    // Takes exactly four hex digits of either case, so the result is at most 0xFFFF. The position
    // ends after the last digit, where the surrogate errors in parse_escape expect it.
    unsigned parse_hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) fail_eof("EOF while parsing a string");
            const char c = peek();
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail_here("invalid escape");
            }
            value = value * 16 + digit;
            ++pos_;
        }
        return value;
    }

    void parse_escape(std::string& out) {
        if (at_end()) fail_eof("EOF while parsing a string");
        const char c = peek();
        ++pos_;
        switch (c) {
            case '"': out.push_back('"'); return;
            case '\\': out.push_back('\\'); return;
            case '/': out.push_back('/'); return;
            case 'b': out.push_back('\b'); return;
            case 'f': out.push_back('\f'); return;
            case 'n': out.push_back('\n'); return;
            case 'r': out.push_back('\r'); return;
            case 't': out.push_back('\t'); return;
            case 'u': break;
            // Step back so that the error points at the bad character, not at the one after it.
            default: --pos_; fail_here("invalid escape");
        }
        unsigned code = parse_hex4();
        // A low surrogate is valid only as the second half of a pair. fail_eof is used for its
        // column, the last hex digit read, though the text has not run out.
        if (code >= 0xDC00 && code <= 0xDFFF) fail_eof("lone trailing surrogate in hex escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
            for (char expected : {'\\', 'u'}) {
                if (at_end()) fail_eof("EOF while parsing a string");
                if (peek() != expected) fail_here("lone leading surrogate in hex escape");
                ++pos_;
            }
            const unsigned low = parse_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_eof("lone leading surrogate in hex escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
    }

    // Writes one to four bytes by the size of the code point: 0xE9 becomes C3 A9. It does no check
    // of its own; parse_escape has already ruled out lone surrogates, and a pair reaches 0x10FFFF
    // at most.
    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    JsonNode parse_array(int depth) {
        // Tested before the bracket is consumed, so the error points at it. 128 open containers
        // are allowed, arrays and objects counted together, and the 129th is refused.
        if (depth + 1 > max_depth) fail_here("recursion limit exceeded");
        ++pos_;  // '['
        JsonNode node;
        node.kind = JsonNode::Kind::array;
        skip_blanks();
        if (at_end()) fail_eof("EOF while parsing a list");
        // The empty array is settled before the loop, so that inside the loop a ] after a comma
        // can be refused.
        if (peek() == ']') {
            ++pos_;
            node.end = here_end();
            return node;
        }
        while (true) {
            node.items.push_back(parse_value(depth + 1));
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a list");
            if (peek() == ']') {
                ++pos_;
                node.end = here_end();
                return node;
            }
            if (peek() != ',') fail_here("expected `,` or `]`");
            ++pos_;
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a value");
            // Caught here for a clearer message; parse_value would say "expected value".
            if (peek() == ']') fail_here("trailing comma");
        }
    }

    // Same shape as parse_array. Members are appended in the order given and a repeated key is not
    // merged, so the tree shows duplicates.
    JsonNode parse_object(int depth) {
        if (depth + 1 > max_depth) fail_here("recursion limit exceeded");
        ++pos_;  // '{'
        JsonNode node;
        node.kind = JsonNode::Kind::object;
        skip_blanks();
        if (at_end()) fail_eof("EOF while parsing an object");
        if (peek() == '}') {
            ++pos_;
            node.end = here_end();
            return node;
        }
        while (true) {
            // The end of the text has been ruled out on both ways into the loop, before it and
            // after the comma, so peek() is valid.
            if (peek() != '"') fail_here("key must be a string");
            ++pos_;
            JsonMember member;
            member.key = parse_string_body();
            // Taken before blanks are skipped, so it marks the key's closing quote and not the
            // colon.
            member.key_end = here_end();
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() != ':') fail_here("expected `:`");
            ++pos_;
            skip_blanks();
            member.value = parse_value(depth + 1);
            node.members.push_back(std::move(member));
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() == '}') {
                ++pos_;
                node.end = here_end();
                return node;
            }
            if (peek() != ',') fail_here("expected `,` or `}`");
            ++pos_;
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() == '}') fail_here("trailing comma");
        }
    }
};

}  // namespace

// Returns the tree, or nothing with `error` filled. On success `error` is left as it was.
std::optional<JsonNode> parse_json_tree(std::string_view text, JsonSyntaxError& error) {
    try {
        TreeParser parser(text);
        return parser.parse_document();
    } catch (const SyntaxFailure& failure) {
        error.message = failure.message;
    } catch (const std::exception& e) {  // out of memory on a huge body
        error.message = e.what();
    }
    return std::nullopt;
}

// Builds the tree the parser would give for the same data, with positions left at their defaults.
// Reading the type first matters, as each get below must match the type held.
JsonNode json_to_tree(const Json& value) {
    JsonNode node;
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            node.kind = JsonNode::Kind::null;
            break;
        case Json::value_t::boolean:
            node.kind = JsonNode::Kind::boolean;
            node.boolean = value.get<bool>();
            break;
        case Json::value_t::number_unsigned:
            node.kind = JsonNode::Kind::unsigned_integer;
            node.unsigned_value = value.get<std::uint64_t>();
            break;
        case Json::value_t::number_integer: {
            const auto v = value.get<std::int64_t>();
            // Json can hold a non-negative number as signed. It is moved to the unsigned kind, so
            // that 5 has the same kind here as when parsed from text.
            if (v >= 0) {
                node.kind = JsonNode::Kind::unsigned_integer;
                node.unsigned_value = static_cast<std::uint64_t>(v);
            } else {
                node.kind = JsonNode::Kind::negative_integer;
                node.negative_value = v;
            }
            break;
        }
        case Json::value_t::number_float:
            node.kind = JsonNode::Kind::floating;
            node.float_value = value.get<double>();
            break;
        case Json::value_t::string:
            node.kind = JsonNode::Kind::string;
            node.text = value.get_ref<const std::string&>();
            break;
        case Json::value_t::array:
            node.kind = JsonNode::Kind::array;
            node.items.reserve(value.size());
            for (const auto& item : value) node.items.push_back(json_to_tree(item));
            break;
        case Json::value_t::object:
            node.kind = JsonNode::Kind::object;
            node.members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                node.members.push_back(JsonMember{it.key(), TextPosition{}, json_to_tree(it.value())});
            }
            break;
        // Binary data has no JSON form and becomes null, as it does in the writer.
        case Json::value_t::binary:
            node.kind = JsonNode::Kind::null;
            break;
    }
    return node;
}

// The way back to Json, which drops the positions. Integers and doubles keep their kinds, so a
// parsed 120.0 is written again with its fraction.
Json tree_to_json(const JsonNode& node) {
    switch (node.kind) {
        case JsonNode::Kind::null: return Json(nullptr);
        case JsonNode::Kind::boolean: return Json(node.boolean);
        case JsonNode::Kind::unsigned_integer: return Json(node.unsigned_value);
        case JsonNode::Kind::negative_integer: return Json(node.negative_value);
        case JsonNode::Kind::floating: return Json(node.float_value);
        case JsonNode::Kind::string: return Json(node.text);
        case JsonNode::Kind::array: {
            Json array = Json::array();
            for (const auto& item : node.items) array.push_back(tree_to_json(item));
            return array;
        }
        case JsonNode::Kind::object: {
            Json object = Json::object();
            // A key given twice keeps its first place and its last value, as a map would.
            for (const auto& member : node.members) object[member.key] = tree_to_json(member.value);
            return object;
        }
    }
    // Reached only if `kind` holds none of the values listed; each case above returns.
    return Json(nullptr);
}

}  // namespace tessaloom::records
