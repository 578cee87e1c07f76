/*
 * Turns single JSON values into C++ scalars for the codec templates, words the refusals, and
 * rewrites query strings as JSON text. A decode function takes the next value from the context's
 * reader, tests it, and either returns the converted result or throws through DecodeContext::fail,
 * which adds the path held in the context and the position. Query values arrive as strings marked
 * from_query, so the number and boolean decoders parse their text before looking at the kind.
 * parse_any_json stands apart: it checks the syntax and then builds a Json without a
 * DecodeContext.
 */
#include "records/record_codec.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tessaloom::records {
namespace detail {
namespace {

// Quotes and backslashes get a backslash so the end of the quoted text stays clear in a message.
// Bytes from 0x80 up, the parts of multi-byte characters, pass through unchanged because the
// control-character test compares them as unsigned. The UTF-8 repair runs once over the finished
// text, since a single byte cannot be judged alone.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out.append("\\u{");
            out.append(std::to_string(static_cast<int>(c)));
            out.push_back('}');
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return unicode::to_valid_utf8(out);
}

// How a refused value is named in messages: "integer `300`", "string \"abc\"", "null", ...
std::string describe(const JsonScalar& node) {
    switch (node.kind) {
        case JsonScalar::Kind::null: return "null";
        case JsonScalar::Kind::boolean: return node.boolean ? "boolean `true`" : "boolean `false`";
        case JsonScalar::Kind::unsigned_integer: return "integer `" + std::to_string(node.unsigned_value) + "`";
        case JsonScalar::Kind::negative_integer: return "integer `" + std::to_string(node.negative_value) + "`";
        case JsonScalar::Kind::floating: {
            std::string text = format_double(node.float_value);
            // A "null" from format_double would hide which number was refused, so the value itself
            // is asked again and named NaN, inf or -inf.
            if (text == "null") text = std::isnan(node.float_value) ? "NaN" : (node.float_value > 0 ? "inf" : "-inf");
            return "floating point `" + text + "`";
        }
        case JsonScalar::Kind::string: return "string " + quote_text(node.text);
    }
    return "value";
}

// A float nearest to `value`, with values beyond the float range becoming infinities (the
// conversion itself is undefined there).
float narrow_to_float(double value) {
    constexpr double float_limit = 0x1.ffffffp127;  // halfway between FLT_MAX and the next power
    if (std::isfinite(value) && std::fabs(value) >= float_limit) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // A finite value just above FLT_MAX but below the limit still rounds down to FLT_MAX here; NaN
    // and infinities skip the branch above and convert as they are.
    return static_cast<float>(value);
}

// Integer text from a query string: an optional sign, then decimal digits only.
struct ParsedInteger {
    bool negative = false;
    // Kept without its sign so that 9223372036854775808, the size of the smallest 64-bit signed
    // value, still fits.
    std::uint64_t magnitude = 0;
};

// Only the 64-bit magnitude is limited here; the caller must still compare it with the range of
// its own type. With allow_minus false a leading "-" is not stripped, so "-5" is refused by the
// digit loop as an invalid digit.
ParsedInteger parse_query_integer(const JsonScalar& node, const DecodeContext& context, bool allow_minus) {
    std::string_view text = node.text;
    ParsedInteger parsed;
    if (text.empty()) context.fail("cannot parse integer from empty string", node.end);
    if (text.front() == '+' || (allow_minus && text.front() == '-')) {
        parsed.negative = text.front() == '-';
        text.remove_prefix(1);
        // A sign alone, such as "+", is refused here, because the digit loop would have nothing to
        // object to.
        if (text.empty()) context.fail("invalid digit found in string", node.end);
    }
    for (char c : text) {
        if (c < '0' || c > '9') context.fail("invalid digit found in string", node.end);
    }
    // The text is known to be non-empty and all digits by now, so the one error left is a number
    // wider than 64 bits.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed.magnitude);
    (void)ptr;
    if (ec != std::errc{}) {
        context.fail(parsed.negative ? "number too small to fit in target type" : "number too large to fit in target type",
                     node.end);
    }
    return parsed;
}

template <class Float>
Float parse_query_float(const JsonScalar& node, const DecodeContext& context) {
    std::string_view text = node.text;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Float value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1.5x" stops at the "x" and is refused, as is an empty text
    // or a lone "+".
    if (text.empty() || ptr != text.data() + text.size() ||
        (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        context.fail("invalid float literal", node.end);
    }
    return value;
}

// Decodes one form-encoded component: "+" is a space, "%xx" a byte; a malformed escape is kept
// as written. Bytes that do not form UTF-8 become U+FFFD.
std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex_value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // For example "%41" gives 4 * 16 + 1 = 65, the letter "A". A "%" with fewer than two
            // characters after it fails the length test and is copied as written.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Repair waits until all bytes are decoded, because a character such as "%C3%A9" is complete
    // only after its second escape.
    return unicode::to_valid_utf8(out);
}

}  // namespace

// Joins the path as in "samples[2].bpm": a dot goes before a key unless it comes first, and never
// before an index. A failure at the top level has an empty path and so no "path: " prefix. The
// exception is a ShapeFailure, which does not derive from std::exception, so decode_checked
// catches it separately.
void DecodeContext::fail(std::string_view message, TextPosition at) const {
    std::string text;
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const Segment& segment = path_[i];
        if (segment.is_index) {
            text += "[" + std::to_string(segment.index) + "]";
        } else {
            if (i > 0) text.push_back('.');
            text.append(segment.key);
        }
    }
    if (!text.empty()) text.append(": ");
    text.append(message);
    if (at.line > 0) text += " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
    throw ShapeFailure{unicode::to_valid_utf8(text)};
}

// For a value of the wrong kind; fail_value is for the right kind outside the range, such as
// "invalid value: integer `300`, expected u8".
void DecodeContext::fail_type(const JsonScalar& scalar, std::string_view expected) const {
    fail("invalid type: " + describe(scalar) + ", expected " + std::string(expected), scalar.end);
}

void DecodeContext::fail_value(const JsonScalar& scalar, std::string_view expected) const {
    fail("invalid value: " + describe(scalar) + ", expected " + std::string(expected), scalar.end);
}

void DecodeContext::fail_next_type(std::string_view expected) const {
    if (reader.next_is_container()) {
        // The kind has to be peeked before skip_value, which moves the reader past the container
        // and returns the position used in the message.
        const bool array = reader.peek() == JsonReader::Next::array;
        const TextPosition end = reader.skip_value();
        fail("invalid type: " + std::string(array ? "sequence" : "map") + ", expected " + std::string(expected), end);
    }
    fail_type(reader.read_scalar(), expected);
}

JsonScalar DecodeContext::read_scalar(std::string_view expected) const {
    // fail_next_type does not return, so the read below is reached only for a scalar.
    if (reader.next_is_container()) fail_next_type(expected);
    return reader.read_scalar();
}

// The callers go on counting surplus items to the closing bracket, so the length given is the real
// one: three items for a two-element array give "invalid length 3, expected an array of length 2".
void fail_length(std::size_t length, TextPosition end, const DecodeContext& context, std::string_view expected) {
    context.fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected), end);
}

bool decode_bool(const DecodeContext& context) {
    const JsonScalar node = context.read_scalar("a boolean");
    // This comes before the kind test, since a query value is a JSON string and would otherwise be
    // refused as not a boolean.
    if (node.from_query) {
        if (node.text == "true") return true;
        if (node.text == "false") return false;
        context.fail("provided string was not `true` or `false`", node.end);
    }
    if (node.kind != JsonScalar::Kind::boolean) context.fail_type(node, "a boolean");
    return node.boolean;
}

// The codec passes the largest value of the member's type as max, so its narrowing cast afterwards
// loses nothing.
std::uint64_t decode_unsigned(const DecodeContext& context, std::uint64_t max, std::string_view type_name) {
    const JsonScalar node = context.read_scalar(type_name);
    if (node.from_query) {
        const ParsedInteger parsed = parse_query_integer(node, context, false);
        if (parsed.magnitude > max) context.fail("number too large to fit in target type", node.end);
        return parsed.magnitude;
    }
    switch (node.kind) {
        case JsonScalar::Kind::unsigned_integer:
            if (node.unsigned_value > max) context.fail_value(node, type_name);
            return node.unsigned_value;
        case JsonScalar::Kind::negative_integer:
            // A negative integer is a refused value, not a refused type: -1 for a u8 is still an
            // integer. The call throws, so control does not run on into the default case.
            context.fail_value(node, type_name);
        default:
            context.fail_type(node, type_name);
    }
}

std::int64_t decode_signed(const DecodeContext& context, std::int64_t min, std::int64_t max,
                           std::string_view type_name) {
    const JsonScalar node = context.read_scalar(type_name);
    if (node.from_query) {
        const ParsedInteger parsed = parse_query_integer(node, context, true);
        if (parsed.negative) {
            // The size of min, worked out without negating min itself, which would overflow for
            // the smallest 64-bit value. For i8, -(-128 + 1) + 1 = 128.
            const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
            if (parsed.magnitude > limit) context.fail("number too small to fit in target type", node.end);
            // A magnitude equal to the limit returns min directly, because 2^63 does not fit a
            // signed 64-bit integer and could not be cast and then negated.
            return parsed.magnitude == limit ? min : -static_cast<std::int64_t>(parsed.magnitude);
        }
        if (parsed.magnitude > static_cast<std::uint64_t>(max)) {
            context.fail("number too large to fit in target type", node.end);
        }
        return static_cast<std::int64_t>(parsed.magnitude);
    }
    switch (node.kind) {
        case JsonScalar::Kind::unsigned_integer:
            // max is not negative, so casting it to unsigned keeps its value and makes the
            // comparison correct for inputs above the signed range.
            if (node.unsigned_value > static_cast<std::uint64_t>(max)) context.fail_value(node, type_name);
            return static_cast<std::int64_t>(node.unsigned_value);
        case JsonScalar::Kind::negative_integer:
            if (node.negative_value < min) context.fail_value(node, type_name);
            return node.negative_value;
        default:
            context.fail_type(node, type_name);
    }
}

// Integers are accepted as well as fractions, but those beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992.
double decode_double(const DecodeContext& context) {
    const JsonScalar node = context.read_scalar("f64");
    if (node.from_query) return parse_query_float<double>(node, context);
    switch (node.kind) {
        case JsonScalar::Kind::unsigned_integer: return static_cast<double>(node.unsigned_value);
        case JsonScalar::Kind::negative_integer: return static_cast<double>(node.negative_value);
        case JsonScalar::Kind::floating: return node.float_value;
        default: context.fail_type(node, "f64");
    }
}

float decode_float(const DecodeContext& context) {
    const JsonScalar node = context.read_scalar("f32");
    if (node.from_query) return parse_query_float<float>(node, context);
    switch (node.kind) {
        // Even the largest 64-bit integer lies far inside the float range, so integers need no
        // narrow_to_float; converting them directly also rounds once instead of twice.
        case JsonScalar::Kind::unsigned_integer: return static_cast<float>(node.unsigned_value);
        case JsonScalar::Kind::negative_integer: return static_cast<float>(node.negative_value);
        case JsonScalar::Kind::floating: return narrow_to_float(node.float_value);
        default: context.fail_type(node, "f32");
    }
}

void decode_string(std::string& out, const DecodeContext& context) {
    // Not const, so that the text can be moved out below. Query values need no branch of their own
    // here, as they already are strings.
    JsonScalar node = context.read_scalar("a string");
    if (node.kind != JsonScalar::Kind::string) context.fail_type(node, "a string");
    out = std::move(node.text);
}

Json encode_float(double value) {
    // JSON has no way to write NaN or an infinity, so they become null; reading that null back
    // into a plain float member is refused.
    if (!std::isfinite(value)) return Json(nullptr);
    return Json(value);
}

Json encode_string(const std::string& text) {
    if (unicode::is_valid_utf8(text)) return Json(text);
    return Json(unicode::to_valid_utf8(text));
}

// "a=1&b=x+y" becomes {"a":"1","b":"x y"}. The text is split at "&" and the first "=" before
// decoding, so an escaped "%26" stays inside its value and "a=b=c" gives a the value "b=c".
// Repeated keys are all written out, which lets the record decoder refuse them as duplicates.
std::string query_to_text(std::string_view raw_query) {
    std::string text = "{";
    std::size_t start = 0;
    while (start <= raw_query.size()) {
        std::size_t end = raw_query.find('&', start);
        if (end == std::string_view::npos) end = raw_query.size();
        const std::string_view pair = raw_query.substr(start, end - start);
        // Empty pairs, as in "a=1&&b=2" or an empty query, add nothing; the latter gives "{}".
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            // The opening brace is the first character, so a longer text means a member is already
            // there and a comma is needed.
            if (text.size() > 1) text.push_back(',');
            append_json_string(text, form_decode(pair.substr(0, equals)));
            text.push_back(':');
            // A key without "=" gets an empty string as its value; the test also keeps npos + 1
            // from wrapping to 0 and returning the whole pair.
            append_json_string(text, equals == std::string_view::npos ? std::string() : form_decode(pair.substr(equals + 1)));
        }
        // After the last pair this is one past the size, which ends the loop.
        start = end + 1;
    }
    text.push_back('}');
    return text;
}

}  // namespace detail

Decoded<Json> parse_any_json(std::string_view body) {
    JsonSyntaxError error;
    if (!check_json_syntax(body, error)) return Decoded<Json>{DecodeStatus::syntax_error, std::nullopt, std::move(error.message)};
    Decoded<Json> result;
    try {
        JsonReader reader(body);
        result.value = reader.read_any();
    } catch (const std::exception& e) {
        // The value is assigned only once read_any has returned, so it stays empty when an
        // exception lands here.
        result.status = DecodeStatus::syntax_error;
        result.message = e.what();
    }
    return result;
}

}  // namespace tessaloom::records
