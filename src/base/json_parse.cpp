/*
 * Runs nlohmann's event parser over the text and builds the value from a stack of the containers
 * still open. A scalar goes through `put` into the innermost open container, or becomes the result
 * when none is open. A closing bracket pops its frame, builds the finished container and passes it
 * to `put` in the same way, one level up. The result is taken only after the parser has reported
 * success.
 */
#include "base/json_parse.h"

#include <string>
#include <utility>
#include <vector>

namespace tessaloom {

namespace {

// The events of the parser turned into values bottom-up: members and elements are gathered in
// plain vectors (whose growth moves, never copies) and placed into their object or array at its
// end.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        frames_.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    // The key waits in its object's frame until `put` uses it; a nested container fills a frame of
    // its own, so the outer key survives until that container ends.
    bool key(string_t& key) {
        frames_.back().key = std::move(key);
        return true;
    }
    bool end_object() {
        // The frame has to leave the stack before `put` runs, because `put` takes the top frame as
        // the parent.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        // Repeated keys are counted too, so this is an upper bound and no insertion below
        // reallocates.
        members.reserve(frame.members.size());
        for (auto& [key, value] : frame.members) {
            // {"a":1,"b":2,"a":3} becomes a=3, b=2.
            if (auto it = members.find(key); it != members.end()) {
                it->second = std::move(value);
            } else {
                members.emplace_back(std::move(key), std::move(value));
            }
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) {
        frames_.push_back(Frame{false, {}, {}, {}});
        return true;
    }
    bool end_array() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Json array = Json::array();
        array.get_ref<Json::array_t&>() = std::move(frame.elements);
        return put(std::move(array));
    }
    // Returning false stops the parse without throwing, and `sax_parse` then returns false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json take() { return std::move(result_); }

private:
    struct Frame {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> elements;
    };

    bool put(Json&& value) {
        if (frames_.empty()) {
            result_ = std::move(value);
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.object) {
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        } else {
            frame.elements.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> frames_;
    Json result_;
};

}  // namespace

Json parse_json(std::string_view text) {
    DocumentBuilder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return Json(Json::value_t::discarded);
    return builder.take();
}

}  // namespace tessaloom
