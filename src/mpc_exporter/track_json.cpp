#include "mpc_exporter/track_json.h"

#include <charconv>
#include <cmath>

#include <unicode/utf8.h>

namespace tessaloom::mpc {

Json numbered_copies(std::size_t count, const Json& value) {
    Json object = Json::object();
    for (std::size_t index = 0; index < count; ++index) object["value" + std::to_string(index)] = value;
    return object;
}

namespace {

// Marks a binary node as prewritten JSON text.
constexpr std::uint64_t prewritten_subtype = 0x4A;

void write_float(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // The shortest form of an integral value has no fraction ("120"); the MPC reads the kind of a
    // number from its text, so a float must keep its ".0".
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <class Integer>
void write_integer(Integer value, std::string& out) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_text(const std::string& text, std::string& out) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(offset)]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);  // the common case: plain ASCII
            ++offset;
            continue;
        }
        const int32_t start = offset;
        UChar32 code_point = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, length, code_point);
        if (code_point < 0) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (code_point) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (code_point < 0x20) {
                    out += "\\u00";
                    out += hex_digits[(code_point >> 4) & 0xF];
                    out += hex_digits[code_point & 0xF];
                } else {
                    out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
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

Json prewritten(const Json& value) {
    const std::string text = write_compact_json(value);
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), prewritten_subtype);
}

std::string write_compact_json(const Json& value) {
    std::string out;
    write_value(value, out);
    return out;
}

}  // namespace tessaloom::mpc
