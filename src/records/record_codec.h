#pragma once
// The one codec for every request and reply record.
//
// A record is a plain struct that lists its fields once:
//
//     struct ExportRequest {
//         std::string format_id;
//         std::string output_dir;
//         std::optional<std::string> note;
//         static auto fields() {
//             using Self = ExportRequest;
//             return records::record<Self>("ExportRequest",
//                 records::field("format_id", &Self::format_id).alias("format"),
//                 records::default_field("output_dir", &Self::output_dir, ""),
//                 records::optional_field("note", &Self::note).skip_if_absent());
//         }
//     };
//
// Reading (from request text, from an already-parsed `Json`, or from a query string):
//   - keys match field names or their aliases exactly; other keys are skipped with any value;
//   - a field given twice (by name or alias) is refused: "duplicate field `x`";
//   - the first missing required field in declaration order is refused: "missing field `x`";
//   - optional fields (std::optional members) take null or absence as "nothing"; defaulted fields
//     take their default when absent, and refuse null like required fields do;
//   - integers must fit the member's width and sign; float members take any JSON number;
//   - a JSON array of exactly one value per field, in declaration order, is read like an object;
//   - refusals carry the path of the offending value ("samples[2].bpm: ...") and, when read
//     from text, the line and column.
// Writing: fields in declaration order; an empty optional is written as null unless the field
// says skip_if_absent(); floats are widened to double; numbers that are not finite become null;
// texts are made valid UTF-8. Writing never throws.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/unicode_text.h"
#include "records/json_reader.h"
#include "records/json_text.h"

namespace tessaloom::records {

enum class DecodeStatus { ok, syntax_error, shape_error };

template <class T>
struct Decoded {
    DecodeStatus status = DecodeStatus::ok;
    std::optional<T> value;
    std::string message;

    bool ok() const { return status == DecodeStatus::ok; }
};

// ---------------------------------------------------------------------------------------------
// Field tables

enum class FieldKind { required, optional, defaulted };

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class Record, class Member>
struct Field {
    using record_type = Record;
    using member_type = Member;
    static constexpr std::size_t max_aliases = 4;

    std::string_view name;
    Member Record::*member = nullptr;
    FieldKind kind = FieldKind::required;
    Member default_value{};
    std::array<std::string_view, max_aliases> aliases{};
    std::size_t alias_count = 0;
    bool null_when_absent = true;

    // Another key accepted for this field; giving both counts as giving the field twice.
    Field alias(std::string_view other) const {
        Field copy = *this;
        assert(copy.alias_count < max_aliases);
        if (copy.alias_count < max_aliases) copy.aliases[copy.alias_count++] = other;
        return copy;
    }
    // An empty optional is left out of the written object instead of being written as null.
    Field skip_if_absent() const {
        static_assert(is_optional_v<Member>, "skip_if_absent() only applies to std::optional members");
        Field copy = *this;
        copy.null_when_absent = false;
        return copy;
    }
    bool matches(std::string_view key) const {
        if (key == name) return true;
        for (std::size_t i = 0; i < alias_count; ++i) {
            if (key == aliases[i]) return true;
        }
        return false;
    }
};

// A field that must be given. A std::optional member is optional whatever it is declared as.
template <class Record, class Member>
Field<Record, Member> field(std::string_view name, Member Record::*member) {
    Field<Record, Member> f;
    f.name = name;
    f.member = member;
    f.kind = is_optional_v<Member> ? FieldKind::optional : FieldKind::required;
    return f;
}

template <class Record, class Member>
Field<Record, Member> optional_field(std::string_view name, Member Record::*member) {
    static_assert(is_optional_v<Member>, "optional fields are std::optional members");
    return field(name, member);
}

// A field that takes `value` when the key is absent.
template <class Record, class Member, class Value>
Field<Record, Member> default_field(std::string_view name, Member Record::*member, Value&& value) {
    Field<Record, Member> f;
    f.name = name;
    f.member = member;
    f.kind = FieldKind::defaulted;
    f.default_value = Member(std::forward<Value>(value));
    return f;
}

// A field that takes the member type's empty value (0, "", false, []) when the key is absent.
template <class Record, class Member>
Field<Record, Member> default_field(std::string_view name, Member Record::*member) {
    return default_field(name, member, Member{});
}

template <class Record, class... Fields>
struct RecordTable {
    std::string_view name;
    std::tuple<Fields...> fields;
    static constexpr std::size_t size = sizeof...(Fields);
};

template <class Record, class... Fields>
RecordTable<Record, Fields...> record(std::string_view name, Fields... fields) {
    static_assert((std::is_same_v<typename Fields::record_type, Record> && ...),
                  "every field must belong to the record");
    return RecordTable<Record, Fields...>{name, std::tuple<Fields...>(std::move(fields)...)};
}

template <class T>
concept Record = requires { T::fields(); };

namespace detail {

template <class T>
const auto& table_of() {
    static const auto table = T::fields();
    return table;
}

template <class Tuple, class Visitor>
void for_each_indexed(const Tuple& tuple, Visitor&& visit) {
    std::apply(
        [&](const auto&... items) {
            std::size_t index = 0;
            (visit(items, index++), ...);
        },
        tuple);
}

// A refusal while reading a record; turned into Decoded's message at the API boundary.
struct ShapeFailure {
    std::string message;
};

class DecodeContext {
public:
    explicit DecodeContext(JsonReader& reader) : reader(reader) {}

    // Throws ShapeFailure with the current path, the message and the position.
    [[noreturn]] void fail(std::string_view message, TextPosition at) const;
    [[noreturn]] void fail_type(const JsonScalar& scalar, std::string_view expected) const;
    [[noreturn]] void fail_value(const JsonScalar& scalar, std::string_view expected) const;
    // The value that comes next is of the wrong type: it is read (or skipped) for the message.
    [[noreturn]] void fail_next_type(std::string_view expected) const;
    // The next value when it is not a container; a container is refused as not `expected`.
    JsonScalar read_scalar(std::string_view expected) const;

    JsonReader& reader;

    void push_key(std::string_view key) { path_.push_back(Segment{key, 0, false}); }
    void push_index(std::size_t index) { path_.push_back(Segment{{}, index, true}); }
    void pop() { path_.pop_back(); }

private:
    struct Segment {
        std::string_view key;
        std::size_t index;
        bool is_index;
    };
    std::vector<Segment> path_;
};

class PathGuard {
public:
    PathGuard(DecodeContext& context, std::string_view key) : context_(context) { context_.push_key(key); }
    PathGuard(DecodeContext& context, std::size_t index) : context_(context) { context_.push_index(index); }
    ~PathGuard() { context_.pop(); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    DecodeContext& context_;
};

bool decode_bool(const DecodeContext& context);
std::uint64_t decode_unsigned(const DecodeContext& context, std::uint64_t max, std::string_view type_name);
std::int64_t decode_signed(const DecodeContext& context, std::int64_t min, std::int64_t max,
                           std::string_view type_name);
float decode_float(const DecodeContext& context);
double decode_double(const DecodeContext& context);
void decode_string(std::string& out, const DecodeContext& context);
Json encode_float(double value);
Json encode_string(const std::string& text);
// A query string as the JSON text of an object of strings, for a reader in query mode.
std::string query_to_text(std::string_view raw_query);

template <class T>
constexpr std::string_view integer_name() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        else if constexpr (sizeof(T) == 2) return "i16";
        else if constexpr (sizeof(T) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        else if constexpr (sizeof(T) == 2) return "u16";
        else if constexpr (sizeof(T) == 4) return "u32";
        else return "u64";
    }
}

// Codec<T>: decode(out, context) reads the value that comes next from context.reader (all of
// it, or throws), encode(value) writes one.
template <class T>
struct Codec;

template <>
struct Codec<bool> {
    static void decode(bool& out, DecodeContext& context) { out = decode_bool(context); }
    static Json encode(bool value) { return Json(value); }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
    static void decode(T& out, DecodeContext& context) {
        if constexpr (std::is_signed_v<T>) {
            out = static_cast<T>(decode_signed(context, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                               integer_name<T>()));
        } else {
            out = static_cast<T>(decode_unsigned(context, std::numeric_limits<T>::max(), integer_name<T>()));
        }
    }
    static Json encode(T value) {
        if constexpr (std::is_signed_v<T>) {
            return Json(static_cast<std::int64_t>(value));
        } else {
            return Json(static_cast<std::uint64_t>(value));
        }
    }
};

template <>
struct Codec<float> {
    static void decode(float& out, DecodeContext& context) { out = decode_float(context); }
    static Json encode(float value) { return encode_float(static_cast<double>(value)); }
};

template <>
struct Codec<double> {
    static void decode(double& out, DecodeContext& context) { out = decode_double(context); }
    static Json encode(double value) { return encode_float(value); }
};

template <>
struct Codec<std::string> {
    static void decode(std::string& out, DecodeContext& context) { decode_string(out, context); }
    static Json encode(const std::string& value) { return encode_string(value); }
};

// Any JSON value, kept as it came.
template <>
struct Codec<Json> {
    static void decode(Json& out, DecodeContext& context) { out = context.reader.read_any(); }
    static Json encode(const Json& value) { return value; }
};

template <class T>
struct Codec<std::optional<T>> {
    static void decode(std::optional<T>& out, DecodeContext& context) {
        if (context.reader.peek() == JsonReader::Next::null) {
            (void)context.reader.read_scalar();
            out.reset();
            return;
        }
        T value{};
        Codec<T>::decode(value, context);
        out = std::move(value);
    }
    static Json encode(const std::optional<T>& value) {
        return value ? Codec<T>::encode(*value) : Json(nullptr);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static void decode(std::vector<T>& out, DecodeContext& context) {
        JsonReader& reader = context.reader;
        if (reader.peek() != JsonReader::Next::array) context.fail_next_type("a sequence");
        out.clear();
        // Sized once: a vector that doubles as it fills would briefly hold three times its items.
        out.reserve(reader.count_entries());
        reader.enter();
        for (std::size_t i = 0; reader.next_item(); ++i) {
            PathGuard guard(context, i);
            T item{};
            Codec<T>::decode(item, context);
            out.push_back(std::move(item));
        }
    }
    static Json encode(const std::vector<T>& values) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(Codec<T>::encode(value));
        return array;
    }
};

// A map read from a JSON object; a key given twice keeps its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
    static void decode(std::map<std::string, T>& out, DecodeContext& context) {
        JsonReader& reader = context.reader;
        if (reader.peek() != JsonReader::Next::object) context.fail_next_type("a map");
        out.clear();
        reader.enter();
        std::string key;
        TextPosition key_end;
        while (reader.next_member(key, key_end)) {
            PathGuard guard(context, std::string_view(key));
            T value{};
            Codec<T>::decode(value, context);
            out.insert_or_assign(key, std::move(value));
        }
    }
    static Json encode(const std::map<std::string, T>& values) {
        Json object = Json::object();
        for (const auto& [key, value] : values) object[unicode::to_valid_utf8(key)] = Codec<T>::encode(value);
        return object;
    }
};

void fail_length(std::size_t length, TextPosition end, const DecodeContext& context, std::string_view expected);

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static void decode(std::array<T, N>& out, DecodeContext& context) {
        const std::string expected = "an array of length " + std::to_string(N);
        JsonReader& reader = context.reader;
        if (reader.peek() != JsonReader::Next::array) context.fail_next_type(expected);
        reader.enter();
        std::size_t length = 0;
        for (; reader.next_item(); ++length) {
            if (length >= N) {
                (void)reader.skip_value();
                continue;
            }
            PathGuard guard(context, length);
            Codec<T>::decode(out[length], context);
        }
        if (length != N) fail_length(length, reader.closed_at(), context, expected);
    }
    static Json encode(const std::array<T, N>& values) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(Codec<T>::encode(value));
        return array;
    }
};

template <class... Ts>
struct Codec<std::tuple<Ts...>> {
    static void decode(std::tuple<Ts...>& out, DecodeContext& context) {
        const std::string expected = "a tuple of size " + std::to_string(sizeof...(Ts));
        JsonReader& reader = context.reader;
        if (reader.peek() != JsonReader::Next::array) context.fail_next_type(expected);
        reader.enter();
        std::size_t length = 0;
        bool open = true;  // the closing bracket is not read yet
        std::apply(
            [&](auto&... items) {
                auto one = [&](auto& item) {
                    if (open && reader.next_item()) {
                        PathGuard guard(context, length);
                        Codec<std::remove_reference_t<decltype(item)>>::decode(item, context);
                        ++length;
                    } else {
                        open = false;
                    }
                };
                (one(items), ...);
            },
            out);
        if (open) {
            for (; reader.next_item(); ++length) (void)reader.skip_value();
        }
        if (length != sizeof...(Ts)) fail_length(length, reader.closed_at(), context, expected);
    }
    static Json encode(const std::tuple<Ts...>& values) {
        Json array = Json::array();
        std::apply([&](const auto&... items) { (array.push_back(Codec<std::decay_t<decltype(items)>>::encode(items)), ...); },
                   values);
        return array;
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void decode(std::pair<A, B>& out, DecodeContext& context) {
        std::tuple<A, B> both;
        Codec<std::tuple<A, B>>::decode(both, context);
        out = {std::move(std::get<0>(both)), std::move(std::get<1>(both))};
    }
    static Json encode(const std::pair<A, B>& value) {
        return Json::array({Codec<A>::encode(value.first), Codec<B>::encode(value.second)});
    }
};

template <class T>
    requires Record<T>
struct Codec<T> {
    static void decode(T& out, DecodeContext& context) {
        const auto& table = table_of<T>();
        const JsonReader::Next next = context.reader.peek();
        if (next == JsonReader::Next::object) {
            decode_object(table, out, context);
        } else if (next == JsonReader::Next::array) {
            decode_positional(table, out, context);
        } else {
            context.fail_next_type("struct " + std::string(table.name));
        }
    }

    static Json encode(const T& value) {
        const auto& table = table_of<T>();
        Json object = Json::object();
        // Field names are distinct, so members are appended without the map's search for an
        // existing key (which would make writing a record quadratic in its field count).
        auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
        members.reserve(table.size);
        for_each_indexed(table.fields, [&](const auto& f, std::size_t) {
            using Member = typename std::decay_t<decltype(f)>::member_type;
            const Member& member = value.*(f.member);
            if constexpr (is_optional_v<Member>) {
                if (!member) {
                    if (f.null_when_absent) members.emplace_back(std::string(f.name), nullptr);
                    return;
                }
            }
            members.emplace_back(std::string(f.name), Codec<Member>::encode(member));
        });
        return object;
    }

private:
    template <class Table>
    static void decode_object(const Table& table, T& out, DecodeContext& context) {
        constexpr std::size_t count = Table::size;
        std::array<bool, count> seen{};
        JsonReader& reader = context.reader;
        reader.enter();
        std::string key;
        TextPosition key_end;
        while (reader.next_member(key, key_end)) {
            std::size_t found = count;
            for_each_indexed(table.fields, [&](const auto& f, std::size_t index) {
                if (found == count && f.matches(key)) found = index;
            });
            if (found == count) {  // keys the record does not define are skipped
                (void)reader.skip_value();
                continue;
            }
            for_each_indexed(table.fields, [&](const auto& f, std::size_t index) {
                if (index != found) return;
                if (seen[index]) context.fail("duplicate field `" + std::string(f.name) + "`", key_end);
                seen[index] = true;
                using Member = typename std::decay_t<decltype(f)>::member_type;
                PathGuard guard(context, std::string_view(key));
                Codec<Member>::decode(out.*(f.member), context);
            });
        }
        const TextPosition end = reader.closed_at();
        for_each_indexed(table.fields, [&](const auto& f, std::size_t index) {
            if (seen[index]) return;
            using Member = typename std::decay_t<decltype(f)>::member_type;
            switch (f.kind) {
                case FieldKind::required:
                    context.fail("missing field `" + std::string(f.name) + "`", end);
                case FieldKind::optional:
                    out.*(f.member) = Member{};
                    break;
                case FieldKind::defaulted:
                    out.*(f.member) = f.default_value;
                    break;
            }
        });
    }

    template <class Table>
    static void decode_positional(const Table& table, T& out, DecodeContext& context) {
        constexpr std::size_t count = Table::size;
        JsonReader& reader = context.reader;
        reader.enter();
        std::size_t length = 0;
        bool open = true;  // the closing bracket is not read yet
        for_each_indexed(table.fields, [&](const auto& f, std::size_t index) {
            if (!open || !reader.next_item()) {
                open = false;
                return;
            }
            using Member = typename std::decay_t<decltype(f)>::member_type;
            PathGuard guard(context, index);
            Codec<Member>::decode(out.*(f.member), context);
            ++length;
        });
        if (open) {
            for (; reader.next_item(); ++length) (void)reader.skip_value();
        }
        if (length != count) {
            fail_length(length, reader.closed_at(), context,
                        "struct " + std::string(table.name) + " with " + std::to_string(count) +
                            (count == 1 ? " element" : " elements"));
        }
    }
};

// Reads a T from text that check_json_syntax accepted.
template <class T>
Decoded<T> decode_checked(std::string_view text, JsonReader::Options options) {
    Decoded<T> result;
    try {
        JsonReader reader(text, options);
        DecodeContext context(reader);
        T value{};
        Codec<T>::decode(value, context);
        result.value = std::move(value);
    } catch (const ShapeFailure& failure) {
        result.status = DecodeStatus::shape_error;
        result.message = failure.message;
    } catch (const std::exception& e) {
        result.status = DecodeStatus::shape_error;
        result.message = e.what();
    }
    return result;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Public API

// Reads a request body. syntax_error: the text is not one well-formed JSON value (empty, cut
// short, trailing characters); shape_error: well-formed JSON that does not fit T. The message
// already carries the path of the offending value and its line and column.
template <class T>
Decoded<T> decode_json_text(std::string_view body) {
    JsonSyntaxError error;
    if (!check_json_syntax(body, error)) return Decoded<T>{DecodeStatus::syntax_error, std::nullopt, std::move(error.message)};
    return detail::decode_checked<T>(body, JsonReader::Options{});
}

// Reads a form-encoded query string ("a=1&b=x+y"); numeric fields parse their text. A record
// has no positional form here. Any failure is a shape_error.
template <class T>
    requires Record<T>
Decoded<T> decode_query(std::string_view raw_query) {
    return detail::decode_checked<T>(detail::query_to_text(raw_query), JsonReader::Options{false, true});
}

// Any JSON value; only its syntax is checked. A key given twice keeps its last value.
Decoded<Json> parse_any_json(std::string_view body);

// Reads a record out of JSON that was already parsed. Duplicate keys cannot be seen any more,
// and messages carry no line or column.
template <class T>
Decoded<T> decode_json_value(const Json& value) {
    return detail::decode_checked<T>(dump_compact(value), JsonReader::Options{false, false});
}

template <class T>
Json encode(const T& value) {
    return detail::Codec<T>::encode(value);
}

}  // namespace tessaloom::records
