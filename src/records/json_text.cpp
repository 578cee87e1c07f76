/*
 * Turns a Json value into text by one recursive walk that appends to a single output string.
 * Strings pass through an escaper that also checks their UTF-8, integers go straight to to_chars,
 * and doubles get a fixed layout from format_double. The compact and the indented form share the
 * walk and differ in the indent width alone, where 0 means no line breaks. No state outlives a
 * call, so calls can come in whatever order.
 */
#include "records/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tessaloom::records {
namespace {

// Length of the longest prefix of a UTF-8 sequence starting at `at` that is still well formed,
// and whether that prefix is a complete character.
struct Utf8Prefix {
    // At least 1 even when the first byte is bad, so a caller that steps by it moves forward.
    std::size_t length;
    bool complete;
};

// The first byte sets how many continuation bytes must follow and the range of the second byte;
// later ones take 0x80 to 0xBF. The narrowed ranges refuse overlong forms (after E0 and F0),
// surrogates (after ED) and code points above U+10FFFF (after F4). For E2 82 41 the result is
// length 2, not complete: 41 does not belong to the sequence. `at` must lie inside the text.
Utf8Prefix utf8_prefix(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return {1, true};
    std::size_t need = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 == 0xE0) {
        need = 2;
        low = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        need = 2;
    } else if (b0 == 0xED) {
        need = 2;
        high = 0x9F;
    } else if (b0 == 0xF0) {
        need = 3;
        low = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        need = 3;
    } else if (b0 == 0xF4) {
        need = 3;
        high = 0x8F;
    } else {
        // A continuation byte without a lead, or C0, C1 and F5 to FF, which start no well-formed
        // sequence. Each counts as a bad sequence of one byte.
        return {1, false};
    }
    std::size_t length = 1;
    for (std::size_t i = 1; i <= need; ++i) {
        if (at + i >= text.size()) return {length, false};
        const auto b = static_cast<unsigned char>(text[at + i]);
        const unsigned lo = i == 1 ? low : 0x80;
        const unsigned hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {length, false};
        ++length;
    }
    return {length, true};
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy a run of bytes that need no escaping in one go.
        std::size_t run = i;
        while (run < text.size()) {
            const auto b = static_cast<unsigned char>(text[run]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++run;
        }
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const Utf8Prefix prefix = utf8_prefix(text, i);
            if (prefix.complete) {
                out.append(text.substr(i, prefix.length));
            } else {
                // One replacement stands for the whole prefix: E2 82 41 becomes U+FFFD and "A". E0
                // 80 gives two, because 80 is outside the range allowed after E0 and is then met
                // again on its own.
                out.append(replacement_character);
            }
            i += prefix.length;
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

template <class Integer>
void write_integer(std::string& out, Integer value) {
    // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
    // room and its error code can be ignored.
    std::array<char, 24> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec;
    out.append(buffer.data(), end);
}

// `depth` is the level of the value itself: its entries go one level deeper and its closing
// bracket returns to `depth`. With indent 2, {"a":[1]} puts "a" after two blanks, 1 after four and
// the ] after two. The caller has already placed the value's first character, so no newline is
// written before it.
void write_value(std::string& out, const Json& value, int indent, int depth) {
    const auto newline = [&](int level) {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(level * indent), ' ');
    };
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
        case Json::value_t::binary:
            out.append("null");
            return;
        case Json::value_t::boolean:
            out.append(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
            write_integer(out, value.get<std::int64_t>());
            return;
        // Read apart from the signed case, because an unsigned value above 2^63 - 1 does not fit
        // std::int64_t.
        case Json::value_t::number_unsigned:
            write_integer(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out.append(format_double(value.get<double>()));
            return;
        case Json::value_t::string:
            write_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::array: {
            out.push_back('[');
            // An empty container stays "[]" on one line in the indented form too.
            if (value.empty()) {
                out.push_back(']');
                return;
            }
            bool first = true;
            for (const auto& item : value) {
                if (!first) out.push_back(',');
                first = false;
                if (indent > 0) newline(depth + 1);
                write_value(out, item, indent, depth + 1);
            }
            if (indent > 0) newline(depth);
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            out.push_back('{');
            if (value.empty()) {
                out.push_back('}');
                return;
            }
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (indent > 0) newline(depth + 1);
                write_string(out, it.key());
                out.append(indent > 0 ? ": " : ":");
                write_value(out, it.value(), indent, depth + 1);
            }
            if (indent > 0) newline(depth);
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) { write_string(out, text); }

std::string format_double(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest round-trip digits come from to_chars; the layout around them is fixed here so
    // that one value is always written the same way: plain notation up to 16 integer digits and
    // down to 0.0000d, otherwise d.ddde-7 with no "+" and no leading zeros in the exponent.
    std::array<char, 40> buffer{};
    // Without a precision this gives the fewest digits that read back as the same double, such as
    // "1.2e+02" for 120.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (ec != std::errc{}) return "null";
    std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string out;
    // The sign is split off first so that the digit count below is right; -0.0 keeps it and comes
    // out as "-0.0".
    if (scientific.front() == '-') {
        out.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t e_at = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_at)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    {
        std::string_view exponent_text = scientific.substr(e_at + 1);
        // from_chars does not accept a leading plus sign.
        if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
        std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    }
    // value = 0.d1d2d3... × 10^point
    const int length = static_cast<int>(digits.size());
    // For 120 the digits are "12" and the exponent is 2, so point is 3: 0.12 × 10^3.
    const int point = exponent + 1;
    // Whole numbers: 120 has length 2 and point 3, so one zero is added, giving "120.0". 1e16 has
    // point 17 and falls through to the exponent form.
    if (point >= length && point <= 16) {
        out.append(digits);
        out.append(static_cast<std::size_t>(point - length), '0');
        out.append(".0");
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 1.25 has digits "125" and point 1.
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // 0.00015 has digits "15" and point -3, so three zeros go in between. The smallest point
        // let in here is -4, as in 0.00001.
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        // Back from point to the exponent of d.ddd: 1.5e-7 has point -6 and writes -7.
        write_integer(out, point - 1);
    }
    return out;
}

std::string dump_compact(const Json& value) {
    std::string out;
    try {
        write_value(out, value, 0, 0);
    } catch (...) {
        // Only allocation can fail here; an empty body is better than an escaping exception.
        return "null";
    }
    return out;
}

std::string dump_pretty(const Json& value) {
    std::string out;
    try {
        write_value(out, value, 2, 0);
    } catch (...) {
        return "null";
    }
    return out;
}

}  // namespace tessaloom::records
