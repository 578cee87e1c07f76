/*
 * Converts the hand-off list to and from its JSON text and holds the rules applied to single
 * records and paths. Both directions go through the record codec, and a parse gives the whole list
 * or nothing, not a partial one. File naming and the pending filter work on text alone and keep no
 * state between calls.
 */
#include "handoff/manifest.h"

#include <cstdlib>

#include "base/unicode_text.h"
#include "platform/folders.h"

namespace tessaloom::handoff {

namespace {

std::optional<std::string> text_variable(const char* name) {
    const char* value = std::getenv(name);
    // Text that is not UTF-8 counts as unset, so the caller moves on to its next choice.
    if (value == nullptr || !unicode::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string manifest_text(const std::vector<HandoffPayload>& handoffs) {
    // nlohmann's pretty form is exactly the shared one: "key": value, two spaces per level,
    // "[]" for an empty array, UTF-8 left raw, no trailing newline.
    return records::encode(handoffs).dump(2);
}

std::optional<std::vector<HandoffPayload>> parse_manifest(std::string_view text) {
    auto decoded = records::decode_json_text<std::vector<HandoffPayload>>(text);
    if (!decoded.ok()) return std::nullopt;
    return std::move(*decoded.value);
}

std::filesystem::path manifest_home_dir() {
    if (auto home = platform::home_dir()) return *home;
    if (auto profile = text_variable("USERPROFILE")) return *profile;
    return ".";
}

std::filesystem::path user_home_dir() {
    if (auto home = platform::home_dir()) return *home;
    return ".";
}

std::string file_name_for(std::string_view filepath) {
    std::string_view last;
    std::size_t start = 0;
    // The <= lets an empty path run once and end with no component. "kits/a.wav/./" gives "a.wav";
    // "kits/.." ends on ".." and gives "sample.wav".
    while (start <= filepath.size()) {
        std::size_t end = filepath.find('/', start);
        if (end == std::string_view::npos) end = filepath.size();
        const std::string_view component = filepath.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    if (last.empty() || last == "..") return "sample.wav";
    return std::string(last);
}

std::string normalise_suite_name(std::string_view name) {
    std::string text = unicode::to_lower(name);
    for (char& c : text) {
        // Both are ASCII, so no byte inside a multi-byte UTF-8 character can match.
        if (c == ' ' || c == '-') c = '_';
    }
    return text;
}

bool listed_as_pending(const HandoffPayload& record, std::string_view target, std::string_view normalised_target) {
    if (record.status != "pending") return false;
    if (target.empty()) return true;
    if (record.target_suite == "any") return true;
    if (target == "any") return true;
    const std::string normalised_record = normalise_suite_name(record.target_suite);
    if (normalised_record == normalised_target) return true;
    // Containment counts both ways, so "mpc3" and "mpc3_desktop" match whichever side is longer.
    if (normalised_record.find(normalised_target) != std::string::npos) return true;
    if (normalised_target.find(normalised_record) != std::string_view::npos) return true;
    // Covers names that share a family but do not contain each other, such as "tessaloom_studio"
    // and "tessaloom_pro".
    for (std::string_view fragment : {std::string_view("tessaloom"), std::string_view("brightwell_enhancer")}) {
        if (normalised_record.find(fragment) != std::string::npos &&
            normalised_target.find(fragment) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaloom::handoff
