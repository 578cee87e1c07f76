/*
 * Builds a sample's name from a template: tokens are filled in first, then doubled separators are
 * collapsed and the ends trimmed. Tidying must come last because an empty value can leave
 * separators side by side or at an end.
 */
#include "sample_enhancer/sample_naming.h"

#include <array>
#include <cstdint>
#include <utility>

namespace tessaloom::enhancer {

namespace {

// One left-to-right pass: replaced text is not searched again, so "___" becomes "__".
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (true) {
        // from must not be empty, or position would stop advancing and the loop would never end.
        std::size_t found = text.find(from, position);
        if (found == std::string_view::npos) {
            result.append(text.substr(position));
            return result;
        }
        result.append(text.substr(position, found - position));
        result.append(to);
        position = found + from.size();
    }
}

bool is_trimmed_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

// Counts from one with at least two digits: index 0 gives "01", 9 gives "10" and 99 gives "100".
std::string number_text(std::uint64_t index) {
    // index + 1 must not wrap for the largest index a request can carry.
    std::string digits = index == UINT64_MAX ? "18446744073709551616" : std::to_string(index + 1);
    return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace

std::string format_sample_name(std::string_view naming_template, std::string_view author,
                               std::string_view kit, std::string_view instrument,
                               std::string_view sample_name, std::string_view vibe,
                               std::uint64_t index) {
    const std::string number = number_text(index);
    // The order matters: a value that contains a later token is replaced by that token's step.
    const std::array<std::pair<std::string_view, std::string_view>, 6> tokens{{
        {"{author}", author},
        {"{kit}", kit},
        {"{instrument}", instrument},
        {"{n}", number},
        {"{name}", sample_name},
        {"{vibe}", vibe},
    }};
    std::string name(naming_template);
    // An author of "{kit}" is therefore filled in, while a kit of "{author}" stays as text.
    for (const auto& [token, value] : tokens) {
        name = replace_all(name, token, value);
    }
    // With an empty kit, "{author}_{kit}_{n}" leaves two underscores in a row, which become one
    // here.
    name = replace_all(name, "__", "_");
    name = replace_all(name, "--", "-");

    std::size_t begin = 0;
    std::size_t end = name.size();
    while (begin < end && is_trimmed_separator(name[begin])) {
        ++begin;
    }
    while (end > begin && is_trimmed_separator(name[end - 1])) {
        --end;
    }
    name = name.substr(begin, end - begin);
    // Reached when nothing but separators was left. The fallback is not tidied itself, so an empty
    // instrument gives "_01".
    if (name.empty()) {
        return std::string(instrument) + "_" + number;
    }
    return name;
}

}  // namespace tessaloom::enhancer
