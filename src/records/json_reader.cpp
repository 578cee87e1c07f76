/*
 * Turns JSON text into values in two passes: a strict syntax check that reports the first fault
 * and its place, then a pull reader over text known to be well formed. Both use one
 * character-level scanner for strings and numbers; the reader lends it its place for a single step
 * and takes it back. The reader looks at bytes without bounds checks and recurses without counting
 * depth, so check_json_syntax has to accept the text first. A container is read with enter, then
 * next_item or next_member until false, with one value read or skipped after each true.
 */
#include "records/json_reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace tessaloom::records {
namespace {

// Deeper nesting than this is refused rather than risking the stack on a hostile body.
constexpr int max_depth = 128;

// Objects with more members than this find a repeated key through an index instead of a search.
constexpr std::size_t indexed_object_size = 32;

// Thrown by Scanner and turned into an error message by check_json_syntax. It does not derive from
// std::exception, so a handler for that type would not see it.
struct SyntaxFailure {
    std::string message;
};

// Whether a well-formed number that did not fit a double is too large (rather than too small).
bool is_overflow(std::string_view number) {
    // Works out the power of ten of the first significant digit and answers true when it is above
    // zero: "1e400" gives 0 + 400, "0.001e-400" gives -3 - 400. The sign alone is enough only
    // because from_chars has already found the number out of range; a plain "15" would give true
    // as well.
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
            // Leading zeros are not counted, so "0.05" has no digits before the point.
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
    if (!seen_significant) return false;
    // "123.4" gives 3 - 1 = 2, and "0.05" gives -(1 + 1) = -2.
    exponent = digits_before_point > 0 ? digits_before_point - 1 : -(leading_fraction_zeros + 1);
    if (i < number.size()) {
        ++i;
        bool exponent_negative = false;
        if (number[i] == '+' || number[i] == '-') exponent_negative = number[i++] == '-';
        long long written = 0;
        for (; i < number.size(); ++i) {
            // Stops growing once it reaches a billion, so a very long exponent can't overflow the
            // counter.
            if (written < 1'000'000'000) written = written * 10 + (number[i] - '0');
        }
        exponent += exponent_negative ? -written : written;
    }
    return exponent > 0;
}

// Writes the lead byte and then six bits per following byte: 0x20AC becomes E2 82 AC. The caller
// must pass a valid code point, as surrogates are not refused here; escape sorts them out before
// calling.
void append_utf8(std::string& out, unsigned code) {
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

// The character-level grammar shared by the syntax check and the reader: every method checks
// what it reads and throws SyntaxFailure with the message and place of the first fault.
class Scanner {
public:
    // Holds only a view, so the text must outlive the scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Offset of the current line's first byte. Columns are byte distances from it, so a character
    // of three bytes takes three columns.
    std::size_t line_start_ = 0;

    [[noreturn]] void fail(const std::string& message, std::size_t column) const {
        throw SyntaxFailure{message + " at line " + std::to_string(line_) + " column " + std::to_string(column)};
    }
    // At the byte about to be read.
    [[noreturn]] void fail_here(const std::string& message) const { fail(message, pos_ - line_start_ + 1); }
    // At the last byte read (used when the text ran out).
    [[noreturn]] void fail_eof(const std::string& message) const { fail(message, pos_ - line_start_); }

    // Gives the 1-based column of the last byte read: after "42" at the start of a line, pos_ -
    // line_start_ is 2.
    TextPosition here_end() const { return TextPosition{line_, static_cast<std::uint32_t>(pos_ - line_start_)}; }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // Within Scanner only this method counts lines. That is enough, because string_body refuses a
    // raw newline and the other tokens can't contain one.
    void skip_blanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                ++pos_;
                ++line_;
                line_start_ = pos_;
            } else {
                break;
            }
        }
    }

    // "trux" fails at its fourth byte, while "tru" fails as text that ran out. What follows the
    // word is left to the caller, so "truex" gets past here and is refused there.
    void literal(std::string_view word) {
        for (char expected : word) {
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() != expected) fail_here("expected ident");
            ++pos_;
        }
    }

    // Walks the JSON number grammar first and converts the bytes it covered afterwards. A point or
    // an exponent makes the result a double, even for "1.0" or "1e2". Must be called with text
    // left, as the first peek is not guarded.
    JsonScalar number() {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        if (negative) ++pos_;
        auto digit_here = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
        if (at_end()) fail_eof("EOF while parsing a value");
        if (!digit_here()) fail_here("invalid number");
        // JSON allows no leading zeros: "0" and "0.5" pass, "01" fails at the 1.
        if (peek() == '0') {
            ++pos_;
            if (digit_here()) fail_here("invalid number");
        } else {
            while (digit_here()) ++pos_;
        }
        const std::size_t integer_end = pos_;
        bool is_fraction = false;
        if (!at_end() && peek() == '.') {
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
        JsonScalar scalar;
        scalar.end = here_end();
        // The integer digits without their sign: for "-12" at offset 0, integer_end is 3, so this
        // takes 3 - 0 - 1 = 2 bytes from offset 1.
        const std::string_view digits =
            text_.substr(negative ? start + 1 : start, integer_end - start - (negative ? 1 : 0));
        if (!is_fraction) {
            std::uint64_t magnitude = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            (void)ptr;
            // A whole number above 2^64 - 1 fails this test and goes on to the double conversion,
            // so it loses precision instead of being refused.
            if (ec == std::errc{}) {
                if (!negative) {
                    scalar.kind = JsonScalar::Kind::unsigned_integer;
                    scalar.unsigned_value = magnitude;
                    return scalar;
                }
                // "-0" has no integer form of its own; like other readers we keep it as -0.0.
                constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
                // Covers -1 down to -2^63. The lowest value is written out because its magnitude
                // does not fit a positive int64_t and so can't be negated; "-9223372036854775809"
                // goes on to become a double.
                if (magnitude != 0 && magnitude <= min_magnitude) {
                    scalar.kind = JsonScalar::Kind::negative_integer;
                    scalar.negative_value = magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                                       : -static_cast<std::int64_t>(magnitude);
                    return scalar;
                }
            }
        }
        // Fractions, exponents and integers too wide for 64 bits become doubles.
        const std::string_view written = text_.substr(start, pos_ - start);
        double value = 0.0;
        auto [ptr, ec] = std::from_chars(written.data(), written.data() + written.size(), value);
        (void)ptr;
        if (ec == std::errc::result_out_of_range) {
            // from_chars reports both overflow and underflow this way; only overflow is an error.
            if (is_overflow(written)) fail("number out of range", scalar.end.column);
            // Only underflow is left here: "-1e-400" becomes -0.0 and so keeps its sign.
            value = negative ? -0.0 : 0.0;
        } else if (ec != std::errc{}) {
            fail("invalid number", scalar.end.column);
        }
        scalar.kind = JsonScalar::Kind::floating;
        scalar.float_value = value;
        return scalar;
    }

    // Bytes from here (just after an opening quote) to the closing quote: an upper bound of the
    // string's decoded length. Only for checked text.
    std::size_t raw_string_length() const {
        std::size_t at = pos_;
        while (at < text_.size()) {
            const char c = text_[at];
            if (c == '"') break;
            at += c == '\\' ? 2 : 1;
        }
        return at - pos_;
    }

    // Reads a string whose opening quote has been consumed, through its closing quote; keeps
    // the decoded text in `out` when given.
    void string_body(std::string* out) {
        while (true) {
            if (at_end()) fail_eof("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return;
            }
            if (c == '\\') {
                ++pos_;
                escape(out);
                continue;
            }
            if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c < 0x80) {
                // Plain ASCII is taken in runs, with one append for each run. The first byte has
                // already passed the tests above, so the search starts one further on and the run
                // is never empty.
                std::size_t run = pos_ + 1;
                while (run < text_.size()) {
                    const auto b = static_cast<unsigned char>(text_[run]);
                    if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
                    ++run;
                }
                if (out) out->append(text_.substr(pos_, run - pos_));
                pos_ = run;
                continue;
            }
            const std::size_t length = utf8_sequence_length(pos_);
            if (length == 0) fail_here("invalid unicode code point");
            if (out) out->append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    // Length of the well-formed UTF-8 sequence starting at `at`, or 0 when it is not well formed.
    std::size_t utf8_sequence_length(std::size_t at) const {
        const auto byte = [&](std::size_t i) -> unsigned {
            return at + i < text_.size() ? static_cast<unsigned char>(text_[at + i]) : 0u;
        };
        // The range of the second byte depends on the first. After E0 and F0 a raised lower limit
        // shuts out overlong forms, after ED a reduced upper limit shuts out the surrogates, and
        // after F4 it stops at U+10FFFF. A lead byte that matches none of the lines below, such as
        // C0, C1 or F5, gives 0.
        const unsigned b0 = byte(0);
        const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
            const unsigned b = byte(i);
            return at + i < text_.size() && b >= low && b <= high;
        };
        if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(1) ? 2 : 0;
        if (b0 == 0xE0) return continuation(1, 0xA0, 0xBF) && continuation(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
        if (b0 == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
        if (b0 == 0xF0) return continuation(1, 0x90, 0xBF) && continuation(2) && continuation(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
        if (b0 == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
        return 0;
    }

    // Reads exactly four hex digits, most significant first: "20ac" builds 0x2, 0x20, 0x20A,
    // 0x20AC. On return pos_ is just past them.
    unsigned hex4() {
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

    // Entered with the backslash already consumed. A null out makes the same checks but stores
    // nothing.
    void escape(std::string* out) {
        if (at_end()) fail_eof("EOF while parsing a string");
        const char c = peek();
        ++pos_;
        char simple = 0;
        switch (c) {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case '/': simple = '/'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            case 'u': break;
            // Steps back so that the reported column is that of the unknown letter itself.
            default: --pos_; fail_here("invalid escape");
        }
        if (simple != 0) {
            if (out) out->push_back(simple);
            return;
        }
        unsigned code = hex4();
        // Here fail_eof is used for its column: hex4 has moved past the digits, and this points at
        // the last of them.
        if (code >= 0xDC00 && code <= 0xDFFF) fail_eof("lone trailing surrogate in hex escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
            for (char expected : {'\\', 'u'}) {
                if (at_end()) fail_eof("EOF while parsing a string");
                if (peek() != expected) fail_here("lone leading surrogate in hex escape");
                ++pos_;
            }
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_eof("lone leading surrogate in hex escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_utf8(*out, code);
    }

    // Checks one value and everything inside it, keeping nothing.
    void check_value(int depth) {
        if (at_end()) fail_eof("EOF while parsing a value");
        switch (peek()) {
            case '{': return check_object(depth);
            case '[': return check_array(depth);
            case '"': ++pos_; return string_body(nullptr);
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                    (void)number();
                    return;
                }
                fail_here("expected value");
        }
    }

    void check_array(int depth) {
        // depth is the number of containers already open, 0 at the top, so the 128th nested one
        // passes (127 + 1) and the 129th fails. This limit also bounds the recursion of read_any
        // and skip_value, which keep no count of their own.
        if (depth + 1 > max_depth) fail_here("recursion limit exceeded");
        ++pos_;  // '['
        skip_blanks();
        if (at_end()) fail_eof("EOF while parsing a list");
        if (peek() == ']') {
            ++pos_;
            return;
        }
        while (true) {
            check_value(depth + 1);
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a list");
            if (peek() == ']') {
                ++pos_;
                return;
            }
            if (peek() != ',') fail_here("expected `,` or `]`");
            ++pos_;
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a value");
            // Caught here because check_value would report the bracket as "expected value". "[1,]"
            // fails at column 4.
            if (peek() == ']') fail_here("trailing comma");
        }
    }

    void check_object(int depth) {
        if (depth + 1 > max_depth) fail_here("recursion limit exceeded");
        ++pos_;  // '{'
        skip_blanks();
        if (at_end()) fail_eof("EOF while parsing an object");
        if (peek() == '}') {
            ++pos_;
            return;
        }
        while (true) {
            // The end of the text has been ruled out on both ways into this loop, so peek has a
            // byte to look at.
            if (peek() != '"') fail_here("key must be a string");
            ++pos_;
            string_body(nullptr);
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() != ':') fail_here("expected `:`");
            ++pos_;
            skip_blanks();
            check_value(depth + 1);
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing an object");
            if (peek() == '}') {
                ++pos_;
                return;
            }
            if (peek() != ',') fail_here("expected `,` or `}`");
            ++pos_;
            skip_blanks();
            if (at_end()) fail_eof("EOF while parsing a value");
            if (peek() == '}') fail_here("trailing comma");
        }
    }
};

// The reader keeps its place in plain fields; a Scanner is lent that place for each step.
struct ScannerLoan {
    Scanner scanner;
    std::size_t& pos;
    std::uint32_t& line;
    std::size_t& line_start;

    // Copies the reader's place in; the destructor writes it back, also when the scanner throws.
    // While a loan is alive the reader's own fields are stale, and changes made to them would be
    // overwritten.
    ScannerLoan(std::string_view text, std::size_t& p, std::uint32_t& l, std::size_t& s)
        : scanner(text), pos(p), line(l), line_start(s) {
        scanner.pos_ = pos;
        scanner.line_ = line;
        scanner.line_start_ = line_start;
    }
    ~ScannerLoan() {
        pos = scanner.pos_;
        line = scanner.line_;
        line_start = scanner.line_start_;
    }
    // A copy would write its own place back a second time, so copying is ruled out.
    ScannerLoan(const ScannerLoan&) = delete;
    ScannerLoan& operator=(const ScannerLoan&) = delete;
};

}  // namespace

// Accepts exactly one value with blanks around it, so empty text is a failure. The message already
// holds the line and column, and error is left untouched when the result is true.
bool check_json_syntax(std::string_view text, JsonSyntaxError& error) {
    try {
        Scanner scanner(text);
        scanner.skip_blanks();
        scanner.check_value(0);
        scanner.skip_blanks();
        if (!scanner.at_end()) scanner.fail_here("trailing characters");
        return true;
    } catch (const SyntaxFailure& failure) {
        error.message = failure.message;
    }
    return false;
}

JsonReader::JsonReader(std::string_view checked_text, Options options) : text_(checked_text), options_(options) {}

// Has to move the place in the same way as Scanner::skip_blanks, since a loan passes the same
// three fields back and forth between the two.
void JsonReader::skip_blanks() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
        } else if (c == '\n') {
            ++pos_;
            ++line_;
            line_start_ = pos_;
        } else {
            break;
        }
    }
}

TextPosition JsonReader::here_end() const {
    // With positions off, callers get a default TextPosition, not a real place.
    if (!options_.positions) return TextPosition{};
    return TextPosition{line_, static_cast<std::uint32_t>(pos_ - line_start_)};
}

// Tells the kind from the first byte alone and leaves pos_ on that byte, which read_scalar and
// skip_value rely on. In checked text only '-' or a digit is left for the default case.
JsonReader::Next JsonReader::peek() {
    skip_blanks();
    switch (text_[pos_]) {
        case '{': return Next::object;
        case '[': return Next::array;
        case '"': return Next::string;
        case 't':
        case 'f': return Next::boolean;
        case 'n': return Next::null;
        default: return Next::number;
    }
}

void JsonReader::read_string_into(std::string& out) {
    // The quote has to be passed before the loan is made, because the loan copies pos_ when it is
    // constructed.
    ++pos_;  // '"'
    ScannerLoan loan(text_, pos_, line_, line_start_);
    out.clear();
    out.reserve(loan.scanner.raw_string_length());
    loan.scanner.string_body(&out);
}

void JsonReader::skip_string() {
    ++pos_;  // '"'
    ScannerLoan loan(text_, pos_, line_, line_start_);
    loan.scanner.string_body(nullptr);
}

JsonScalar JsonReader::read_number() {
    ScannerLoan loan(text_, pos_, line_, line_start_);
    JsonScalar scalar = loan.scanner.number();
    // The scanner fills in the end regardless of the options, so it is blanked here when positions
    // are off.
    scalar.end = options_.positions ? scalar.end : TextPosition{};
    return scalar;
}

JsonScalar JsonReader::read_scalar() {
    JsonScalar scalar;
    switch (peek()) {
        case Next::string:
            scalar.kind = JsonScalar::Kind::string;
            scalar.from_query = options_.query_texts;
            read_string_into(scalar.text);
            break;
        case Next::boolean:
            scalar.kind = JsonScalar::Kind::boolean;
            scalar.boolean = text_[pos_] == 't';
            // The syntax check has already compared the whole word, so its first letter settles
            // the length: 4 bytes for true, 5 for false.
            pos_ += scalar.boolean ? 4 : 5;
            break;
        case Next::null:
            // The kind is not set here, so null depends on a fresh JsonScalar already being of
            // that kind.
            pos_ += 4;
            break;
        case Next::number:
            return read_number();
        case Next::array:
        case Next::object:
            // Callers look before they read; a container here is a programming error.
            (void)skip_value();
            return scalar;
    }
    scalar.end = here_end();
    return scalar;
}

TextPosition JsonReader::skip_value() {
    switch (peek()) {
        case Next::array:
        case Next::object: {
            const bool array = text_[pos_] == '[';
            enter();
            if (array) {
                while (next_item()) (void)skip_value();
            } else {
                std::string key;
                TextPosition key_end;
                while (next_member(key, key_end)) (void)skip_value();
            }
            // Inner containers overwrite closed_at_ as they close, but the outer one closes last,
            // so by now it holds this container's own end.
            return closed_at_;
        }
        case Next::string: skip_string(); break;
        case Next::number: (void)read_number(); break;
        default: (void)read_scalar(); break;
    }
    return here_end();
}

// Looks ahead: walks the container at pos_ to its end and then puts all four fields back, so the
// caller still has to call enter. A key given twice counts twice, which makes the result an upper
// limit for the members kept. Since read_any counts at each level before it reads, a value three
// containers deep is skipped three times before it is read.
std::size_t JsonReader::count_entries() {
    const std::size_t pos = pos_;
    const std::uint32_t line = line_;
    const std::size_t line_start = line_start_;
    const TextPosition closed = closed_at_;
    std::size_t count = 0;
    const bool array = peek() == Next::array;
    enter();
    if (array) {
        for (; next_item(); ++count) (void)skip_value();
    } else {
        std::string key;
        TextPosition key_end;
        for (; next_member(key, key_end); ++count) (void)skip_value();
    }
    pos_ = pos;
    line_ = line;
    line_start_ = line_start;
    closed_at_ = closed;
    return count;
}

void JsonReader::enter() {
    skip_blanks();
    ++pos_;  // '[' or '{'
}

// A true result leaves pos_ on an item that the caller must read or skip before calling again. For
// "[1, 2]" the first call stops at 1, the second passes the comma and stops at 2, and the third
// consumes the bracket and records where it was.
bool JsonReader::next_item() {
    skip_blanks();
    if (text_[pos_] == ']') {
        ++pos_;
        closed_at_ = here_end();
        return false;
    }
    if (text_[pos_] == ',') {
        ++pos_;
        skip_blanks();
    }
    return true;
}

// A true result leaves pos_ on the member's value, which the caller must consume. key is
// overwritten by each call, so a caller that wants to keep it needs a copy.
bool JsonReader::next_member(std::string& key, TextPosition& key_end) {
    skip_blanks();
    if (text_[pos_] == '}') {
        ++pos_;
        closed_at_ = here_end();
        return false;
    }
    if (text_[pos_] == ',') {
        ++pos_;
        skip_blanks();
    }
    read_string_into(key);
    // Taken before the blanks and the colon are passed, so it is the place of the key's closing
    // quote.
    key_end = here_end();
    skip_blanks();
    ++pos_;  // ':'
    skip_blanks();
    return true;
}

Json JsonReader::read_any() {
    switch (peek()) {
        case Next::array: {
            Json array = Json::array();
            array.get_ref<Json::array_t&>().reserve(count_entries());
            enter();
            while (next_item()) array.push_back(read_any());
            return array;
        }
        case Next::object: {
            Json object = Json::object();
            // The map's own vector: members are placed by index, and its operator[] takes keys.
            auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
            members.reserve(count_entries());
            // A key given twice keeps its first place and its last value.
            std::unordered_map<std::string, std::size_t> index;
            // count_entries has put the place back before the opening brace, so the object is
            // entered here for the real read.
            enter();
            std::string key;
            TextPosition key_end;
            while (next_member(key, key_end)) {
                // The recursive call fills a key of its own, so this one still names the member
                // when the value comes back.
                Json value = read_any();
                std::size_t found = members.size();
                // The plain search runs on without a break; the keys held are unique, so at most
                // one can match.
                if (members.size() <= indexed_object_size) {
                    for (std::size_t i = 0; i < members.size(); ++i) {
                        if (members[i].first == key) found = i;
                    }
                } else {
                    // Built once, when a member arrives and 33 are already held; being empty
                    // doubles as the sign that it is not built yet. The object never shrinks, so
                    // the plain search is not used again after that.
                    if (index.empty()) {
                        for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
                    }
                    if (auto it = index.find(key); it != index.end()) found = it->second;
                }
                if (found < members.size()) {
                    // Only the value is replaced: {"a":1,"b":2,"a":3} ends up as a with 3, then b
                    // with 2.
                    members[found].second = std::move(value);
                } else {
                    // Once the index exists it must learn each new key, or a later repeat would be
                    // added as a second member. members.size() is the slot that the next line
                    // fills, so this has to come first.
                    if (!index.empty()) index.emplace(key, members.size());
                    members.emplace_back(key, std::move(value));
                }
            }
            return object;
        }
        default: break;
    }
    JsonScalar scalar = read_scalar();
    switch (scalar.kind) {
        case JsonScalar::Kind::null: return Json(nullptr);
        case JsonScalar::Kind::boolean: return Json(scalar.boolean);
        case JsonScalar::Kind::unsigned_integer: return Json(scalar.unsigned_value);
        case JsonScalar::Kind::negative_integer: return Json(scalar.negative_value);
        case JsonScalar::Kind::floating: return Json(scalar.float_value);
        // scalar is not used again, so its text can be moved out instead of copied.
        case JsonScalar::Kind::string: return Json(std::move(scalar.text));
    }
    return Json(nullptr);
}

}  // namespace tessaloom::records
