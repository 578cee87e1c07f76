#pragma once
// The JSON side of the MPC track file: a record-table builder and the compact writer.
//
// Every record of the track file is declared as a table of fields (key, then a constant or a
// generator of the record's arguments, and optionally a presence test), so the structure can be
// read against the format and the key order is the table order. Values keep the JSON kind the
// MPC expects: `integer(...)` and `real(...)` make the integer/float choice explicit.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace tessaloom::mpc {

// A JSON integer (written without a fraction).
inline Json integer(std::int64_t value) { return Json(value); }
// A JSON float: a 64-bit value always written with a fractional part.
inline Json real(double value) { return Json(value); }
// {"value0": value}, the wrapper the MPC uses for many envelope settings.
inline Json wrapped(Json value) {
    Json object = Json::object();
    object["value0"] = std::move(value);
    return object;
}
// An object whose keys are "value0" .. "value{count-1}", each holding a copy of `value`.
Json numbered_copies(std::size_t count, const Json& value);

template <class Args>
struct Field {
    using Generator = Json (*)(const Args&);
    using Presence = bool (*)(const Args&);

    Field(std::string_view field_key, Json constant_value, Presence presence = nullptr)
        : key(field_key), constant(std::move(constant_value)), present(presence) {}
    Field(std::string_view field_key, Generator generator, Presence presence = nullptr)
        : key(field_key), generate(generator), present(presence) {}

    std::string key;
    Json constant;
    Generator generate = nullptr;
    Presence present = nullptr;  // null: always present
};

template <class Args>
using RecordTable = std::vector<Field<Args>>;

// Builds one record from its table, keys in table order.
template <class Args>
Json build_record(const RecordTable<Args>& table, const Args& args) {
    Json object = Json::object();
    for (const auto& field : table) {
        if (field.present && !field.present(args)) continue;
        object[field.key] = field.generate ? field.generate(args) : field.constant;
    }
    return object;
}

// For records without arguments.
struct NoArgs {};

// A value already written as compact JSON text, carried in the tree as an opaque node and
// copied into the output as is. The parts that all 128 instruments repeat are written once
// this way, so each copy costs one block copy instead of a tree of small allocations. Only
// `write_compact_json` understands such a node.
Json prewritten(const Json& value);
// The same for text given as is (the caller vouches for it).
Json prewritten_text(std::string_view text);

// Compact JSON (no white space), keys in insertion order, texts as UTF-8 with malformed bytes
// replaced by U+FFFD. Integers are written without a fraction; floats in the shortest form that
// reads back to the same 64-bit value and always with a fractional part (1.0, 0.56); a
// non-finite float is written as null.
std::string write_compact_json(const Json& value);

}  // namespace tessaloom::mpc
