#include "mpc_exporter/export_naming.h"

#include "unicode_text.h"

namespace tessaloom::mpc {

namespace {

constexpr std::size_t max_name_bytes = 80;

std::string trim_spaces(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::string safe_export_name(std::string_view name) {
    // Steps 1 and 2 in one pass: keep the allowed characters and drop a space that would follow
    // another kept space. Malformed UTF-8 reads as U+FFFD, which is no letter, and is dropped.
    std::string kept;
    kept.reserve(name.size());
    unicode::for_each_code_point(name, [&](char32_t code_point) {
        if (code_point == U' ') {
            if (kept.empty() || kept.back() != ' ') kept.push_back(' ');
        } else if (code_point == U'-' || code_point == U'_' || unicode::is_alphanumeric(code_point)) {
            unicode::append_utf8(kept, code_point);
        }
    });
    const std::string trimmed = trim_spaces(kept);

    // Whole characters only: stop at the first one that would pass the byte limit.
    std::size_t cut = 0;
    for (std::size_t position = 0; position < trimmed.size();) {
        unicode::next_code_point(trimmed, position);
        if (position > max_name_bytes) break;
        cut = position;
    }
    const std::string result = trim_spaces(std::string_view(trimmed).substr(0, cut));
    return result.empty() ? std::string("Untitled Kit") : result;
}

std::string bare_sample_file_name(std::string_view reference) {
    const auto position = reference.find_last_of("/\\");
    return std::string(position == std::string_view::npos ? reference : reference.substr(position + 1));
}

}  // namespace tessaloom::mpc
