/*
 * Turns a JSON tree into compact text by walking it once and appending each piece to a single
 * string. The recursive writer picks a routine by the kind stored in the node, so whether a number
 * prints as integer or float is settled when the tree is built. Prewriting runs that same writer
 * early and stores the resulting bytes in a tagged binary node, which a later walk copies out
 * unchanged.
 */
#include "mpc_exporter/track_json.h"

#include <charconv>

#include "base/unicode_text.h"
#include "records/json_text.h"

namespace tessaloom::mpc {

// A count of 3 gives the keys value0, value1 and value2; a count of 0 gives an empty object, not
// null.
Json numbered_copies(std::size_t count, const Json& value) {
    Json object = Json::object();
    for (std::size_t index = 0; index < count; ++index) object["value" + std::to_string(index)] = value;
    return object;
}

namespace {

// Marks a binary node as prewritten JSON text.
constexpr std::uint64_t prewritten_subtype = 0x4A;

void write_float(double value, std::string& out) {
    // The engine's one float form: shortest digits that read back, always with a fraction
    // ("120.0"), null when not finite. The MPC reads the kind of a number from its text.
    out += records::format_double(value);
}

template <class Integer>
void write_integer(Integer value, std::string& out) {
    // A 64-bit integer needs at most 20 characters, sign included, so the conversion cannot run
    // out of room and its error code is not checked. No terminator is written, which is why the
    // end pointer sets the length.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_text(const std::string& text, std::string& out) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (std::size_t position = 0; position < text.size();) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);  // the common case: plain ASCII
            ++position;
            continue;
        }
        // This path has no step of its own: the decoder moves `position` past what it read, and
        // the loop relies on that to end.
        const char32_t code_point = unicode::next_code_point(text, position);
        switch (code_point) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (code_point < 0x20) {
                    out += "\\u00";
                    out += hex_digits[(code_point >> 4) & 0xF];
                    out += hex_digits[code_point & 0xF];
                } else {
                    unicode::append_utf8(out, code_point);  // malformed bytes arrive as U+FFFD
                }
        }
    }
    out += '"';
}

void write_value(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: out += "null"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: write_integer(value.get<std::int64_t>(), out); break;
        // Kept apart from the signed case so that values above the signed 64-bit maximum do not
        // turn negative.
        case Json::value_t::number_unsigned: write_integer(value.get<std::uint64_t>(), out); break;
        case Json::value_t::number_float: write_float(value.get<double>(), out); break;
        case Json::value_t::string: write_text(value.get_ref<const std::string&>(), out); break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                write_value(element, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                write_text(it.key(), out);
                out += ':';
                write_value(it.value(), out);
            }
            out += '}';
            break;
        }
        case Json::value_t::binary: {
            const auto& bytes = value.get_binary();
            // Only the tagged subtype is copied raw. Any other binary value has no JSON form and
            // becomes null, which keeps the document parseable.
            if (bytes.has_subtype() && bytes.subtype() == prewritten_subtype) {
                out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else {
                out += "null";
            }
            break;
        }
    }
}

}  // namespace

// Takes a snapshot: later changes to `value` do not reach the node. Prewritten nodes inside
// `value` are flattened into the new text.
Json prewritten(const Json& value) {
    const std::string text = write_compact_json(value);
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), prewritten_subtype);
}

// The text is not checked or escaped, so it must be exactly one complete JSON value. Empty text
// would leave a key with nothing after its colon.
Json prewritten_text(std::string_view text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), prewritten_subtype);
}

std::string write_compact_json(const Json& value) {
    std::string out;
    write_value(value, out);
    return out;
}

}  // namespace tessaloom::mpc
